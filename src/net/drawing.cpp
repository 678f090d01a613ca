/*
 * Turns a character's state into the 0x20, 0x78 and 0x77 packets that show it on a client.
 * DrawChar decides per viewer whether the character is drawn, skipped or deleted, and SendDrawChar
 * then builds the 0x78 in a buffer and a layer table shared by all draws. Characters that enter
 * the world are queued in charManager; DrawChar notes who has seen a queued one, and DrawNewChars
 * later draws it for the remaining clients in range. TeleportRedraw combines these pieces in a
 * fixed order after a move. InstallDrawingHooks makes the functions reachable from the world code.
 */
#include "net/drawing.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/itempackets.h"
#include "net/lightpackets.h"
#include "net/neighbours.h"
#include "net/packetbuilder.h"
#include "net/statuspackets.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

// Bounds one walk over worn items, so that the loop ends even if the container iteration does not.
constexpr int32_t kWornItemLimit = 66666;
constexpr int32_t kAreaLimit = 66666;
// Id 1, length 2, serial 4, body 2, x 2, y 2, z 1, direction 1, skin 2, flags 1 and notoriety 1
// make 19 bytes.
constexpr uint32_t kDrawHeaderSize = 19;
// The largest entry: serial 4, graphic 2, layer 1 and colour 2. An uncoloured item leaves the
// colour out and takes 7.
constexpr uint32_t kDrawItemMax = 9;
constexpr uint32_t kListEnd = 4;
// Room for one 0x78; worn items past it are left out rather than making a
// packet the builder cannot take.
constexpr uint32_t kDrawBufferSize = 32000;
constexpr uint8_t kGamePlayerSize = 19;
constexpr uint8_t kUpdateCharSize = 17;

// Normal swaps the mount graphic for 3D clients; the other two modes send it as it is.
// Hallucination also replaces the items' own colours.
enum class WornItems { Normal, NoMountChange, Hallucination };

// Shared by all 0x78 packets and holding leftovers of the previous one, so each byte that is sent
// must be written anew.
uint8_t drawBuffer[kDrawBufferSize];

// Records a viewer only while the drawn character is still queued as new; for any other character
// there is no entry and nothing is kept.
void NoteDrawn(const cCharacter& drawn, const cCharacter& viewer) {
    if (charManager == nullptr || charManager->newChars.empty()) return;
    const auto found = charManager->newChars.find(drawn.serial);
    if (found != charManager->newChars.end()) found->second.push_back(viewer.serial);
}

bool AlreadyDrawn(const std::vector<int32_t>& viewers, const cCharacter& viewer) {
    for (int32_t serial : viewers)
        if (serial == viewer.serial) return true;
    return false;
}

// Every client in range of it that has not been drawn it: as it walked into
// their view, with its display height.
void DrawToNewViewers(const cCharacter& character, const std::vector<int32_t>& drawnTo) {
    // The character may have been deleted between being queued and being drawn.
    if (character.freeFlag != 0) return;
    cClientsInRange near(character);
    for (cCharacter* viewer = near.First(); viewer != nullptr; viewer = near.Next())
        if (!AlreadyDrawn(drawnTo, *viewer)) DrawChar(near.GetSlot(), &character, true);
}

// Writes the high byte first and drops anything above 16 bits: 0x1234 becomes 0x12, 0x34.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

bool KnownSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }
bool Is3D(int32_t slot) { return clietndimension[static_cast<uint32_t>(slot)] == 3; }

