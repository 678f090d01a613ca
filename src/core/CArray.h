#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reports a bad index of a checked container: one 'E' log line, the same text
// on the console. Kept out of line so the good path stays one comparison.
void ReportBadIndex(const char* text);

// Fixed-size array whose every access is checked. A bad index is reported and
// answered with a scratch element holding a copy of element 0, so a read sees
// element 0 and a write never changes it.
template <typename T, uint32_t N>
class CArray {
public:
    CArray() : CArray("noname") {}
    explicit CArray(const char* name) : bound_(N), error_(false), name_(name), file_(nullptr), line_(0) {}

    T& operator[](uint32_t index) {
        if (index < bound_) return elements_[index];
        return Fail(index);
    }
    const T& operator[](uint32_t index) const { return const_cast<CArray&>(*this)[index]; }

    // Access that records the caller's place for the error text.
    T& At(uint32_t index, const char* file, int line) {
        file_ = file;
        line_ = line;
        return (*this)[index];
    }

    uint32_t Bound() const { return bound_; }
    bool HasError() const { return error_; }
    const std::string& Name() const { return name_; }
    T* Data() { return elements_; }
    const T* Data() const { return elements_; }

private:
    T& Fail(uint32_t index) {
        error_ = true;
        char text[512];
        if (file_ == nullptr)
            snprintf(text, sizeof text, "index out of range error: %s[%u] (0..%u)\n", name_.c_str(),
                     index, bound_ - 1);
        else
            snprintf(text, sizeof text, "index out of range error: %s[%u] (0..%u) file:%s %i\n",
                     name_.c_str(), index, bound_ - 1, file_, line_);
        ReportBadIndex(text);
        scratch_ = elements_[0];
        return scratch_;
    }

    T elements_[N];
    uint32_t bound_;
    bool error_;
    std::string name_;
    const char* file_;
    int32_t line_;
    T scratch_;
};

// Located access: names the calling file and line in the error text.
#define CARRAY_AT(array, index) (array).At((index), __FILE_NAME__, __LINE__)

// Growable vector with the same index test. A bad index yields a zero element.
template <typename T>
class SVEC {
public:
    SVEC() : SVEC("noname") {}
    explicit SVEC(const char* name) : name_(name), file_(nullptr), line_(0), zero_() {}

    T& operator[](uint32_t index) {
        if (index < items_.size()) return items_[index];
        return Fail(index);
    }
    const T& operator[](uint32_t index) const { return const_cast<SVEC&>(*this)[index]; }
    T& At(uint32_t index, const char* file, int line) {
        file_ = file;
        line_ = line;
        return (*this)[index];
    }

    void push_back(const T& value) { items_.push_back(value); }
    void clear() { items_.clear(); }
    uint32_t size() const { return static_cast<uint32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    T& Fail(uint32_t index) {
        char text[512];
        uint32_t last = items_.empty() ? 0 : static_cast<uint32_t>(items_.size() - 1);
        snprintf(text, sizeof text, "SVEC-index out of range error: %s [%u] (0..%u) file:%s %i\n",
                 name_.c_str(), index, last, file_ ? file_ : "", line_);
        ReportBadIndex(text);
        zero_ = T();
        return zero_;
    }

    std::vector<T> items_;
    std::string name_;
    const char* file_;
    int32_t line_;
    T zero_;
};
