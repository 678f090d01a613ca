/*
 * Builds paged gumps that list players and remembers, per connection, which serial stands at which
 * place. SendPlayerListGump and SendOnlineListGump collect entries and pass them to SendWhoGump,
 * which cuts the list to what fits, stores the serials in whomenudata and sends it. When a row is
 * picked, WhoListSerial turns its place back into a serial, so it answers for the list last sent
 * to that slot.
 */
#include "interact/wholists.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "interact/cGumps.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// Lines of the who gumps are formatted within this many characters.
constexpr size_t kLineChars = 49;
// Ten rows, 20 apart, run from y 40 to y 220, above the buttons at y 300.
constexpr int32_t kRowsPerPage = 10;

struct WhoEntry {
    int32_t serial;
    std::string text;
};

// Declared separately because GCC does not accept the format attribute on a definition; with it
// the compiler checks the arguments against the format.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[kLineChars + 1];
    va_list args;
    va_start(args, format);
    // Cuts the result to 49 characters plus the terminator, so a long name can lose the bracketed
    // part behind it.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

cCharacter* SlotCharacter(int32_t slot) {
    return charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

void BuildGump(const std::string& title, const std::vector<WhoEntry>& entries, size_t count,
               std::vector<std::string>* lines, std::vector<std::string>* texts) {
    lines->assign({"nomove", "noclose", "page 0", "resizepic 0 0 5120 320 340", "button 20 300 2130 2129 1 0 1",
                   "text 20 10 300 0", "page 1"});
    texts->assign({title});
    int32_t page = 1;
    int32_t y = 40;
    for (size_t i = 0; i < count; ++i) {
        // Text 0 is the title, so entry i uses text i + 1. Its button replies with i + 7, which
        // keeps it apart from button 1 in the frame: entry 0 replies 7.
        const int32_t k = static_cast<int32_t>(i) + 1;
        if (i > 0 && i % kRowsPerPage == 0) {
            lines->push_back(Line("page %i", ++page));
            y = 40;
        }
        lines->push_back(Line("text 40 %i 300 %i", y, k));
        lines->push_back(Line("button 20 %i 1209 1210 1 0 %i", y, k + 6));
        texts->push_back(entries[i].text);
        y += 20;
    }
    if (count == 0) return;
    const size_t n = count;
    // Opens each page again to add its arrows. With 25 entries, page 1 gets a forward arrow at x
    // 150, page 2 a back arrow at 150 and a forward one at 170, and page 3 only the back arrow,
    // where 30 >= 25 ends the loop.
    for (int32_t p = 1;; ++p) {
        lines->push_back(Line("page %i", p));
        if (p >= 2) lines->push_back(Line("button 150 300 2223 2223  0 %i", p - 1));
        if (n > static_cast<size_t>(kRowsPerPage) && static_cast<size_t>(kRowsPerPage) * p < n)
            lines->push_back(Line("button %i 300 2224 2224  0 %i", p == 1 ? 150 : 170, p + 1));
        if (static_cast<size_t>(kRowsPerPage) * p >= n) break;
    }
}

// Lists as many entries as the connection's list and one packet hold, keeps
// their serials for the connection and sends the gump.
void SendWhoGump(int32_t slot, int32_t type, const std::string& title, const std::vector<WhoEntry>& entries) {
    if (!ValidSlot(slot)) return;
    size_t count = std::min<size_t>(entries.size(), kWhoListPerSlot);
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    BuildGump(title, entries, count, &lines, &texts);
    if (!GumpFitsOnePacket(GumpPacketLength(lines, texts))) {
        // The longest list that still fits: its length grows with the count.
        size_t fits = 0;
        size_t tooMany = count;
        // Binary search: `tooMany` is known not to fit, `fits` is known to fit or is 0. If 33 of
        // 40 fit, the probes are 20, 30, 35, 32, 33 and 34, and it stops at 33.
        while (tooMany - fits > 1) {
            const size_t mid = fits + (tooMany - fits) / 2;
            BuildGump(title, entries, mid, &lines, &texts);
            if (GumpFitsOnePacket(GumpPacketLength(lines, texts))) fits = mid;
            else tooMany = mid;
        }
        count = fits;
        // The last probe may have been a length that didn't fit, so the lines are built again for
        // the final count.
        BuildGump(title, entries, count, &lines, &texts);
    }
    if (count < entries.size())
        LOG('W', "who list for slot %i: %u players match, the first %u are listed\n", slot,
            static_cast<unsigned>(entries.size()), static_cast<unsigned>(count));
    const uint32_t s = static_cast<uint32_t>(slot);
    // Each slot owns a block of kWhoListPerSlot serials; entries past the new count may be left
    // from an earlier list, which is why whoListCount must be stored with them.
    for (size_t i = 0; i < count; ++i) whomenudata[s * kWhoListPerSlot + static_cast<uint32_t>(i)] = entries[i].serial;
    whoListCount[s] = static_cast<int32_t>(count);
    // A pick from an earlier list must not name whoever stands at its place now.
    whoSelection[s] = -1;
    SendStreamedGump(slot, 1, type, lines, texts, "who list");
}

}  // namespace