// Indexes currchar without a check, so callers test the slot with KnownSlot first. A null result
// is logged here, and the callers then send nothing.
const cCharacter* SlotCharacter(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* c = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (c == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return c;
}

bool IsPlayer(const cCharacter& c) { return c.npc == 0; }
bool IsStabled(const cCharacter& c) { return c.stableMaster > 0; }
bool IsDecoy(const cCharacter& c) { return c.doppelganger < 0; }

// ---- Packets ----

void SendGamePlayer(int32_t slot, const cCharacter& c, int8_t z, uint16_t skin, uint8_t flags) {
    if (c.freeFlag != 0) return;  // nothing is drawn for a deleted character
    // The initialiser zeroes the rest, so bytes 7, 15 and 16, which are not set below, go out as
    // 0.
    uint8_t p[kGamePlayerSize] = {0x20};
    WriteU32BE(static_cast<uint32_t>(c.serial), p + 1);
    Put16(p + 5, c.GetBody());
    Put16(p + 8, skin);
    p[10] = flags;
    Put16(p + 11, c.pos.x);
    Put16(p + 13, c.pos.y);
    p[17] = static_cast<uint8_t>(c.dir | 0x80);
    p[18] = static_cast<uint8_t>(z);
    SendPacketImage(slot, p, sizeof p);
    // Reset here so that each sender of a 0x20 also restarts the slot's walk sequence.
    walksequence[static_cast<uint32_t>(slot)] = -1;
}

uint8_t OwnFlags(const cCharacter& c) {
    uint8_t flags = 0;
    if (c.poisoned != 0) flags |= kDrawFlagPoisoned;
    if (c.hidden > 0) flags |= kDrawFlagHidden;
    return flags;
}

// The remainder is 0 to 1000, and 0 and 1 are turned into 1001, so the result lies in 2 to 1001. A
// sum of 1003 gives 2; a sum of 1001 gives 0 and so 1001.
uint16_t RandomColour(int32_t range, int32_t spread) {
    const int32_t colour = (RandomInt(0, range) + RandomInt(0, spread)) % 1001;
    return static_cast<uint16_t>(colour < 2 ? 1001 : colour);
}

// Builds and sends one 0x78; worn items are the first of each layer.
void SendDrawChar(int32_t slot, const cCharacter& c, int8_t z, uint16_t skin, uint8_t flags, uint8_t notoriety,
                  WornItems mode, uint16_t givenColour = 0) {
    // DrawChar does not test for a deleted character itself and relies on this check.
    if (c.freeFlag != 0) return;
    uint8_t* p = drawBuffer;
    p[0] = 0x78;
    WriteU32BE(static_cast<uint32_t>(c.serial), p + 3);
    Put16(p + 7, c.GetBody());
    Put16(p + 9, c.pos.x);
    Put16(p + 11, c.pos.y);
    p[13] = static_cast<uint8_t>(z);
    p[14] = c.dir;
    Put16(p + 15, skin);
    p[17] = flags;
    p[18] = notoriety;
    uint32_t n = kDrawHeaderSize;

    // The table marks the layers already written in this packet. Marks left from an earlier use
    // would make items vanish from the drawing.
    memset(layers.Data(), 0, sizeof(int32_t) * layers.Bound());
    const bool mountFor3D = mode == WornItems::Normal && Is3D(slot);
    int32_t cursor = 0;
    for (int32_t k = 0; k < kWornItemLimit; ++k) {
        const cWorldItem* worn = NextItemInContainer(c.serial, cursor);
        // Reserves a full coloured entry plus the list end before writing. At n = 31987 the sum is
        // exactly 32000 and the item still fits; at 31988 the list is closed instead.
        if (worn == nullptr || n + kDrawItemMax + kListEnd > kDrawBufferSize) break;
        if (layers[worn->layer] != 0) continue;
        uint16_t graphic = worn->GetId();
        if (mountFor3D && graphic == kMountGraphic && worn->layer == kMountLayer) graphic = kMountGraphic3D;
        uint16_t colour = worn->GetColor();
        // A draw below 2 gives the item a random colour of its own; otherwise it takes the colour
        // handed in by the caller.
        if (mode == WornItems::Hallucination) colour = RandomInt(0, 8) < 2 ? RandomColour(1000, 7) : givenColour;
        WriteU32BE(static_cast<uint32_t>(worn->serial), p + n);
        // A hallucination colours every item, even with a given colour of 0.
        const bool coloured = colour != 0 || mode == WornItems::Hallucination;
        // Bit 0x8000 tells the client that a colour follows the layer byte: 0x1F03 is sent as
        // 0x9F03. It must agree with the branch below, or the client misreads all later entries.
        Put16(p + n + 4, coloured ? graphic | 0x8000u : graphic);
        p[n + 6] = worn->layer;
        n += 7;
        if (coloured) {
            Put16(p + n, colour);
            n += 2;
        }
        layers[worn->layer] = 1;
    }
    // A serial of 0 ends the item list.
    memset(p + n, 0, kListEnd);
    n += kListEnd;
    // The length is the whole packet, but the data starts at byte 3, as the id and the two length
    // bytes come from the builder. The buffer size keeps n within 16 bits.
    packetBuilder.StartPacketConstruction(0x78, static_cast<uint16_t>(n));
    packetBuilder.AddPacketData(p + 3, static_cast<uint16_t>(n - 3));
    packetBuilder.finishpacket(slot);
}

void DrawCharHook(int32_t slot, const cCharacter* character, int32_t flag) { DrawChar(slot, character, flag != 0); }
void DrawGamePlayerHook(const cCharacter* character) { DrawGamePlayer(const_cast<cCharacter*>(character)); }
void TeleportRedrawHook(cCharacter* character, const cCoord& previous, int32_t flag) {
    TeleportRedraw(character, previous, flag != 0);
}

}  // namespace

