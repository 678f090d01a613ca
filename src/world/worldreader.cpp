#include "world/worldreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/log.h"

namespace {

// The first line feed in [p, stop), or stop; notes a carriage return met
// before it. Sixteen bytes are tested at a time: most lines are shorter.
const char* FindLineEnd(const char* p, const char* stop, bool& sawReturn) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned n = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const unsigned r = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if (n != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(n));
            if ((r & ((1u << at) - 1u)) != 0) sawReturn = true;
            return p + at;
        }
        if (r != 0) sawReturn = true;
        p += 16;
    }
#endif
    for (; p < stop; ++p) {
        if (*p == '\n') return p;
        if (*p == '\r') sawReturn = true;
    }
    return stop;
}

// The first blank, "=" or end of a line ended by a zero. The line lies in
// a buffer with at least 16 readable bytes behind its zero.
char* FindKeyEnd(char* p) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i zero = _mm_setzero_si128();
    while (true) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, equals)),
                                         _mm_cmpeq_epi8(v, zero));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (m != 0) return p + __builtin_ctz(m);
        p += 16;
    }
#else
    while (*p != 0 && *p != ' ' && *p != '=') ++p;
    return p;
#endif
}

}  // namespace

cWorldReader::~cWorldReader() { Close(); }

bool cWorldReader::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // Slack behind the block: a last line without a line end still gets
    // its closing zero, and the key search may read ahead. Zeroed, so
    // bytes read ahead of the data are never undefined.
    block_ = static_cast<char*>(calloc(kBlockSize + kSlack, 1));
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

int64_t cWorldReader::Size() const {
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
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
    size_t searched = 0;
    const char* nl = nullptr;
    bool sawReturn = false;
    while (true) {
        const char* const stop = block_ + end_;
        const char* p = FindLineEnd(block_ + begin_ + searched, stop, sawReturn);
        if (p < stop) {
            nl = p;
            break;
        }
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
    // Zeros behind it, so the key search may look 16 bytes ahead.
    if (line == line_) memset(line_ + length, 0, sizeof line_ - length);
    if (cut) LOG('W', "a line of %s is longer than %i characters and was cut", path_.c_str(), static_cast<int>(kMaxLine));
    return line;
}

bool cWorldReader::Next() {
    while (true) {
        // The usual line lies whole in the block, without a carriage return
        // and not too long; anything else takes the full way.
        char* line = nullptr;
        if (block_ != nullptr && begin_ < end_) {
            bool sawReturn = false;
            char* const start = block_ + begin_;
            const char* const stop = block_ + end_;
            const char* nl = FindLineEnd(start, stop, sawReturn);
            if (nl < stop && !sawReturn && static_cast<size_t>(nl - start) <= kMaxLine) {
                line = start;
                begin_ = static_cast<size_t>(nl - block_) + 1;
                line[nl - start] = 0;
            }
        }
        if (line == nullptr) line = RawLine();
        if (line == nullptr) break;
        if (line[0] == 0 || line[0] == '{' || (line[0] == '/' && line[1] == '/')) continue;
        char* p = FindKeyEnd(line);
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