void SendPlayerListGump(int32_t slot, int32_t type, const std::string& letter, int32_t account) {
    // A letter takes precedence over an account, and account -1 means no filter. Names are
    // upper-cased before the comparison but the letter is not, so it has to be passed in upper
    // case.
    const bool byLetter = !letter.empty();
    const char first = byLetter ? letter[0] : 0;
    const bool byAccount = !byLetter && account != -1;
    auto passes = [&](const cCharacter* c) {
        if (byLetter) {
            const unsigned char n = static_cast<unsigned char>(c->name[0]);
            const char shown = islower(n) ? static_cast<char>(toupper(n)) : static_cast<char>(n);
            return shown == first;
        }
        if (byAccount) return c->account == account;
        return true;
    };
    std::vector<WhoEntry> entries;
    int32_t online = 0;
    // Online players come first, from the connected slots; the second loop skips whoever is
    // online, so nobody is listed by both loops.
    for (int32_t s = 0; s < now && s < static_cast<int32_t>(kSlotCount); ++s) {
        const cCharacter* c = SlotCharacter(s);
        if (c == nullptr || !c->IsOnline() || !passes(c)) continue;
        ++online;
        entries.push_back({c->serial, Line("Player %s [online,%i]", c->name, c->account)});
    }
    for (cAllCharsIterator it; it.GetChar() != nullptr; it.Next()) {
        const cCharacter* c = it.GetChar();
        if (c->account == -1 || c->IsOnline() || !passes(c)) continue;
        entries.push_back({c->serial, Line("Player: %s [offline,%i]", c->name, c->account)});
    }
    const std::string title = byLetter ? Line("%i Users currently online starting with %c", online, first)
                                       : Line("Users currently online: %i", online);
    SendWhoGump(slot, type, title, entries);
}

void SendOnlineListGump(int32_t slot, int32_t type) {
    std::vector<WhoEntry> entries;
    int32_t online = 0;
    for (int32_t s = 0; s < now && s < static_cast<int32_t>(kSlotCount); ++s) {
        const cCharacter* c = SlotCharacter(s);
        if (c == nullptr || !c->IsOnline()) continue;
        ++online;
        // Characters with account -1 are counted but not listed, so the title can show a higher
        // number than there are rows.
        if (c->account != -1) entries.push_back({c->serial, Line("Player %s [online]", c->name)});
    }
    SendWhoGump(slot, type, Line("Users currently online: %i", online), entries);
}

int32_t WhoListSerial(int32_t slot, int32_t entry) {
    // Entries count from 0. A bad slot, a negative entry or one past the stored count gives 0, so
    // callers must treat 0 as no player.
    if (!ValidSlot(slot) || entry < 0) return 0;
    const uint32_t s = static_cast<uint32_t>(slot);
    if (entry >= whoListCount[s] || entry >= static_cast<int32_t>(kWhoListPerSlot)) return 0;
    return whomenudata[s * kWhoListPerSlot + static_cast<uint32_t>(entry)];
}
