#pragma once
// Reader of the world files: the file is read in large blocks and handed
// out as significant lines with the script line rules: a carriage return is
// dropped, empty lines and lines beginning with "{" or "//" are passed
// over, a line over 511 characters is cut (its rest skipped) with a warning
// naming the file, and a last line without a line end is read normally.
// Each line is split at its first blank or "=" into a key and a value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class cWorldReader {
public:
    cWorldReader() = default;
    ~cWorldReader();
    cWorldReader(const cWorldReader&) = delete;
    cWorldReader& operator=(const cWorldReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Bytes in the open file; 0 when none is open or it cannot be told.
    int64_t Size() const;

    // The next significant line; false at the end of the file.
    bool Next();
    const char* Token() const { return token_; }
    const char* Value() const { return value_; }
    // Splits the value once more at its first blank or "=" (section header
    // lines: key, second word, rest) and answers the rest.
    const char* SplitRest();
    // Key and value against literals. Behind every token and value lie at
    // least 16 readable bytes, so the literal with its zero is compared in
    // one go.
    template <size_t N>
    bool TokenIs(const char (&key)[N]) const {
        static_assert(N <= 16, "longer than the bytes known to lie behind a key");
        return memcmp(token_, key, N) == 0;
    }
    template <size_t N>
    bool ValueIs(const char (&word)[N]) const {
        static_assert(N <= 16, "longer than the bytes known to lie behind a value");
        return memcmp(value_, word, N) == 0;
    }

private:
    bool Fill();
    // The next line, ended by a zero in place; false at the end.
    char* RawLine();

    static constexpr size_t kBlockSize = 1 << 20;
    static constexpr size_t kMaxLine = 511;
    // Bytes behind a block's end: room for the zero after a last line
    // without a line end, and for reading ahead 16 bytes at a time.
    static constexpr size_t kSlack = 64;

    std::string path_;
    int fd_ = -1;
    char* block_ = nullptr;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    char line_[kMaxLine + kSlack] = {};  // a line too long for the block
    char empty_[16] = {};
    char* token_ = empty_;
    char* value_ = empty_;
};
