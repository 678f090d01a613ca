#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

struct cCoord;
struct cRect;

// Where a section's body begins: a file offset in file mode, an offset into
// the held text in memory mode.
struct SectionEntry {
    std::string name;
    long position = 0;
};

// One script file with an index from section name to the section's body.
// The index is rebuilt by the first lookup after the file became newer.
// A held script (memory mode) is read from its text; every other script is
// read through the one shared script file of the script manager.
class cScript {
public:
    static constexpr uint16_t textLoaded = 4;        // text held, memory mode in force
    static constexpr uint16_t preloadRequested = 8;  // the creator asked for memory mode

    // A file that does not exist or cannot be read ends the program.
    cScript(const char* path, uint16_t flags);
    cScript(const cScript&) = delete;
    cScript& operator=(const cScript&) = delete;

    bool InMemory() const { return (flags & textLoaded) != 0; }

    bool Open();
    void Close();

    // Places the reader at the first line after the section's header.
    bool FindSection(const char* name);
    bool FindNumberedSection(const char* name, int number);  // "NAME 5"
    bool SeekSection(const char* name);                      // always the shared file
    // Looks in this script, then in the given custom slot; the script that
    // holds the section is returned open at it (the caller closes it).
    cScript* FindSectionOrCustom(const char* name, int16_t customSlot);

    long TellAndClose();
    void ReopenAt(long position);

    bool ReadLine();        // whole line into scriptToken
    bool ReadTokenValue();  // false exactly at a token beginning with "}"
    bool ReadMemoryLine();

    // Typed readers: false, touching nothing, unless the token is the key.
    bool GetInt(const char* key, int32_t& out);
    bool GetShort(const char* key, int16_t& out);
    bool GetString(const char* key, char* out, size_t outSize);  // first word
    bool GetPosition(const char* key, std::unique_ptr<cCoord>& out);
    bool GetRect(const char* key, std::unique_ptr<cRect>& out);

    // A weighted random value of the list section at the read position
    // ("value [weight]" per line), or -1. Reads to the end and closes.
    int RandomListEntry();

    // Rebuilds the index; false when the file could not be read, in which
    // case the previous index is kept.
    bool Reindex();
    bool Preload();
    bool IndexFile();
    void IndexMemory();

    std::map<std::string, SectionEntry> sections;
    time_t modifiedTime = 0;
    std::string path;
    std::string text;  // memory mode only
    size_t textSize = 0;
    size_t cursor = 0;
    uint16_t flags = 0;

private:
    enum class eLoad { Loaded, NoSize, Failed };
    eLoad LoadText();
    bool NextHeldLine(char* out);
    FILE* OpenOwnHandle();
    void RefreshIfChanged();
    bool Lookup(const char* name, bool shared);
    void Seek(long position, bool shared);
    bool built_ = false;  // construction finished: read failures no longer end the program
};

// The file's modification time in seconds; false when it cannot be read.
bool GetModificationTime(const char* path, time_t& out);

// The script of a slot, opened at the section; null (and closed) when the slot
// is empty or the section absent.
cScript* OpenNumberedSection(int slot, const char* name, int number);
cScript* OpenNamedSection(int slot, const char* name);
