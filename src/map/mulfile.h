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

// One 20-byte entry of the table of "verdata.mul", the client's patch file.
struct cVerdataEntry {
    uint32_t fileId = 0;  // the file the patch is for
    uint32_t block = 0;
    uint32_t offset = 0;  // of the patch data in the patch file
    uint32_t length = 0;
};

// Starts on the patch file's table: writes "Verdata found", reads the entry
// count; false, after "but invalid, not using it", when there is none.
bool ReadVerdataCount(FILE* file, uint32_t& count);
// Reads table entry j: its file id, and the other fields only when the id is
// fileId. A failed seek or read writes its message with the patch file's name
// and gives false; the caller's walk ends there.
bool ReadVerdataEntry(FILE* file, const std::string& name, uint32_t j, uint32_t fileId, cVerdataEntry& entry);

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