// A guild relation of 1 or 2 overrides the character's own notoriety: one with notoriety 1 is sent
// as 6, but as 2 to a viewer in relation 1. Without a viewer or a relation hook, only the own
// notoriety counts.
uint8_t NotorietyColour(const cCharacter* viewer, const cCharacter* drawn) {
    if (drawn == nullptr) return kNeutralNotoriety;
    const int32_t relation = viewer != nullptr && packetNeighbours.guildRelation != nullptr
                                 ? packetNeighbours.guildRelation(viewer, drawn)
                                 : 0;
    if (relation == 1) return 2;
    if (relation == 2) return 5;
    switch (drawn->notoriety) {
    case 1: return 6;
    case 4: return 1;
    case 8: return 2;
    case 16: return 5;
    default: return kNeutralNotoriety;
    }
}

// Does not test distance, so callers pick the viewers in range. View depth opens up one group
// after another: 1 shows hidden characters, 2 logged-out players, 3 decoys.
void DrawChar(int32_t slot, const cCharacter* character, bool useDispZ) {
    if (character == nullptr || !KnownSlot(slot)) return;
    const cCharacter* viewer = SlotCharacter(slot);
    if (viewer == nullptr) return;
    if (IsStabled(*character)) return;
    const uint16_t depth = viewer->GetViewDepth();
    const bool self = viewer->serial == character->serial;
    // Sends nothing at all, unlike the next case, which also removes the character from the
    // client.
    if (character->hidden > 0 && !self && depth < 1) return;
    const bool loggedOut = IsPlayer(*character) && character->IsOnline() == 0;
    if ((loggedOut && depth < 2) || (IsDecoy(*character) && depth < 3)) {
        SendDeleteChar(slot, character, true);
        return;
    }
    uint8_t flags = 0;
    // A logged-out player that is drawn at all looks hidden to the viewer.
    if (character->hidden > 0 || loggedOut) flags |= kDrawFlagHidden;
    if (character->poisoned != 0) flags |= kDrawFlagPoisoned;
    const int8_t z = useDispZ ? character->dispZ : character->pos.z;
    SendDrawChar(slot, *character, z, character->skin, flags, NotorietyColour(viewer, character), WornItems::Normal);
    // Noted after sending, so that the pass over new characters does not draw it to this viewer a
    // second time.
    NoteDrawn(*character, *viewer);
}

void DrawGamePlayer(cCharacter* character) {
    if (character == nullptr || character->freeFlag != 0) return;
    // Must come before the draws below, because NotorietyColour reads the notoriety for each
    // viewer's 0x78.
    if (packetNeighbours.updateNotoriety != nullptr) packetNeighbours.updateNotoriety(character);
    const int32_t own = character->GetSocket();
    if (own != -1) SendGamePlayer(own, *character, character->pos.z, character->skin, OwnFlags(*character));
    cClientsInRange near(*character);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next()) DrawChar(near.GetSlot(), character, false);
}

