/*
 * Imports, removes and exports map decoration kept in text files whose names carry a 32-bit id.
 * QsfLoad picks a section reader by each header, and that reader takes lines from the same
 * cQsfReader up to the closing brace before the outer loop goes on. Objects made this way are
 * stamped with the id, and QsfUnload finds them by that stamp alone, without opening the file.
 * QsfSave unpacks the id into a square and filter bits and writes the matching items in the block
 * form the loader reads. Nested QsfLoad calls share includeStack.
 */
#include "world/qsf.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/coord.h"
#include "core/log.h"
#include "map/heights.h"
#include "platform/atomicfile.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/worldhooks.h"
#include "world/worldmain.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
           c == '.';
}

// The item types that the kQsfSpawners filter bit lets through in QsfSave.
bool IsSpawnerType(int32_t type) {
    return type == 61 || type == 62 || type == 63 || type == 64 || type == 69 || type == 125;
}

void LogInvalidName(const char* name) { LOG('W', "Filename <%s> invalid for QSF. Skipped.", name); }

bool IsKey(const std::string& token, const char* key) { return token == key; }

// The first word of a section header's value.
std::string FirstWord(const std::string& value) {
    const size_t end = value.find_first_of(" =\t");
    return end == std::string::npos ? value : value.substr(0, end);
}

// A placement must lie on map 0, as imported items must.
bool PlacementOnMap(int32_t x, int32_t y, const char* what, int32_t number) {
    // With no map size to compare against, every position passes.
    uint32_t w = 0, h = 0;
    if (!Map0Size(w, h)) return true;
    if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) < w && static_cast<uint32_t>(y) < h) return true;
    char name[48];
    snprintf(name, sizeof name, "%s %i", what, number);
    LOG('E', "INVALID COORDS3 !!!! maxX:%i maxY:%i x:%i y:%i name:%s", static_cast<int32_t>(w), static_cast<int32_t>(h),
        x, y, name);
    return false;
}

// Reads ITEM_SCP or NPC_SCP and X, Y, Z of a placement block.
struct cPlacement {
    int32_t number = 0;
    int32_t x = 0, y = 0, z = 0;
};

// Keys that are missing stay 0, which the callers take as an incomplete block and drop. The line
// limit bounds a block without its "}": until then, following section headers are swallowed here
// as invalid keywords.
cPlacement ReadPlacement(cQsfReader& reader, const char* name, const char* numberKey, int32_t lineLimit) {
    cPlacement p;
    for (int32_t n = 0; n < lineLimit && reader.Next(); ++n) {
        const std::string& t = reader.Token();
        if (IsKey(t, "}")) break;
        // Points into the reader's own buffer, so it holds only until the next call of Next().
        const char* v = reader.Value().c_str();
        if (IsKey(t, numberKey))
            p.number = ReadItemNumber(v);
        else if (IsKey(t, "X"))
            p.x = ReadItemNumber(v);
        else if (IsKey(t, "Y"))
            p.y = ReadItemNumber(v);
        else if (IsKey(t, "Z"))
            p.z = ReadItemNumber(v);
        else
            LOG('W', "invalid keyword <%s> detected in file <%s>. Ignored!", t.c_str(), name);
    }
    return p;
}

// The files being read, outermost first: an include of one of them would
// read it again and again (k includes of itself open it k^10 times).
std::vector<std::pair<dev_t, ino_t>> includeStack;

// Compares device and inode instead of names, so the same file reached through a link or a
// differently spelled name is still recognised.
bool BeingRead(dev_t device, ino_t inode) {
    for (const auto& open : includeStack)
        if (open.first == device && open.second == inode) return true;
    return false;
}

// Serves both refusals in QsfLoad, too deep and already being read, so the message can also appear
// at a shallow depth.
void RefuseInclude() { LOG('W', "nesting level has reached 10! Probably recursive includes! include aborted!"); }

}  // namespace

cQsfReader::~cQsfReader() { Close(); }

