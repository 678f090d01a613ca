/*
 * Fills byte buffers and puts finished ones on disk under a temporary name first.
 */
#include "mulbytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void cBytes::Raw(const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), p, p + count);
}

void cBytes::Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

bool WriteBinaryFile(const std::string& path, const void* bytes, size_t count) {
    const std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "cannot create %s: %s\n", temp.c_str(), strerror(errno));
        return false;
    }
    // An empty vector may hand over a null pointer, so nothing is written for count 0.
    bool ok = count == 0 || fwrite(bytes, 1, count, file) == count;
    // fclose stands before ok so that it runs even after a failed write; buffered data may only
    // fail to reach the disk here.
    ok = (fclose(file) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(errno));
        remove(temp.c_str());
    }
    return ok;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    return WriteBinaryFile(path, text.data(), text.size());
}