// Skips the viewer checks of DrawChar and does not note the viewer, so a character still queued as
// new is drawn again by the later pass.
void DrawCharWithHiddenFlag(int32_t slot, const cCharacter* character) {
    if (!KnownSlot(slot) || character == nullptr || IsStabled(*character)) return;
    uint8_t flags = kDrawFlagHidden;
    SendDrawChar(slot, *character, character->pos.z, character->skin, flags, kNeutralNotoriety,
                 WornItems::NoMountChange);
}

// Expects the character to stand at its new position already, with the old one in previous.
// Deleting comes before drawing: a viewer who sees both places gets the delete first and then the
// new drawing, while the reverse order would leave the character missing.
void TeleportRedraw(cCharacter* character, const cCoord& previous, bool showAll) {
    if (character == nullptr || character->freeFlag != 0) return;
    const int32_t own = character->GetSocket();
    // 1. Its own client first: itself, its status and a new walk sequence.
    if (own != -1) {
        SendGamePlayer(own, *character, character->dispZ, character->skin, OwnFlags(*character));
        // Brought up to date before the status window goes out.
        laterEntries.calcCharWeight(character);
        StatusWindow(own, character, 1);
        walksequence[static_cast<uint32_t>(own)] = -1;
    }
    // 2. Whoever saw it at the previous place forgets it; its own client keeps it.
    {
        cAllClients all;
        for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
            if (all.GetSlot() != own && PosInVisualRange(viewer->pos, previous))
                SendDeleteChar(all.GetSlot(), character, false);
    }
    // 3. Whoever sees it now draws it.
    {
        cClientsInRange near(*character);
        for (cCharacter* viewer = near.First(); viewer != nullptr; viewer = near.Next())
            DrawChar(near.GetSlot(), character, true);
    }
    if (own != -1) {
        // 4. Its own client gets the characters around it, on its own plane.
        const bool staff = character->HasGMRights();
        cAreaCharIterator chars(character->pos);
        int32_t k = 0;
        for (cCharacter* c = chars.Next(); c != nullptr && k < kAreaLimit; c = chars.Next(), ++k) {
            if (c->pos.plane != character->pos.plane) continue;
            // For npcs the area walk alone decides. Players must also be in visual range, and
            // online unless staff or showAll lets them through. DrawChar still applies its view
            // depth, so showAll by itself does not reveal a logged-out player.
            if (!IsPlayer(*c)) {
                DrawChar(own, c, true);
            } else if (c != character && (staff || showAll || c->IsOnline() != 0) &&
                       CharsInVisualRange(character, c)) {
                DrawChar(own, c, true);
            }
        }
        // 5. And the items around it.
        cAreaItemIterator items(character->pos);
        k = 0;
        for (cWorldItem* item = items.Next(); item != nullptr && k < kAreaLimit; item = items.Next(), ++k)
            if (ItemVisibleToSocket(own, item)) SendItem(own, item);
    }
    // 6. Its light.
    if (own != -1 && (perm[static_cast<uint32_t>(own)] != 0 || showAll)) SendLightLevel(own);
    // 7. Its region.
    CheckRegionChange(character);
}

