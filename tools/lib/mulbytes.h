#pragma once
// Byte sink for the client data file formats (little-endian throughout) and
// the file writer the other client-data writers share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cBytes {
public:
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v & 0xFFFF));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Raw(const void* bytes, size_t count);
    void Zero(size_t count) { data.insert(data.end(), count, 0); }
    // Fixed-width text field, zero-padded and cut to width.
    void Text(const std::string& text, size_t width);
    void Append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
    size_t Size() const { return data.size(); }

    std::vector<uint8_t> data;
};

// Writes the whole file through a temporary beside it and a rename, so a
// reader never sees half a file. False (with a line on stderr) on failure.
bool WriteBinaryFile(const std::string& path, const void* bytes, size_t count);
inline bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteBinaryFile(path, bytes.data(), bytes.size());
}
bool WriteTextFile(const std::string& path, const std::string& text);
