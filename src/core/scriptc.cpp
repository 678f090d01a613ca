/*
 * Reads sectioned text scripts: it maps section names to the offset just after their header line,
 * places a reader there and puts lines into the global scriptToken and scriptValue, where the
 * typed getters look. A script either holds its whole text and reads by cursor, or uses the shared
 * currentScriptFile, which it must open before seeking and close afterwards. A lookup first
 * compares modification times and rebuilds the index if the file is newer. A file that cannot be
 * opened ends the program during construction, but is only logged later.
 */
#include "core/scriptc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/console.h"
#include "core/coord.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/strutil.h"

namespace {

constexpr size_t kMaxSectionName = 256;
constexpr size_t kIndexPieceLength = 1023;
constexpr int kMaxIndexLines = 199997;
constexpr int kMaxAliasPieces = 66665;
constexpr int kMaxHeldIndexLines = 66665;
constexpr size_t kMaxHeldScan = 1133321;
constexpr int kMaxListEntries = 512;
constexpr int kMaxListLines = 66666;

[[noreturn]] void FatalFileError(const char* what, const std::string& path, int err) {
    fprintf(stderr, "%s %s: %s\n", what, path.c_str(), strerror(err));
    fflush(stderr);
    exit(1);
}

// "SECTION" directly at the start, optional blanks, then a name that runs to
// the end of the line. False when nothing follows the word.
bool HeaderName(const char* line, std::string& name) {
    if (strncmp(line, "SECTION", 7) != 0) return false;
    const char* p = line + 7;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) return false;
    name.assign(p, strnlen(p, kMaxSectionName));
    return true;
}

// Reads up to `max` integers the way "%i %i ..." does (decimal, 0x hex,
// leading-0 octal, optional sign); answers how many were read.
int ReadInts(const char* text, long* out, int max) {
    const char* p = text;
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        errno = 0;
        // Base 0 chooses the number base by prefix, and end == p means no number was found: "12
        // 0x1F abc" yields 12 and 31 and answers 2.
        long v = strtol(p, &end, 0);
        if (end == p) break;
        out[n++] = v;
        p = end;
    }
    return n;
}

}  // namespace

bool GetModificationTime(const char* path, time_t& out) {
    struct stat st{};
    if (path == nullptr || stat(path, &st) != 0) return false;
    out = st.st_mtime;
    return true;
}

// Only the preload bit is taken from the caller; LoadText sets textLoaded itself once text is
// really held. The time is read before the content, so a file saved during indexing can still look
// newer at a later lookup. built_ is set last because failures to open are fatal while it is
// false.
cScript::cScript(const char* p, uint16_t f) : path(p ? p : ""), flags(static_cast<uint16_t>(f & preloadRequested)) {
    if (!GetModificationTime(path.c_str(), modifiedTime)) FatalFileError("Cannot stat", path, errno);
    Reindex();
    built_ = true;
}

bool cScript::Reindex() {
    if ((flags & preloadRequested) == 0) return IndexFile();
    eLoad load = LoadText();
    // A failed reload leaves both the held text and the index as they were, so their offsets still
    // match. With no sections yet, indexing goes on and gives an empty index if no text is held.
    if (load != eLoad::Loaded && !sections.empty()) return false;  // keep the previous index
    IndexMemory();
    return load == eLoad::Loaded;
}

// Reads the whole file into a fresh text; the held text is replaced only
// when the file was read in full.
cScript::eLoad cScript::LoadText() {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        if (built_) LOG('E', "Cannot stat %s: %s", path.c_str(), strerror(errno));
        return eLoad::NoSize;
    }
    FILE* f = OpenOwnHandle();
    if (f == nullptr) return eLoad::Failed;
    std::string fresh(static_cast<size_t>(st.st_size), '\0');
    size_t got = fresh.empty() ? 0 : fread(fresh.data(), 1, fresh.size(), f);
    fclose(f);
    if (got != fresh.size()) {
        LOG('E', "problem preloading %s", path.c_str());
        return eLoad::Failed;
    }
    text.swap(fresh);
    textSize = text.size();
    cursor = 0;
    flags |= textLoaded;
    return eLoad::Loaded;
}

bool cScript::Preload() { return LoadText() != eLoad::NoSize; }

// A handle of the script's own, never the shared script file. At start-up a
// file that cannot be opened ends the program.
FILE* cScript::OpenOwnHandle() {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (!built_) FatalFileError("Cannot open", path, errno);
        LOG('E', "Cannot open %s: %s", path.c_str(), strerror(errno));
    }
    return f;
}

