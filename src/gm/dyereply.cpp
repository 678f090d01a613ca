// The client's answer to a dye window: recolours the item or (for staff)
// the character the window was opened for, and nothing else.
#include <cstdint>

#include "core/globalstate.h"
#include "gm/commands.h"
#include "net/dispatch.h"
#include "net/drawing.h"
#include "net/soundpackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kNoDyeWindow = -1;

uint16_t ItemHue(int16_t hue, bool anyHue, uint16_t current) {
    int32_t h = hue;
    if (!anyHue && (h < 2 || h > 1001)) h = 1001;
    const uint16_t u = static_cast<uint16_t>(h);
    // Without either special bit the hue is a plain colour; 0x4631 too.
    if ((u & 0x4000) == 0 && (u & 0x8000) == 0) return u;
    if (u == 0x4631) return u;
    return current;
}

}  // namespace

void cCommands::DyeReply(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const uint8_t* p = buffer[s].Data();
    const int32_t serial = static_cast<int32_t>(static_cast<uint32_t>(p[1]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                                                static_cast<uint32_t>(p[3]) << 8 | p[4]);
    // Only the object this connection's window was opened for, and once:
    // any client could recolour any object otherwise.
    if (dyeSerial[s] == kNoDyeWindow || serial != dyeSerial[s]) {
        DropPacket(slot, 0x95, "no dye window was sent for this object");
        return;
    }
    const bool anyHue = dyeall[s] == 1;
    dyeSerial[s] = kNoDyeWindow;
    dyeall[s] = 0;
    const uint8_t high = p[7];
    const uint8_t low = p[8];
    const int16_t hue = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));

    if (cWorldItem* item = FindItemBySerial(serial)) {
        item->SetColor(ItemHue(hue, anyHue, item->GetColor()));
        item->Refresh();
    } else if (cCharacter* target = FindCharBySerial(serial)) {
        cCharacter* dyer = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
        if (dyer == nullptr || !dyer->HasGMRights()) return;
        const uint16_t body = target->GetBody();
        uint16_t skin = static_cast<uint16_t>(high << 8 | low);
        if (high < 0x80 && body >= 400 && body <= 403) skin = static_cast<uint16_t>(skin + 0x8000);
        if ((high & 0x40) != 0 && body >= 400 && body <= 993) skin = 0xF000;
        if (skin != 0x8000) {
            target->skin = skin;
            target->trueSkin = skin;
            DrawGamePlayer(target);
        }
    } else {
        return;
    }
    SoundEffectAtSocketChar(slot, 0x02, 0x3E);
}
