#include "world/worldreader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

cWorldReader::~cWorldReader() { Close(); }

bool cWorldReader::strcmpSafe(const char* a, const char* b) { return strcmp(a, b) == 0; }

bool cWorldReader::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // One byte more than a block: a last line without a line end still
    // gets its closing zero.
    block_ = static_cast<char*>(malloc(kBlockSize + 1));
    if (block_ == nullptr) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    begin_ = end_ = 0;
    eof_ = false;
    token_ = value_ = empty_;
    return true;
}

void cWorldReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    free(block_);
    block_ = nullptr;
    begin_ = end_ = 0;
    eof_ = true;
    token_ = value_ = empty_;
}

// Keeps the unread rest at the front and reads behind it; false when
// nothing more can come.
bool cWorldReader::Fill() {
    if (eof_ || fd_ < 0) return false;
    if (begin_ > 0) {
        memmove(block_, block_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == kBlockSize) return false;
    while (true) {
        const ssize_t n = read(fd_, block_ + end_, kBlockSize - end_);
        if (n < 0) {
            if (errno == EINTR) continue;
            LOG('E', "reading %s failed: %s", path_.c_str(), strerror(errno));
            eof_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        end_ += static_cast<size_t>(n);
        return true;
    }
}

char* cWorldReader::RawLine() {
    if (block_ == nullptr) return nullptr;
    // Lines are short: one byte loop finds the line end and notes a
    // carriage return on the way.
    size_t searched = 0;
    const char* nl = nullptr;
    bool sawReturn = false;
    while (true) {
        const char* p = block_ + begin_ + searched;
        const char* const stop = block_ + end_;
        for (; p < stop; ++p) {
            if (*p == '\n') {
                nl = p;
                break;
            }
            if (*p == '\r') sawReturn = true;
        }
        if (nl != nullptr) break;
        searched = end_ - begin_;
        if (!Fill()) break;
    }
    if (nl == nullptr && begin_ == end_) return nullptr;
    char* line = block_ + begin_;
    size_t length;
    bool cut = false;
    if (nl != nullptr) {
        length = static_cast<size_t>(nl - line);
        begin_ += length + 1;
    } else if (end_ - begin_ < kBlockSize) {
        length = end_ - begin_;  // the last line, without a line end
        begin_ = end_;
    } else {
        // A whole block without a line end: keep its start, skip to the end.
        memcpy(line_, line, kMaxLine);
        line_[kMaxLine] = 0;
        begin_ = end_;
        while (true) {
            if (begin_ == end_ && !Fill()) break;
            const char* e = static_cast<const char*>(memchr(block_ + begin_, '\n', end_ - begin_));
            if (e != nullptr) {
                begin_ = static_cast<size_t>(e - block_) + 1;
                break;
            }
            begin_ = end_;
        }
        LOG('W', "a line of %s is longer than %i characters and was cut", path_.c_str(), static_cast<int>(kMaxLine));
        line = line_;
        length = kMaxLine;
        sawReturn = memchr(line, '\r', length) != nullptr;
    }
    if (sawReturn) {
        size_t w = 0;
        for (size_t r = 0; r < length; ++r)
            if (line[r] != '\r') line[w++] = line[r];
        length = w;
    }
    if (length > kMaxLine) {
        length = kMaxLine;
        cut = true;
    }
    line[length] = 0;
    if (cut) LOG('W', "a line of %s is longer than %i characters and was cut", path_.c_str(), static_cast<int>(kMaxLine));
    return line;
}

bool cWorldReader::Next() {
    while (char* line = RawLine()) {
        if (line[0] == 0 || line[0] == '{' || (line[0] == '/' && line[1] == '/')) continue;
        char* p = line;
        while (*p != 0 && *p != ' ' && *p != '=') ++p;
        token_ = line;
        if (line[0] == '}' || *p == 0) {
            *p = 0;
            value_ = empty_;
        } else {
            *p = 0;
            value_ = p + 1;
        }
        return true;
    }
    token_ = value_ = empty_;
    return false;
}

const char* cWorldReader::SplitRest() {
    const size_t j = strcspn(value_, " =");
    if (value_[j] == 0) return empty_;
    value_[j] = 0;
    return value_ + j + 1;
}
