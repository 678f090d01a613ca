#pragma once
// Little-endian reads from the client's binary data files.
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a client data file for reading; only regular files count, so a
// directory given as a file name is refused like a missing file.
FILE* OpenDataFile(const std::string& path);
void CloseDataFile(FILE*& file);

bool SeekDataFile(FILE* file, uint64_t offset);
bool ReadU8(FILE* file, uint8_t& value);
bool ReadU16(FILE* file, uint16_t& value);
bool ReadU32(FILE* file, uint32_t& value);
bool ReadBytes(FILE* file, void* out, size_t count);
// Length of an open file, or -1.
int64_t DataFileLength(FILE* file);

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