bool cQsfReader::Identify(dev_t& device, ino_t& inode) const {
    struct stat st{};
    // Asks the open handle, not the path, so the answer describes the very file that will be read.
    if (file_ == nullptr || fstat(fileno(file_), &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool cQsfReader::Open(const std::string& path) {
    // Lets one reader be opened again without leaking the earlier file.
    Close();
    path_ = path;
    file_ = fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

void cQsfReader::Close() {
    if (file_ != nullptr) fclose(file_);
    // Cleared so that a second Close, such as the destructor's after an explicit one, does
    // nothing.
    file_ = nullptr;
}

bool cQsfReader::Next() {
    token_.clear();
    value_.clear();
    if (file_ == nullptr) return false;
    std::string line;
    while (true) {
        line.clear();
        bool cut = false;
        int c = 0;
        bool any = false;
        // Reads to the newline even after the limit is reached; otherwise the tail of a long line
        // would come back as a line of its own.
        while ((c = getc(file_)) != EOF) {
            any = true;
            if (c == '\n') break;
            if (c == '\r') continue;
            if (line.size() < kQsfLineMax)
                line.push_back(static_cast<char>(c));
            else
                cut = true;
        }
        // Nothing at all was read, so this is the end of the file and not an empty line. A last
        // line without a newline still gets through.
        if (!any) return false;
        if (cut) LOG('W', "a line over %zu characters in %s was cut", kQsfLineMax, path_.c_str());
        if (line.empty() || line[0] == '{' || (line[0] == '/' && line.size() > 1 && line[1] == '/')) {
            if (c == EOF) return false;
            continue;
        }
        // "X=1280" gives key "X" and value "1280". A line starting with "}" keeps only the text
        // before the first blank or "=", so "} end" still closes a block.
        const size_t split = line.find_first_of(" =");
        if (split == std::string::npos || line[0] == '}') {
            token_ = line.substr(0, split);
        } else {
            token_ = line.substr(0, split);
            value_ = line.substr(split + 1);
        }
        return true;
    }
}

bool IsSafeQsfName(const char* name) {
    if (name == nullptr) return false;
    // A shorter name stops the loop at its terminator, which is no hex digit, so name[8] is read
    // only when eight characters precede it.
    for (int i = 0; i < 8; ++i)
        if (!IsHexDigit(name[i])) return false;
    if (name[8] == 0) return true;
    if (name[8] != '.' && name[8] != '_') return false;
    // Slashes fail IsNameChar, which keeps the name inside the working directory.
    for (const char* p = name + 9; *p != 0; ++p)
        if (!IsNameChar(*p)) return false;
    return strstr(name, "..") == nullptr;
}

int32_t QsfIdFromFileName(const char* name) {
    if (!IsSafeQsfName(name)) return -1;
    uint32_t id = 0;
    // Eight digits of four bits fill the 32 bits exactly. Digits sort below letters in ASCII, and
    // c | 0x20 folds upper case to lower, so "0a" and "0A" count the same.
    for (int i = 0; i < 8; ++i) {
        const char c = name[i];
        const uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        id = id << 4 | digit;
    }
    return static_cast<int32_t>(id);  // FFFFFFFF reads as -1: invalid too
}

// Bit 20 chooses a whole 1024-tile square over a 256-tile one, and then bits 16 to 19 are ignored.
// Id 04060800 gives x 1024 + 256 = 1280 to 1535, y 0 + 512 = 512 to 767, filter 08. Id 0410A000
// gives x 1024 to 2047, y 0 to 1023, filter A0.
cQsfSquare QsfSquareOf(int32_t id) {
    const uint32_t u = static_cast<uint32_t>(id);
    const bool whole = (u >> 20 & 1) != 0;
    cQsfSquare s{};
    s.x0 = static_cast<int32_t>((u >> 26 & 7) * 1024 + (whole ? 0 : (u >> 18 & 3) * 256));
    s.y0 = static_cast<int32_t>((u >> 24 & 3) * 1024 + (whole ? 0 : (u >> 16 & 3) * 256));
    const int32_t size = whole ? 1023 : 255;
    s.x1 = s.x0 + size;
    s.y1 = s.y0 + size;
    s.filter = static_cast<uint8_t>(u >> 8);
    return s;
}

// Packs the position as the upper half of an id for a 256-tile square: 1300,600 gives 1024 + 0 + 1
// * 4 + 2 = 1030, hex 0406, the upper half of 04060800 in QsfSquareOf.
uint16_t QsfBlockAt(int32_t x, int32_t y) {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    return static_cast<uint16_t>((ux / 1024) * 1024 + (uy / 1024) * 256 + ((ux % 1024) / 256) * 4 + (uy % 1024) / 256);
}

// The id comes from this file's own name, so objects from an included file carry the included
// file's id, not that of the file including it.
void QsfLoad(const char* name, int32_t depth) {
    if (depth > kQsfMaxDepth) {
        RefuseInclude();
        return;
    }
    const int32_t id = QsfIdFromFileName(name);
    if (id == -1) {
        LogInvalidName(name != nullptr ? name : "");
        return;
    }
    cQsfReader reader;
    if (!reader.Open(name)) {
        LOG('W', "<%s> not found...nothing to load", name);
        return;
    }
    dev_t device = 0;
    ino_t inode = 0;
    const bool known = reader.Identify(device, inode);
    if (known && BeingRead(device, inode)) {
        RefuseInclude();
        return;
    }
    LOG('M', "including <%s>", name);
    // Pushed only after the last early return, so each push meets its pop below. A file that could
    // not be identified is held back by the depth limit alone.
    if (known) includeStack.emplace_back(device, inode);
    // Counts only the lines read here; lines inside a section are counted by its own reader.
    for (int32_t n = 0; n < kQsfBlockLines && reader.Next(); ++n) {
        const std::string& t = reader.Token();
        if (IsKey(t, "EOF")) break;
        if (IsKey(t, "SECTION")) {
            const std::string kind = FirstWord(reader.Value());
            if (kind == "ITEM")
                QsfReadItemSection(reader, name, id);
            else if (kind == "QITEM")
                QsfReadQItemSection(reader, name, id);
            else if (kind == "QNPC")
                QsfReadQNpcSection(reader, name, id);
            else
                LOG('W', "invalid keyword <%s> detected in file <%s>", kind.c_str(), name);
        } else if (IsKey(t, "#include")) {
            // Trailing blanks would make IsSafeQsfName reject the name.
            std::string include = reader.Value();
            while (!include.empty() && (include.back() == ' ' || include.back() == '\t')) include.pop_back();
            QsfLoad(include.c_str(), depth + 1);
        }
    }
    reader.Close();
    if (known) includeStack.pop_back();
}

void QsfReadItemSection(cQsfReader& reader, const char* name, int32_t id) {
    cWorldItem* item = itemManager != nullptr ? itemManager->NewItem(true) : nullptr;
    if (item == nullptr) return;
    bool bad = false;
    for (int32_t n = 0; n < kQsfBlockLines && reader.Next(); ++n) {
        const std::string& t = reader.Token();
        if (IsKey(t, "}")) break;
        const char* v = reader.Value().c_str();
        int r = ParseItemTag(t.c_str(), v, item);
        // The second parser is asked only about tags the first one disowns.
        if (r == kTagNotMine) r = ParseSavedItemTag(t.c_str(), v, item);
        if (r == kTagHandled) continue;
        if (r == kTagNotMine) {
            // The shared field writer exports these two; they come back in.
            if (IsKey(t, "LOCKDOWNMAX")) {
                item->lockDownMax = ReadItemNumber(v);
                continue;
            }
            if (IsKey(t, "SECUREMAX")) {
                item->secureMax = ReadItemNumber(v);
                continue;
            }
        }
        // Reading goes on to the "}" even for a bad item, so that the outer loop resumes at the
        // next section; the item is deleted afterwards.
        if (r == kTagBadItem) bad = true;
        LOG('W', "invalid keyword <%s> detected in file <%s>. Ignored!", t.c_str(), name);
    }
    // Set after the tags, so this file's id stands whatever the block held.
    item->qsfId = id;
    if (bad) {
        itemManager->DeleteItem(item);
        return;
    }
    // An item inside a container has no map position of its own, so the region entry, the bounds
    // check and the refresh are skipped.
    if (item->contSerial != -1) return;
    if (mapRegions != nullptr) mapRegions->AddItem(item);
    uint32_t w = 0, h = 0;
    if (Map0Size(w, h) && (item->pos.x >= w || item->pos.y >= h)) {
        LOG('E', "INVALID COORDS3 !!!! maxX:%i maxY:%i x:%i y:%i name:%s", static_cast<int32_t>(w),
            static_cast<int32_t>(h), item->pos.x, item->pos.y, item->name);
        itemManager->DeleteItem(item);
        return;
    }
    item->Refresh();
}

void QsfReadQItemSection(cQsfReader& reader, const char* name, int32_t id) {
    const cPlacement p = ReadPlacement(reader, name, "ITEM_SCP", kQsfQItemLines);
    // Zero means the key was absent or unusable, so a placement in column 0 or row 0 is dropped as
    // well.
    if (p.number <= 0 || p.x <= 0 || p.y <= 0) return;
    if (!PlacementOnMap(p.x, p.y, "QITEM", p.number)) return;
    cWorldItem* item = itemManager != nullptr ? itemManager->CreateScriptItem(-1, p.number) : nullptr;
    if (item == nullptr) return;
    item->pos.plane = 0;
    item->MoveToCoord(cCoord(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), static_cast<int8_t>(p.z), 0));
    item->Refresh();
    item->qsfId = id;
}

void QsfReadQNpcSection(cQsfReader& reader, const char* name, int32_t id) {
    const cPlacement p = ReadPlacement(reader, name, "NPC_SCP", kQsfBlockLines);
    if (p.number <= 0 || p.x <= 0 || p.y <= 0) return;
    if (!PlacementOnMap(p.x, p.y, "QNPC", p.number)) return;
    // The NPC stands on the land; the block's Z is not used.
    const int16_t x = static_cast<int16_t>(p.x);
    const int16_t y = static_cast<int16_t>(p.y);
    const int8_t z = MapElevation(x, y);
    // The creation function is a hook that may be unset; the block has been read by then, so
    // loading continues with the next section.
    if (worldHooks.addNpcAtXYZ == nullptr) {
        LOG('M', "QNPC %i at %i,%i of %s: NPC creation not available yet", p.number, p.x, p.y, name);
        return;
    }
    cCharacter* npc = worldHooks.addNpcAtXYZ(p.number, x, y, z);
    if (npc != nullptr) npc->qsfId = id;
}

// Names sharing their first eight digits share an id: unloading 0410A000 also removes what
// 0410A000_b brought in. Included files have ids of their own and need their own call.
void QsfUnload(const char* name) {
    const int32_t id = QsfIdFromFileName(name);
    if (id == -1) {
        LogInvalidName(name != nullptr ? name : "");
        return;
    }
    if (charManager != nullptr) {
        cAllCharsIterator chars;
        for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar())
            if (c->qsfId == id) charManager->DeleteChar(c);
    }
    if (itemManager != nullptr) {
        cAllItemsIterator items;
        for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current())
            if (i->qsfId == id) itemManager->DeleteItem(i);
    }
}

// The reader skips the "{" line and the blank line, and stops at the "}".
void QsfWriteItemSection(std::string& out, const cWorldItem& item, const cWorldItem& defaults) {
    out.append("SECTION ITEM\n{\n");
    cWorldMain::WriteItemFields(item, defaults, out);
    out.append("}\n\n");
}

void QsfSave(const char* name) {
    const int32_t id = QsfIdFromFileName(name);
    if (id == -1) {
        LogInvalidName(name != nullptr ? name : "");
        return;
    }
    cAtomicFile file;
    if (!file.Open(name)) {
        LOG('W', "<%s> not found...nothing to load", name);
        return;
    }
    const cQsfSquare square = QsfSquareOf(id);
    // A blank item that WriteItemFields gets beside each exported one to compare with.
    cWorldItem defaults;
    defaults.index = 0;
    defaults.Init(false);

    std::string text;
    if (itemManager != nullptr) {
        cAllItemsIterator items;
        for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current()) {
            // Contents of containers are left out, so a chest is exported without what lies in it.
            if (i->contSerial != -1) continue;
            // Both corners belong to the square, hence the strict comparisons.
            if (i->pos.x < square.x0 || i->pos.x > square.x1 || i->pos.y < square.y0 || i->pos.y > square.y1) continue;
            const uint16_t graphic = i->GetId();
            // One matching bit is enough. With the isDoor hook unset, the door bit selects
            // nothing, and a filter of 0 exports no items.
            const bool pass =
                (square.filter & kQsfAllItems) != 0 ||
                ((square.filter & kQsfDoors) != 0 && worldHooks.isDoor != nullptr && worldHooks.isDoor(graphic)) ||
                ((square.filter & kQsfSigns) != 0 && IsSignId(graphic)) ||
                ((square.filter & kQsfSpawners) != 0 && IsSpawnerType(i->type));
            if (pass) QsfWriteItemSection(text, *i, defaults);
        }
    }
    // The whole text is gathered first and written in one go; a failed write or commit is aborted.
    if (!file.Write(text.data(), text.size()) || !file.Commit()) {
        LOG('W', "<%s> not found...nothing to load", name);
        file.Abort();
    }
}