namespace {

// Registers a header name; a name beginning with "x" stands for several.
// The file index keeps the "x" on every piece, the held index splits it off.
void RegisterName(std::map<std::string, SectionEntry>& index, const std::string& name, long position,
                  bool held) {
    // emplace keeps an existing entry, so of two sections with the same name the first in the file
    // is found.
    auto add = [&](const std::string& n) { index.emplace(n, SectionEntry{n, position}); };
    if (name.empty() || name[0] != 'x') {
        add(name);
        return;
    }
    if (held) {
        std::vector<std::string> parts = SplitString(name, "x", 0);
        int pieces = 0;
        for (const std::string& part : parts) {
            if (++pieces > kMaxAliasPieces) break;
            add(part);
        }
        return;
    }
    size_t start = 0;
    int pieces = 0;
    while (start < name.size() && pieces++ < kMaxAliasPieces) {
        // The search starts one past the current "x": "x10x20" gives "x10", then "x20", both with
        // the same position.
        size_t next = name.find('x', start + 1);
        if (next == std::string::npos) next = name.size();
        add(name.substr(start, next - start));
        start = next;
    }
}

}  // namespace

bool cScript::IndexFile() {
    FILE* f = OpenOwnHandle();
    if (f == nullptr) return false;
    ConsolePrintf(console, "Reloading %-15s: ", path.c_str());
    fflush(stdout);

    std::map<std::string, SectionEntry> fresh;
    char piece[kIndexPieceLength + 1];
    std::string name;
    for (int lines = 0; lines < kMaxIndexLines; ++lines) {
        size_t len = 0;
        int c;
        bool any = false;
        // The rest of an over-long line is skipped, so it never counts as a header.
        while ((c = getc(f)) != EOF) {
            any = true;
            if (c == '\n') break;
            if (c == '\r') continue;
            if (len < kIndexPieceLength) piece[len++] = static_cast<char>(c);
        }
        if (!any) break;
        piece[len] = 0;
        // The newline has been consumed, so ftell gives the first byte of the section's body. For
        // a last line without a newline it gives the end of the file.
        if (HeaderName(piece, name)) RegisterName(fresh, name, ftell(f), false);
        if (c == EOF) break;
    }
    bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        ConsolePrintf(console, "read error\n");
        LOG('E', "reading %s failed; its previous index is kept", path.c_str());
        if (!built_) FatalFileError("Cannot read", path, EIO);
        return false;
    }
    sections.swap(fresh);
    ConsolePrintf(console, "%6d sections found.\n", static_cast<int>(sections.size()));
    return true;
}

void cScript::IndexMemory() {
    sections.clear();
    if (!InMemory()) return;
    // A line buffer of its own, so a re-index never changes what a caller read.
    char line[sizeof scriptLine];
    std::string name;
    cursor = 0;
    for (int lines = 0; lines < kMaxHeldIndexLines; ++lines) {
        if (!NextHeldLine(line)) break;
        // NextHeldLine passes over the lines IsSkippedLine accepts, so here they are never
        // headers, while IndexFile tests the raw lines. The cursor already stands behind the
        // header's line end.
        if (HeaderName(line, name)) RegisterName(sections, name, static_cast<long>(cursor), true);
    }
    cursor = 0;
}

// Copies the next line that is not skipped into out, which needs kMaxScriptLine + 1 bytes, and
// leaves the cursor behind its line end. False, with out empty, at the end of the text or at the
// scan limits.
bool cScript::NextHeldLine(char* out) {
    out[0] = 0;
    if (!InMemory()) return false;
    size_t scanned = 0;
    size_t lines = 0;
    while (cursor < textSize && scanned < kMaxHeldScan && lines < kMaxHeldScan) {
        size_t len = 0;
        bool cut = false;
        while (cursor < textSize && text[cursor] != '\n' && text[cursor] != '\r') {
            if (len < static_cast<size_t>(kMaxScriptLine))
                out[len++] = text[cursor];
            else
                cut = true;
            ++cursor;
            ++scanned;
        }
        // One character is consumed, so "\r\n" ends two lines: the text itself and an empty one
        // between the two characters, which takes the same skip test.
        if (cursor < textSize) {
            ++cursor;
            ++scanned;
        }
        ++lines;
        out[len] = 0;
        if (cut) LOG('W', "a line of %s is longer than %i characters and was cut", path.c_str(), kMaxScriptLine);
        if (!IsSkippedLine(out)) return true;
    }
    out[0] = 0;
    return false;
}