// Unlike DrawChar, this goes by staff rights instead of view depth. The two colour bytes form one
// value, so 0x04 and 0x21 give 0x0421 for the worn items.
void SendHallucinationChar(int32_t slot, const cCharacter* character, uint8_t colourHigh, uint8_t colourLow) {
    if (character == nullptr || character->freeFlag != 0 || !KnownSlot(slot)) return;
    const cCharacter* viewer = SlotCharacter(slot);
    if (viewer == nullptr) return;
    const bool staff = viewer->HasGMRights();
    const bool self = viewer->serial == character->serial;
    const bool offline = IsPlayer(*character) && character->IsOnline() == 0;
    if (offline && !staff) {
        SendDeleteChar(slot, character, true);
        return;
    }
    // Hidden characters are shown only to staff and to themselves.
    const bool shown = staff || ((character->hidden == 0 || self) && !offline);
    if (!shown) return;
    // Removes the earlier look, so the character is built up afresh from the packets below.
    SendDeleteChar(slot, character, true);
    if (self) SendGamePlayer(slot, *character, character->pos.z, 0, 0);

    uint8_t notoriety = kNeutralNotoriety;
    if (RandomInt(0, 2) == 0) notoriety = static_cast<uint8_t>(RandomInt(0, 5));
    const uint16_t skin = RandomColour(1001, 8);
    SendDrawChar(slot, *character, character->pos.z, skin, 0, notoriety, WornItems::Hallucination,
                 static_cast<uint16_t>(colourHigh << 8 | colourLow));

    // Bytes 13 to 15 stay zero, so this packet carries neither skin colour nor flags.
    uint8_t p[kUpdateCharSize] = {0x77};
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 1);
    Put16(p + 5, character->GetBody());
    Put16(p + 7, character->pos.x);
    Put16(p + 9, character->pos.y);
    p[11] = static_cast<uint8_t>(character->pos.z);
    p[12] = static_cast<uint8_t>(character->dir | 0x80);
    p[16] = kNeutralNotoriety;
    SendPacketImage(slot, p, sizeof p);
}

// The map holds the viewers already served, the vector the order of arrival. Queueing a character
// twice keeps its recorded viewers and adds no second order entry.
void QueueNewCharDraw(const cCharacter* character) {
    if (character == nullptr || character->serial < 0 || charManager == nullptr) return;
    if (charManager->newChars.try_emplace(character->serial).second)
        charManager->newCharOrder.push_back(character->serial);
}

// Draws one character at once instead of waiting for the pass. Its serial stays in newCharOrder,
// where DrawNewChars finds no map entry and skips it. A character that was never queued is drawn
// to all clients in range.
void DrawNewChar(const cCharacter* character) {
    if (character == nullptr || charManager == nullptr) return;
    std::vector<int32_t> drawnTo;
    const auto found = charManager->newChars.find(character->serial);
    if (found != charManager->newChars.end()) {
        drawnTo = std::move(found->second);
        charManager->newChars.erase(found);
    }
    DrawToNewViewers(*character, drawnTo);
}

void DrawNewChars() {
    if (charManager == nullptr || charManager->newCharOrder.empty()) return;
    // Taken out first: what a draw sets off may bring another one in.
    std::unordered_map<int32_t, std::vector<int32_t>> due;
    std::vector<int32_t> order;
    due.swap(charManager->newChars);
    order.swap(charManager->newCharOrder);
    // A serial can occur twice here, if DrawNewChar took its entry and it was queued again; the
    // first occurrence draws it and the second finds nothing.
    for (int32_t serial : order) {
        const auto found = due.find(serial);
        // Drawn already by DrawNewChar.
        if (found == due.end()) continue;
        // Moved out before the erase, which destroys the entry.
        const std::vector<int32_t> drawnTo = std::move(found->second);
        due.erase(found);
        // Gone again before the pass ended: nothing to draw.
        const cCharacter* character = FindCharBySerial(serial);
        if (character != nullptr) DrawToNewViewers(*character, drawnTo);
    }
}

// Until this has run, NotorietyColour finds no relation hook from here.
void InstallDrawingHooks() {
    worldHooks.charEntersWorld = QueueNewCharDraw;
    worldHooks.drawChar = DrawCharHook;
    worldHooks.drawGamePlayer = DrawGamePlayerHook;
    worldHooks.teleportRedraw = TeleportRedrawHook;
    laterEntries.drawGamePlayer = DrawGamePlayer;
    laterEntries.drawCharWithHiddenFlag = DrawCharWithHiddenFlag;
    // Looks up guildManager on each call, so the hook may be installed before the manager exists;
    // until then the relation is 0.
    packetNeighbours.guildRelation = [](const cCharacter* viewer, const cCharacter* other) -> int32_t {
        return guildManager != nullptr ? guildManager->GuildRelation(viewer, other) : 0;
    };
}
