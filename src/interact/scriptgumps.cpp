/*
 * Reads gumps from the operators' script and sends them, and also sends the packet that opens a
 * container. SendScriptGump loads the layout section and then the text section, takes the gump
 * type out of the layout, fills in the house decay line and hands both lists to SendStreamedGump.
 * Both sections must be read before anything is sent.
 */
#include "interact/scriptgumps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "interact/cGumps.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kMaxLines = 66666;
constexpr const char* kDecayLine = "Decay Status :";

// A prefix test in lower case with the blank included; a line shorter than five characters simply
// fails it.
bool IsTypeLine(const std::string& line) { return line.compare(0, 5, "type ") == 0; }

// The lines of a numbered gumps.scp section up to its "}", or false when
// the section is missing. The script is closed again.
bool ReadSection(const char* name, int32_t number, std::vector<std::string>* lines) {
    cScript* script = OpenNumberedSection(SLOT_GUMPS, name, number);
    if (script == nullptr) return false;
    // Reading stops at a line starting with "}", at "EOF", or at the limit, so a section left open
    // cannot hold the loop.
    for (int32_t n = 0; n < kMaxLines; ++n) {
        script->ReadLine();
        if (scriptLine[0] == '}' || strcmp(scriptLine, "EOF") == 0) break;
        lines->emplace_back(scriptLine);
    }
    script->Close();
    return true;
}

}  // namespace

int64_t HouseDecayPercent(const cWorldItem* item) {
    if (item == nullptr || srvParms.HOUSEDECAY_SECS == 0) return -1;
    const cWorldItem* house = FindItemBySerial(static_cast<int32_t>(item->GetMore()));
    if (house == nullptr) return -1;
    // Unsigned as the decay counts it; 64 bits so that a long-unused house
    // does not wrap to a small number.
    const uint64_t unused = static_cast<uint32_t>(house->timeUnused);
    // With 50000000 seconds unused and a setting of 100000000, the product is 5000000000, beyond
    // 32 bits, and the result is 50.
    return static_cast<int64_t>(unused * 100u / static_cast<uint32_t>(srvParms.HOUSEDECAY_SECS));
}

void SendScriptGump(int32_t slot, int32_t number, cWorldItem* item) {
    // The slot indexes currchar in the next step, so its range is tested first.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    if (charManager == nullptr || charManager->GetChar(index) == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    std::vector<std::string> layout;
    std::vector<std::string> texts;
    if (!ReadSection("GUMPMENU", number, &layout)) return;
    if (!ReadSection("GUMPTEXT", number, &texts)) return;

    int32_t type = kScriptGumpType;
    const bool typed = !layout.empty() && IsTypeLine(layout.front());
    // The type is kept to one byte: "type 300" gives 44. Only a type line in first place counts,
    // though the loop below drops such lines wherever they stand.
    if (typed) type = ParseDecimalText(layout.front().c_str() + 5) & 0xFF;
    std::vector<std::string> lines;
    lines.reserve(layout.size());
    for (const std::string& line : layout)
        if (!IsTypeLine(line)) lines.push_back(line);
    // The decay line is filled in only for a layout that names its type, and only where the whole
    // text equals kDecayLine.
    if (typed) {
        for (std::string& text : texts) {
            if (text != kDecayLine) continue;
            char decay[64];
            snprintf(decay, sizeof decay, "%s %lld %%", kDecayLine, static_cast<long long>(HouseDecayPercent(item)));
            text = decay;
        }
    }
    char name[32];
    snprintf(name, sizeof name, "GUMPMENU %i", number);
    SendStreamedGump(slot, 1, type, lines, texts, name);
}

void SendContainerGump(int32_t slot, int32_t serial, uint8_t high, uint8_t low) {
    uint8_t body[6];
    WriteU32BE(static_cast<uint32_t>(serial), body);
    body[4] = high;
    body[5] = low;
    // Seven bytes in all: the packet number and the six of the body, with the serial's high byte
    // first.
    packetBuilder.StartPacketConstruction(0x24, 7);
    if (!packetBuilder.open) return;
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}