bool cScript::ReadMemoryLine() { return NextHeldLine(scriptLine); }

bool cScript::Open() {
    if (InMemory()) {
        cursor = 0;
        return true;
    }
    OpenScript(path.c_str(), true);
    return true;
}

void cScript::Close() {
    if (!InMemory()) CloseScript();
}

void cScript::RefreshIfChanged() {
    time_t now = 0;
    if (!GetModificationTime(path.c_str(), now)) {
        // Gone while running: keep serving the index we have.
        LOG('E', "Cannot stat %s: %s", path.c_str(), strerror(errno));
        return;
    }
    if (now > modifiedTime) {
        Reindex();
        modifiedTime = now;
    }
}

void cScript::Seek(long position, bool shared) {
    if (InMemory() && !shared) {
        cursor = position < 0 ? 0 : static_cast<size_t>(position);
        if (cursor > textSize) cursor = textSize;  // the held text may have been replaced
        return;
    }
    if (currentScriptFile != nullptr) fseek(currentScriptFile, position, SEEK_SET);
}

bool cScript::Lookup(const char* name, bool shared) {
    if (name == nullptr) return false;
    // Must come before the search: a rebuild may replace both the index and the held text, which
    // would invalidate an iterator found earlier.
    RefreshIfChanged();
    auto it = sections.find(name);
    if (it == sections.end()) return false;
    Seek(it->second.position, shared);
    return true;
}

bool cScript::FindSection(const char* name) { return Lookup(name, false); }

bool cScript::SeekSection(const char* name) { return Lookup(name, true); }

namespace {

struct cNumberedName {
    char text[512];
    cNumberedName(const char* name, int number) { snprintf(text, sizeof text, "%s %i", name ? name : "", number); }
};

// Opens the script and places it at the section; closed again when absent.
cScript* OpenAtSection(cScript* script, const char* name) {
    if (script == nullptr) return nullptr;
    // Opening comes first because in file mode the seek needs currentScriptFile, and in memory
    // mode opening rewinds the cursor and would undo a seek.
    script->Open();
    if (script->FindSection(name)) return script;
    script->Close();
    return nullptr;
}

cScript* SlotScript(int slot) { return slot < 0 || slot >= SCRIPT_SLOT_COUNT ? nullptr : scriptSlots[slot]; }

}  // namespace

bool cScript::FindNumberedSection(const char* name, int number) {
    return FindSection(cNumberedName(name, number).text);
}

cScript* cScript::FindSectionOrCustom(const char* name, int16_t customSlot) {
    if (OpenAtSection(this, name) != nullptr) return this;
    // The custom slot must be in range and named; a null script in it is handled by OpenAtSection.
    // This script is closed by then, so the shared file is free.
    if (customSlot < 0 || customSlot >= SCRIPT_SLOT_COUNT || scriptNames[customSlot][0] == 0) return nullptr;
    return OpenAtSection(scriptSlots[customSlot], name);
}

// Together with ReopenAt this lets a caller interrupt reading, use another script and resume at
// the same place. The answer is the cursor in memory mode and a file offset otherwise, or 0
// without an open file.
long cScript::TellAndClose() {
    long position = 0;
    if (InMemory())
        position = static_cast<long>(cursor);
    else if (currentScriptFile != nullptr)
        position = ftell(currentScriptFile);
    Close();
    return position;
}

void cScript::ReopenAt(long position) {
    Open();
    Seek(position, false);
}

// In file mode the answer is true even at the end, so callers must test scriptToken for "EOF" as
// well as the result.
bool cScript::ReadLine() {
    if (!InMemory()) {
        ReadScriptLine();
        return true;
    }
    if (!ReadMemoryLine()) {
        CopyBounded(scriptToken, sizeof scriptToken, "EOF");
        return false;
    }
    CopyBounded(scriptToken, sizeof scriptToken, scriptLine);
    return true;
}

bool cScript::ReadTokenValue() {
    if (!InMemory()) {
        ReadScriptTokenValue();
    } else if (ReadMemoryLine()) {
        SplitTokenValue(scriptLine);
    } else {
        // The held text is used up: callers stop at "EOF" as they do in files.
        CopyBounded(scriptToken, sizeof scriptToken, "EOF");
        scriptValue[0] = 0;
    }
    // When the held text is used up the token is "EOF" and the answer is still true, so a loop
    // must test for that token too.
    return scriptToken[0] != '}';
}

