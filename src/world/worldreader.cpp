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
    if (block_ == nullptr) block_ = static_cast<char*>(malloc(kBlockSize));
    if (block_ == nullptr) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    begin_ = end_ = 0;
    eof_ = false;
    line_[0] = 0;
    token_ = value_ = line_;
    return true;
}

void cWorldReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    free(block_);
    block_ = nullptr;
    begin_ = end_ = 0;
    eof_ = true;
}

// Keeps the unread rest at the front and reads behind it.
bool cWorldReader::Fill() {
    if (eof_ || fd_ < 0) return false;
    if (begin_ > 0) {
        memmove(block_, block_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < kBlockSize) {
        const ssize_t n = read(fd_, block_ + end_, kBlockSize - end_);
        if (n < 0) {
            if (errno == EINTR) continue;
            LOG('E', "reading %s failed: %s", path_.c_str(), strerror(errno));
            eof_ = true;
            break;
        }
        if (n == 0) {
            eof_ = true;
            break;
        }
        end_ += static_cast<size_t>(n);
        break;
    }
    return true;
}

bool cWorldReader::RawLine() {
    size_t len = 0;
    bool any = false;
    bool cut = false;
    while (true) {
        if (begin_ == end_ && !Fill()) break;
        if (begin_ == end_) break;
        any = true;
        // One pass: copy up to the line end, dropping carriage returns.
        const char* p = block_ + begin_;
        const char* const stop = block_ + end_;
        bool ended = false;
        for (; p < stop; ++p) {
            const char c = *p;
            if (c == '\n') {
                ended = true;
                ++p;
                break;
            }
            if (c == '\r') continue;
            if (len < kMaxLine)
                line_[len++] = c;
            else
                cut = true;
        }
        begin_ = static_cast<size_t>(p - block_);
        if (ended) break;
    }
    line_[len] = 0;
    if (cut) LOG('W', "a line of %s is longer than %i characters and was cut", path_.c_str(), static_cast<int>(kMaxLine));
    return any;
}

bool cWorldReader::Next() {
    while (RawLine()) {
        if (line_[0] == 0 || line_[0] == '{' || (line_[0] == '/' && line_[1] == '/')) continue;
        const size_t i = strcspn(line_, " =");
        token_ = line_;
        if (line_[0] == '}' || line_[i] == 0) {
            line_[i] = 0;
            value_ = empty_;
        } else {
            line_[i] = 0;
            value_ = line_ + i + 1;
        }
        return true;
    }
    line_[0] = 0;
    token_ = value_ = line_;
    return false;
}

const char* cWorldReader::SplitRest() {
    const size_t j = strcspn(value_, " =");
    if (value_[j] == 0) return empty_;
    value_[j] = 0;
    return value_ + j + 1;
}
