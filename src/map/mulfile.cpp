/*
 * Wraps standard file reading so that a short read or failed seek comes back as false, and builds
 * multi-byte numbers from single bytes, independent of the machine's byte order. Every sized read
 * goes through ReadBytes and continues at the file's current position, so callers seek once and
 * then read fields in file order. The patch table readers are built from the same helpers and add
 * the console messages.
 */
#include "map/mulfile.h"

#include "core/console.h"
#include "platform/paths.h"

FILE* OpenDataFile(const std::string& path) {
    if (!IsRegularFile(path)) return nullptr;
    return fopen(path.c_str(), "rb");
}

void CloseDataFile(FILE*& file) {
    // Null is accepted and the caller's pointer is cleared, so closing twice does no harm.
    if (file != nullptr) fclose(file);
    file = nullptr;
}

bool SeekDataFile(FILE* file, uint64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ReadBytes(FILE* file, void* out, size_t count) { return fread(out, 1, count, file) == count; }

bool ReadU8(FILE* file, uint8_t& value) { return ReadBytes(file, &value, 1); }

bool ReadU16(FILE* file, uint16_t& value) {
    uint8_t b[2];
    if (!ReadBytes(file, b, 2)) return false;
    value = GetU16(b);
    return true;
}

bool ReadU32(FILE* file, uint32_t& value) {
    uint8_t b[4];
    if (!ReadBytes(file, b, 4)) return false;
    value = GetU32(b);
    return true;
}

// Puts the read position back where it was, so it can be called in the middle of a read.
int64_t DataFileLength(FILE* file) {
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return end;
}

bool ReadVerdataCount(FILE* file, uint32_t& count) {
    console.Write("Verdata found\n");
    if (ReadU32(file, count)) return true;
    console.Write("but invalid, not using it\n");
    return false;
}

bool ReadVerdataEntry(FILE* file, const std::string& name, uint32_t j, uint32_t fileId, cVerdataEntry& entry) {
    auto fail = [&](const char* what) {
        console.Write(std::string(what) + name + "\n");
        return false;
    };
    entry = {};
    uint32_t unused = 0;
    // A 4-byte count precedes the 20-byte entries, so entry 3 starts at 64. Seeking for each entry
    // lets the read stop early on a foreign id.
    if (!SeekDataFile(file, 4 + 20 * uint64_t{j})) return fail("error seeking1: ");
    if (!ReadU32(file, entry.fileId)) return fail("error reading1: ");
    // Still a success: the caller must compare fileId before using the other fields, which are 0
    // here.
    if (entry.fileId != fileId) return true;
    if (!ReadU32(file, entry.block)) return fail("error reading2: ");
    if (!ReadU32(file, entry.offset)) return fail("error reading3: ");
    if (!ReadU32(file, entry.length)) return fail("error reading4: ");
    if (!ReadU32(file, unused)) return fail("error reading4: ");
    return true;
}