// The answer tells whether the key matched, not whether a number was read: for the value "abc" it
// is true and out keeps its old value, so a default set beforehand survives. GetShort does the
// same.
bool cScript::GetInt(const char* key, int32_t& out) {
    if (strcmp(scriptToken, key) != 0) return false;
    long v;
    if (ReadInts(scriptValue, &v, 1) == 1) out = static_cast<int32_t>(v);
    return true;
}

bool cScript::GetShort(const char* key, int16_t& out) {
    if (strcmp(scriptToken, key) != 0) return false;
    long v;
    if (ReadInts(scriptValue, &v, 1) == 1) out = static_cast<int16_t>(v);
    return true;
}

// A matching key with an empty value answers true and leaves out alone. A long word is cut to fit:
// "sword" with outSize 4 gives "swo".
bool cScript::GetString(const char* key, char* out, size_t outSize) {
    if (strcmp(scriptToken, key) != 0) return false;
    const char* p = scriptValue;
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
    if (*p == 0 || out == nullptr || outSize == 0) return true;
    size_t n = 0;
    while (p[n] != 0 && p[n] != ' ' && p[n] != '\t' && p[n] != '\v' && p[n] != '\f') ++n;
    if (n > outSize - 1) n = outSize - 1;
    memcpy(out, p, n);
    out[n] = 0;
    return true;
}

// With fewer than three numbers the previous position stays and a warning is logged, but the
// answer is still true because the key matched. GetRect treats its four numbers the same way.
bool cScript::GetPosition(const char* key, std::unique_ptr<cCoord>& out) {
    if (strcmp(scriptToken, key) != 0) return false;
    long v[3];
    if (ReadInts(scriptValue, v, 3) == 3)
        out = std::make_unique<cCoord>(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                       static_cast<int8_t>(v[2]), uint8_t{0});
    else
        LOG('W', "Invalid position given");
    return true;
}

bool cScript::GetRect(const char* key, std::unique_ptr<cRect>& out) {
    if (strcmp(scriptToken, key) != 0) return false;
    long v[4];
    if (ReadInts(scriptValue, v, 4) == 4)
        out = std::make_unique<cRect>(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                      static_cast<int>(v[3]));
    else
        LOG('W', "Invalid rectangle given");
    return true;
}

// Works in two passes: it collects values and weights up to "}", "EOF" or 512 entries, then draws
// a number below the sum and walks the weights until the running total exceeds it.
int cScript::RandomListEntry() {
    int values[kMaxListEntries];
    int64_t weights[kMaxListEntries];
    int count = 0;
    int64_t sum = 0;
    for (int lines = 0; count < kMaxListEntries && lines < kMaxListLines; ++lines) {
        if (!ReadLine()) break;
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        long read[2] = {0, -1};
        int n = ReadInts(scriptToken, read, 2);
        if (n == 0) continue;  // nothing to pick on this line
        values[count] = static_cast<int>(read[0]);
        // A missing weight or -1 counts as 1. An entry of weight 0 cannot be picked, since it does
        // not raise the running total.
        weights[count] = (n < 2 || read[1] == -1) ? 1 : static_cast<int32_t>(read[1]);
        sum += weights[count];
        ++count;
    }
    // Closed before the early returns, so every way out releases the shared file.
    Close();
    if (count == 0) return -1;
    if (sum <= 0) {
        LOG('W', "the weights of a list in %s add up to %lld; nothing picked", path.c_str(),
            static_cast<long long>(sum));
        return -1;
    }
    // With weights 1, 3 and 2 the sum is 6: r = 0 picks the first value, 1 to 3 the second, 4 and
    // 5 the third.
    int64_t r = Random15() % sum;
    int64_t running = 0;
    for (int i = 0; i < count; ++i) {
        running += weights[i];
        if (running > r) return values[i];
    }
    LOG('E', "should not happen");
    return -1;
}

// A slot out of range or empty reaches OpenAtSection as null, which gives null back.
cScript* OpenNumberedSection(int slot, const char* name, int number) {
    return OpenAtSection(SlotScript(slot), cNumberedName(name, number).text);
}

cScript* OpenNamedSection(int slot, const char* name) { return OpenAtSection(SlotScript(slot), name); }
