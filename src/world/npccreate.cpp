// NPCs made from the "NPC <n>" sections of npc.scp: the tags applied in file
// order, the placement, the wander area; and the lists they draw from.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "gm/makeshop.h"
#include "map/heights.h"
#include "map/mapS.h"
#include "map/regions.h"
#include "map/tiledata.h"
#include "skills/skilllevel.h"
#include "society/triggerpoint.h"
#include "world/chars.h"
#include "world/colors.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/npctags.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int kSectionLines = 66666;
constexpr uint8_t kTargetReplyId = 0x6C;
constexpr int kSpotTries = 50;
constexpr int kDefaultSpawnRadius = 10;

// Where the position comes from. AddNPC settles it once at the start, and the placement, the
// wander box and the escort step all depend on it.
enum class ePlace { Coords, Target, Spawner };

// Gives null when the npc script slot is empty; callers treat null as a missing section.
cScript* OpenNpcSection(const char* kind, int32_t number) {
    char name[64];
    snprintf(name, sizeof name, "%s %i", kind, number);
    cScript* base = scriptSlots[SLOT_NPC];
    return base != nullptr ? base->FindSectionOrCustom(name, SLOT_CUSTOM_NPC) : nullptr;
}

// The point of the slot's last target reply; false unless it lies on map 0.
bool TargetPoint(int32_t socket, int32_t& x, int32_t& y, int8_t& z) {
    if (socket < 0 || static_cast<uint32_t>(socket) >= kSlotCount) return false;
    const PacketRow& row = buffer[static_cast<uint32_t>(socket)];
    // The slot's buffer holds a target reply only if it starts with this id; otherwise the bytes
    // read below would not be a position.
    if (row[0] != kTargetReplyId) return false;
    // High byte first: 0x05 and 0xDC make 5 * 256 + 220 = 1500.
    x = row[11] << 8 | row[12];
    y = row[13] << 8 | row[14];
    const cMap* map = mapList != nullptr ? mapList->At(mapList->Find(0)) : nullptr;
    // BLOCKX and BLOCKY count blocks of 8 tiles, so 100 blocks allow coordinates 0 to 799.
    if (map == nullptr || x >= 8 * map->BLOCKX || y >= 8 * map->BLOCKY) return false;
    const uint16_t tile = static_cast<uint16_t>(row[17] << 8 | row[18]);
    // The z byte is signed, so 0xFB is -5. The tile's height is added to put the NPC on top of it,
    // and that sum can leave the int8_t range, hence ClampHeight.
    z = ClampHeight(static_cast<int8_t>(row[16]) + TileHeight(tile));
    return true;
}

bool WetOrBlocked(uint32_t flags) { return (flags & (kTileImpassable | kTileWet)) != 0; }

// No static and no land tile at the spot is impassable or water.
bool DrySpot(int32_t x, int32_t y, uint8_t plane) {
    if (mapList == nullptr) return true;
    const cCoord at(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, plane);
    mapList->StaticsBegin(at);
    uint16_t id = 0;
    int8_t sz = 0;
    // A static at any height rules the spot out; sz is fetched but not compared.
    for (int n = 0; n < kHeightLoopLimit && mapList->StaticsNext(id, sz); ++n)
        if (WetOrBlocked(SeekTile(id).flags)) return false;
    uint16_t land = 0;
    int8_t lz = 0;
    if (mapList->LandCell(at, land, lz) == 1 && WetOrBlocked(SeekLand(land).flags)) return false;
    return true;
}

// A spot near a spawner that scatters its NPCs; the spawner's own spot when
// none of the tries finds one.
void SpotNearSpawner(cWorldItem* spawner, int32_t& x, int32_t& y) {
    // The default is written to the spawner itself and stays there. The wander box in AddNPC,
    // which needs both radii to be other than 0, then finds 10 as well.
    if (spawner->more3 == 0) spawner->more3 = kDefaultSpawnRadius;
    if (spawner->more4 == 0) spawner->more4 = kDefaultSpawnRadius;
    const int32_t rx = spawner->more3, ry = spawner->more4;
    for (int n = 0; n < kSpotTries; ++n) {
        const int32_t sx = spawner->pos.x + RandomInt(-rx, rx);
        const int32_t sy = spawner->pos.y + RandomInt(-ry, ry);
        // A spawner at x 5 with radius 10 can draw a negative x. Such a draw is dropped but still
        // uses up one of the tries.
        if (sx < 1 || sy < 1) continue;
        if (!CanWalkAt(static_cast<int16_t>(sx), static_cast<int16_t>(sy), spawner->pos.z)) continue;
        if (!DrySpot(sx, sy, spawner->pos.plane)) continue;
        x = sx;
        y = sy;
        return;
    }
    ConsolePrintf(console, "Problem area spawner found at [%i,%i,%i]. NPC placed at default location.\n",
                  spawner->pos.x, spawner->pos.y, spawner->pos.z);
    x = spawner->pos.x;
    y = spawner->pos.y;
}

// Takes back a creation that failed half way: the items its tags made, then
// the NPC (unless a reader already deleted it).
void Discard(cCharacter* ch, cNpcScriptContext& ctx) {
    // Items are remembered by serial and looked up again here, so one that is already gone is
    // passed over.
    for (int32_t i = 0; i < ctx.madeCount; ++i)
        if (cWorldItem* item = FindItemBySerial(ctx.made[i])) itemManager->DeleteItem(item);
    if (ch != nullptr && ch->freeFlag == 0) charManager->DeleteChar(ch);
}

// The script is closed while the item is made and reopened at the saved place, so reading goes on
// with the line after the tag. The item may be null, and giving it a container is left to the
// caller.
cWorldItem* MakeLooseItem(cScript* script, int32_t number) {
    const long at = script->TellAndClose();
    cWorldItem* item = itemManager->CreateScriptItemLoose(number);
    script->ReopenAt(at);
    strcpy(scriptToken, "DUMMY");
    return item;
}

int32_t ColourFromList(cScript* script, const char* list) {
    // ReadNpcTag passes the shared scriptValue buffer itself, which reading another section could
    // overwrite, so the name is copied before the script is closed.
    const std::string name = list;
    const long at = script->TellAndClose();
    const int32_t colour = RandomColor(name.c_str());
    script->ReopenAt(at);
    strcpy(scriptToken, "DUMMY");
    return colour;
}

// Goods for one of the vendor containers; the shop tags and shop lists put
// them the same way.
void StockItem(cWorldItem* item, cWorldItem* pack, bool halfValue) {
    RandomNpcPackSpot(item);
    item->SetContSerial(pack->serial);
    // Only goods for layer 28 are halved: a value of 100 becomes 50.
    if (halfValue) item->value /= 2;
    // A name2 of "#" leaves the item's name as it is; any other text replaces it.
    if (strcmp(item->name2, "#") != 0) CopyBounded(item->name, sizeof item->name, item->name2);
}

int32_t ReadRange(const char* value) { return RandomFromRange(value); }

// Limits the value instead of letting the cast wrap: 40000 becomes 32767, not -25536.
int16_t Stat(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

int32_t PickFromNpcList(int32_t list) {
    cScript* script = OpenNpcSection("NPCLIST", list);
    if (script == nullptr) return -1;
    return script->RandomListEntry();
}

// Applies the one tag held in scriptToken and scriptValue. kNpcTagNotMine lets AddNPC try the next
// reader, and kNpcTagDeleted says that the NPC is already deleted and the creation must stop.
// Branches that run other script code first save the place with TellAndClose and go back to it
// with ReopenAt; a new branch of that kind has to do the same.
int cCharStuff::ReadNpcTag(cCharacter* ch, cScript* script, int32_t npcNumber, cNpcScriptContext& ctx) {
    if (ch == nullptr) return kNpcTagNotMine;
    // Both point into shared buffers that other script reading can overwrite. The list branches
    // therefore copy v before they close the script.
    const char* t = scriptToken;
    const char* v = scriptValue;
    auto is = [t](const char* key) { return strcmp(t, key) == 0; };

    if (is("DAMAGE") || is("ATT")) {
        // GetWord leaves its result in the shared scriptWord, so the low number has to be read
        // before the second word is fetched. A high value of 0 falls back to the low one: "5 0"
        // gives 5 to 5.
        GetWord(v, 0);
        const int32_t low = ReadItemNumber(scriptWord);
        GetWord(v, 1);
        const int32_t high = ReadItemNumber(scriptWord);
        ch->loDamage = low;
        ch->hiDamage = high != 0 ? high : low;
    } else if (is("NAMELIST")) {
        const std::string list = v;
        const long at = script->TellAndClose();
        SetRandomName(ch, list.c_str());
        script->ReopenAt(at);
        strcpy(scriptToken, "DUMMY");
    } else if (is("SURNAME")) {
        // Joined in a buffer of its own because ch->name is also a source, then cut to
        // kCharNameSize - 1 characters.
        char joined[kCharNameSize + 600];
        snprintf(joined, sizeof joined, "%s %s", ch->name, v);
        joined[kCharNameSize - 1] = '\0';
        CopyBounded(ch->name, sizeof ch->name, joined);
    } else if (is("SURNAMELIST")) {
        const std::string list = v;
        const long at = script->TellAndClose();
        AppendRandomSurname(ch, list.c_str());
        script->ReopenAt(at);
        strcpy(scriptToken, "DUMMY");
    } else if (is("ID")) {
        const int32_t body = ReadScriptHex(v);
        ch->SetBody(static_cast<uint16_t>(body));
        // An invalid body is shown as 0x0001, while trueBody below still keeps the number from the
        // script.
        if (ch->IsInvalidBody()) ch->SetBody(0x0001);
        ch->trueBody = static_cast<uint16_t>(body);
    } else if (is("SKIN")) {
        ch->skin = ch->trueSkin = static_cast<uint16_t>(ReadScriptHex(v));
    } else if (is("SKINLIST")) {
        ch->skin = ch->trueSkin = static_cast<uint16_t>(ColourFromList(script, v));
    } else if (is("DIRECTION")) {
        static const char* const kDirs[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        // The place in the table is the stored direction: N is 0, E is 2, W is 6. Other text
        // leaves dir unchanged.
        for (uint8_t d = 0; d < 8; ++d)
            if (strcmp(v, kDirs[d]) == 0) ch->dir = d;
    } else if (is("STR") || is("STRENGTH")) {
        ch->SetBaseStrength(Stat(ReadRange(v)));
        // The refill follows the setting of the stat so that it works from the new value;
        // dexterity and intelligence keep the same order.
        ch->SetFullHp();
    } else if (is("DEX") || is("DEXTERITY")) {
        ch->SetBaseDexterity(Stat(ReadRange(v)));
        ch->SetFullStamina();
    } else if (is("INT") || is("INTELLIGENCE")) {
        ch->SetBaseIntelligence(Stat(ReadRange(v)));
        ch->SetIntelligenceGain(0);
        ch->mana = ch->GetIntelligence();
    } else if (is("DEF")) {
        ch->def = ReadRange(v);
    } else if (is("EMOTECOLOR")) {
        ch->emoteColor = static_cast<uint16_t>(ReadScriptHex(v));
    } else if (is("SAYCOLOR")) {
        ch->sayColor = static_cast<uint16_t>(ReadScriptHex(v));
    } else if (is("FLEEAT")) {
        ch->fleeAt = static_cast<int16_t>(ReadItemNumber(v));
    } else if (is("REATTACKAT")) {
        ch->reattackAt = static_cast<int16_t>(ReadItemNumber(v));
    } else if (is("LIFETIME")) {
        // The script gives a duration, but the field holds the clock value at which it runs out:
        // 60 is stored as the present clock plus 60000.
        ch->lifetime = GetClock() + static_cast<uint32_t>(ReadItemNumber(v)) * 1000u;
    } else if (is("NPCWANDER")) {
        ch->wanderMode = static_cast<uint8_t>(ReadItemNumber(v));
    } else if (is("NPCAI")) {
        ch->SetNpcAiType(ReadScriptHex(v));
    } else if (is("ONHORSE")) {
        ch->onHorse = 1;
    } else if (is("PRIV1")) {
        ch->priv = static_cast<uint8_t>(ReadItemNumber(v));
    } else if (is("PRIV2")) {
        ch->priv2 = static_cast<uint8_t>(ReadItemNumber(v));
    } else if (is("RACE")) {
        ch->race = ReadItemNumber(v);
    } else if (is("SPATTACK")) {
        ch->spAttack = ReadItemNumber(v);
    } else if (is("SPADELAY")) {
        ch->spaDelay = ReadItemNumber(v);
    } else if (is("SPEECH")) {
        ch->speech = static_cast<uint8_t>(ReadItemNumber(v));
    } else if (is("SPLIT")) {
        ch->split = ReadItemNumber(v);
    } else if (is("SPLITCHANCE")) {
        ch->splitChance = ReadItemNumber(v);
    } else if (is("CARVE")) {
        ch->carve = ReadItemNumber(v);
    } else if (is("CANTRAIN")) {
        ch->canTrain = 1;
    } else if (is("NOTRAIN")) {
        ch->canTrain = 0;
    } else if (is("STABLEMASTER")) {
        ch->npcType = 1;
    } else if (is("TOTAME")) {
        ch->toTame = ReadItemNumber(v);
    } else if (is("TRIGGER")) {
        ch->trigger = ReadItemNumber(v);
    } else if (is("TRIGWORD")) {
        CopyBounded(ch->trigWord, sizeof ch->trigWord, v);
    } else if (is("SHOPKEEPER")) {
        const long at = script->TellAndClose();
        cCommands::MakeShop(ch);
        script->ReopenAt(at);
        strcpy(scriptToken, "DUMMY");
        // MakeShop is not given ctx, so the vendor containers are recorded afterwards. Discard can
        // then take them back if a later tag fails.
        for (uint8_t layer = 26; layer <= 28; ++layer) ctx.Remember(ch->GetItemOnLayer(layer));
    } else if (is("BACKPACK")) {
        // Only the first BACKPACK tag makes one; a repeat changes nothing, not even ctx.current.
        if (ctx.backpack == nullptr) {
            const long at = script->TellAndClose();
            cWorldItem* pack = ch->CreateBackpack();
            script->ReopenAt(at);
            strcpy(scriptToken, "DUMMY");
            if (pack == nullptr) {
                // The NPC is deleted here, and Discard tests freeFlag so that it is not deleted a
                // second time.
                charManager->DeleteChar(ch);
                return kNpcTagDeleted;
            }
            ctx.Remember(pack);
            ctx.backpack = pack;
            ctx.current = pack;
        }
    } else if (is("ITEM")) {
        const int32_t number = ReadItemNumber(v);
        cWorldItem* item = MakeLooseItem(script, number);
        // Set even when the item is null, so that a COLOR tag after a failed item does not paint
        // the item before it.
        ctx.current = item;
        if (item != nullptr) {
            ctx.Remember(item);
            item->SetContSerial(ch->serial);
            // An item put straight on the NPC is expected to have a layer. One without is kept,
            // and only the warning tells of it.
            if (item->layer == 0)
                ConsolePrintf(console, "Warning: Bad NPC Script %d with problem item %d executed!\n", npcNumber,
                              number);
        }
    } else if (is("RSHOPITEM") || is("SHOPITEM") || is("SELLITEM")) {
        // Worked out before MakeLooseItem runs, because that call changes the token which `is`
        // compares. The number picks the container: 0, 1 and 2 stand for layers 26, 27 and 28.
        const int k = is("RSHOPITEM") ? 0 : is("SHOPITEM") ? 1 : 2;
        // The container is looked up at first use and then kept in ctx. A missing one is looked
        // for again at the next such tag, so a SHOPKEEPER tag has to stand before the goods it is
        // meant to hold.
        if (ctx.shopPack[k] == nullptr) ctx.shopPack[k] = ch->GetItemOnLayer(static_cast<uint8_t>(26 + k));
        if (ctx.shopPack[k] == nullptr) {
            LOG('W', "Bad NPC Script %d with problem no shoppack%d for item.", npcNumber, k + 1);
            // The item is dropped, but the tag counts as handled and the creation goes on.
            return kNpcTagDone;
        }
        cWorldItem* item = MakeLooseItem(script, ReadItemNumber(v));
        ctx.current = item;
        if (item != nullptr) {
            ctx.Remember(item);
            StockItem(item, ctx.shopPack[k], k == 2);
        }
    } else if (is("SHOPLIST")) {
        const int32_t list = ReadItemNumber(v);
        const long at = script->TellAndClose();
        AddShopList(ch, npcNumber, list);
        script->ReopenAt(at);
        strcpy(scriptToken, " ");
    } else if (is("COLOR")) {
        if (ctx.current != nullptr) ctx.current->SetColor(static_cast<uint16_t>(ReadScriptHex(v)));
    } else if (is("COLORLIST")) {
        const int32_t colour = ColourFromList(script, v);
        if (ctx.current != nullptr) ctx.current->SetColor(static_cast<uint16_t>(colour));
    } else if (is("HAIRCOLOR")) {
        // Kept in ctx so that a later COLORMATCHHAIR can give another item the same colour. While
        // it is -1, neither tag paints anything.
        ctx.lastHairColor = ColourFromList(script, v);
        if (ctx.lastHairColor != -1 && ctx.current != nullptr)
            ctx.current->SetColor(static_cast<uint16_t>(ctx.lastHairColor));
    } else if (is("COLORMATCHHAIR")) {
        if (ctx.lastHairColor != -1 && ctx.current != nullptr)
            ctx.current->SetColor(static_cast<uint16_t>(ctx.lastHairColor));
    } else {
        return kNpcTagNotMine;
    }
    return kNpcTagDone;
}

// Works in a fixed order: settle the form of placement, resolve an NPCLIST to one number, make the
// record, apply the tags, then set position, wander area, region and skills, and last enter the
// NPC in the grid. Each failure answers null, and once the record exists it is deleted first.
cCharacter* cCharStuff::AddNPC(int32_t socket, cWorldItem* spawner, int32_t npcNumber, int32_t x, int32_t y,
                               int8_t z) {
    ePlace form;
    int32_t tx = 0, ty = 0;
    int8_t tz = 0;
    // Coordinates win when both are above 0, whatever the socket and spawner are. Without them, a
    // target needs a socket and no spawner, and a spawner needs socket -1; other mixtures are
    // refused.
    if (x > 0 && y > 0) {
        form = ePlace::Coords;
    } else if (socket >= 0 && spawner == nullptr) {
        form = ePlace::Target;
        // A reply outside the map (or no reply at all) places nothing.
        if (!TargetPoint(socket, tx, ty, tz)) return nullptr;
    } else if (socket == -1 && spawner != nullptr) {
        form = ePlace::Spawner;
    } else {
        ConsolePrintf(console, "ERROR: bad parms in call to AddNPC\n");
        return nullptr;
    }
    if (charManager == nullptr || itemManager == nullptr) return nullptr;

    cScript* script = OpenNpcSection("NPC", npcNumber);
    if (script == nullptr) return nullptr;
    std::string pickFrom;
    // The section is read twice. This pass looks only for NPCLIST, before a record exists, so a
    // failed draw leaves nothing to undo.
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "NPCLIST") == 0) {
            pickFrom = scriptValue;
            break;
        }
    }
    script->Close();
    if (!pickFrom.empty()) {
        // The number drawn replaces the one asked for, and the drawn section is not searched for a
        // further list.
        npcNumber = PickFromNpcList(ReadItemNumber(pickFrom.c_str()));
        if (npcNumber == -1) return nullptr;
    }

    cCharacter* ch = charManager->NewChar(true);
    if (ch == nullptr) return nullptr;
    // Holds the number after the draw, so AddDeathLoot later reads the section this NPC was really
    // made from.
    ch->scriptNumber = npcNumber;
    // These defaults are set before the section is applied, so that tags such as PRIV1 and DEF can
    // replace them.
    ch->priv = 0x10;
    ch->npc = 1;
    ch->att = 1;
    ch->def = 1;
    ch->spawnSerial = -1;

    script = OpenNpcSection("NPC", npcNumber);
    if (script == nullptr) {
        charManager->DeleteChar(ch);
        return nullptr;
    }
    cNpcScriptContext ctx;
    ctx.Clear();
    int16_t fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0;
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        const char* t = scriptToken;
        // The FX and FY values are offsets from a position that is not settled until the whole
        // section has been read, so they are kept aside for the wander area.
        if (strcmp(t, "FX1") == 0) {
            fx1 = static_cast<int16_t>(ReadItemNumber(scriptValue));
            continue;
        }
        if (strcmp(t, "FX2") == 0) {
            fx2 = static_cast<int16_t>(ReadItemNumber(scriptValue));
            continue;
        }
        if (strcmp(t, "FY1") == 0) {
            fy1 = static_cast<int16_t>(ReadItemNumber(scriptValue));
            continue;
        }
        if (strcmp(t, "FY2") == 0) {
            fy2 = static_cast<int16_t>(ReadItemNumber(scriptValue));
            continue;
        }
        // Accepted without effect, so that it is not reported as an unrecognized tag.
        if (strcmp(t, "FZ1") == 0) continue;
        // Copied for the warning below, since the readers may overwrite scriptToken.
        const std::string token = scriptToken;
        // The readers are asked in turn, and a tag goes on to the next one only while the answer
        // is kNpcTagNotMine. A tag known to two of them is thus handled by the earlier.
        int answer = ReadNpcSkillTag(ch, script);
        if (answer == kNpcTagNotMine) answer = ReadNpcCommonTag(ch);
        if (answer == kNpcTagNotMine) answer = ReadNpcTag(ch, script, npcNumber, ctx);
        if (answer == kNpcTagNotMine) answer = ReadNpcPackTag(ch, script, npcNumber, ctx);
        if (answer == kNpcTagNotMine) {
            LOG('W', "Unrecognized Tag <%s> in npc.scp", token.c_str());
        } else if (answer != kNpcTagDone) {
            // An answer that is neither done nor not mine ends the creation. The script is closed
            // before the items and the NPC are taken back.
            script->Close();
            Discard(ch, ctx);
            return nullptr;
        }
    }
    script->Close();

    // Placement.
    uint8_t plane = 0;
    // The target form needs no branch here: TargetPoint has already filled tx, ty and tz, and the
    // plane stays 0.
    if (form == ePlace::Coords) {
        tx = x;
        ty = y;
        tz = z;
    } else if (form == ePlace::Spawner) {
        plane = spawner->pos.plane;
        // A placement set by a trigger replaces the spawner's own spot. It also skips the spawn
        // serial, the wander mode and the qsfId taken from the spawner; only the plane still comes
        // from it.
        if (TriggerPlacementSet()) {
            tx = triggerPlaceX;
            ty = triggerPlaceY;
            tz = triggerPlaceZ;
        } else {
            // Scattering applies to these two types only while the spawner lies in no container;
            // otherwise the NPC gets the spawner's own coordinates.
            if ((spawner->type == 69 || spawner->type == 125) && spawner->contSerial == -1) {
                SpotNearSpawner(spawner, tx, ty);
            } else {
                tx = spawner->pos.x;
                ty = spawner->pos.y;
            }
            tz = spawner->pos.z;
            if (!ch->SetSpawnSerial(spawner->serial))
                LOG('E', "Invalid Spawnserial set for spawer item:%s serial:%i spawneder NPC:%s serial:%i\n",
                    spawner->name, spawner->serial, ch->name, ch->serial);
            // more1 works as a switch: when it is not 0, more2 replaces the wander mode set by the
            // script. This has to happen before the wander area is worked out below.
            if (spawner->more1 != 0) ch->wanderMode = spawner->more2;
            ch->qsfId = spawner->qsfId;
        }
    }
    ch->pos = cCoord(static_cast<uint16_t>(tx), static_cast<uint16_t>(ty), tz, plane);
    ch->dispZ = tz;

    // Wander area.
    if (ch->wanderMode == 2) {
        ch->fx1 = tx;
        ch->fy1 = ty;
        ch->fz1 = tz;
        ch->fx2 = fx2 < 0 ? 2 : fx2;
    } else if (ch->wanderMode == 3) {
        bool box = false;
        // The spawner's radii come before the script's offsets: at (1000, 500) with more3 10 and
        // more4 5 the box is x 990 to 1010, y 495 to 505. Otherwise the offsets are added to the
        // NPC's spot, so FX1 -4 and FX2 4 at x 1000 give 996 to 1004. With neither, no box is set.
        if (form == ePlace::Spawner && !TriggerPlacementSet() && spawner->more3 != 0 && spawner->more4 != 0) {
            ch->fx1 = spawner->pos.x - spawner->more3;
            ch->fx2 = spawner->pos.x + spawner->more3;
            ch->fy1 = spawner->pos.y - spawner->more4;
            ch->fy2 = spawner->pos.y + spawner->more4;
            box = true;
        } else if (fx1 != 0 || fx2 != 0 || fy1 != 0 || fy2 != 0) {
            ch->fx1 = tx + fx1;
            ch->fx2 = tx + fx2;
            ch->fy1 = ty + fy1;
            ch->fy2 = ty + fy2;
            box = true;
        }
        if (box) ch->fz1 = -1;
    }

    ch->region = FindRegion(tx, ty);
    const int32_t skills = srvParms.AOSMODE != 0 ? 52 : 49;
    // Done once after the whole section, so that the order of the tags does not matter to the
    // skill levels.
    for (int32_t k = 0; k < skills; ++k) cSkills::UpdateSkillLevel(ch, k);

    // An NPC from a spawner of this type is kept only if the escort hook exists and accepts it.
    // The step stands before AddChar, so a refused NPC has not yet been entered in the grid here.
    if (form == ePlace::Spawner && !TriggerPlacementSet() && spawner->type == 125) {
        const bool made = worldHooks.msgBoardQuestEscortCreate != nullptr && worldHooks.msgBoardQuestEscortCreate(ch);
        if (!made) {
            Discard(ch, ctx);
            return nullptr;
        }
    }
    // The grid picks the cell from ch->pos, so the position has to be final by now.
    if (mapRegions != nullptr) mapRegions->AddChar(ch);
    if (worldHooks.charEntersWorld != nullptr) worldHooks.charEntersWorld(ch);
    return ch;
}

// The zero coordinates rule out the Coords form, and socket -1 with a spawner selects the Spawner
// form.
cCharacter* cCharStuff::AddNPCForSpawner(cWorldItem* spawner, int32_t npcNumber) {
    return AddNPC(-1, spawner, npcNumber, 0, 0, 0);
}

// Zero coordinates without a spawner select the Target form; a negative socket is refused.
cCharacter* cCharStuff::AddNPCAtTarget(int32_t socket, int32_t npcNumber) {
    return AddNPC(socket, nullptr, npcNumber, 0, 0, 0);
}

cCharacter* cCharStuff::AddNPCAtCoord(int32_t socket, int32_t npcNumber, const cCoord& where) {
    cCharacter* ch = AddNPC(socket, nullptr, npcNumber, where.x, where.y, where.z);
    // On the plane of the place given; its draw waits for the end of the pass.
    if (ch != nullptr) ch->pos.plane = where.plane;
    return ch;
}

// Both x and y have to be above 0. With a 0 in either, a socket of 0 or more would use its last
// target reply instead, and -1 would be refused.
cCharacter* cCharStuff::AddNPCAtXYZ(int32_t socket, int32_t npcNumber, int32_t x, int32_t y, int8_t z) {
    return AddNPC(socket, nullptr, npcNumber, x, y, z);
}

// Fills vendor containers that the NPC must already wear; it makes none itself. Lines with an
// unknown token or without their container are counted and skipped, and one warning at the end
// gives the count.
void cCharStuff::AddShopList(cCharacter* npc, int32_t npcNumber, int32_t list) {
    if (npc == nullptr || itemManager == nullptr) return;
    cScript* script = OpenNpcSection("SHOPLIST", list);
    if (script == nullptr) return;
    int32_t wrong = 0;
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        uint8_t layer = 0;
        if (strcmp(scriptToken, "SELLITEM") == 0) {
            layer = 28;
        } else if (strcmp(scriptToken, "SHOPITEM") == 0) {
            // The second word is looked at first, because the value is then cut down to its first
            // word for ReadItemNumber. "SHOPITEM 120 R" goes to layer 26 as item 120; without the
            // R the item goes to layer 27.
            GetWord(scriptValue, 1);
            layer = scriptWord[0] == 'R' ? 26 : 27;
            GetWord(scriptValue, 0);
            CopyBounded(scriptValue, sizeof scriptValue, scriptWord);
        } else {
            ++wrong;
            continue;
        }
        cWorldItem* pack = npc->GetItemOnLayer(layer);
        if (pack == nullptr) {
            ++wrong;
            continue;
        }
        const int32_t number = ReadItemNumber(scriptValue);
        const long at = script->TellAndClose();
        cWorldItem* item = itemManager->CreateScriptItemLoose(number);
        script->ReopenAt(at);
        if (item != nullptr) StockItem(item, pack, layer == 28);
    }
    script->Close();
    if (wrong > 0)
        LOG('W',
            "Warning: The NPC %i does not has the token SHOPKEEPER or the shoplist is empty or the tokens in "
            "shoplist are wrong (Count of wrong: %i).\n",
            npcNumber, wrong);
}

// Puts one item from the named LOOTLIST section into the container. The draw goes by place in the
// list, so a number listed twice has two chances. Null means that nothing was added.
cWorldItem* cCharStuff::AddRandomLoot(cWorldItem* container, const char* list) {
    if (container == nullptr || itemManager == nullptr) return nullptr;
    char name[600];
    snprintf(name, sizeof name, "LOOTLIST %s", list != nullptr ? list : "");
    cScript* base = scriptSlots[SLOT_NPC];
    cScript* script = base != nullptr ? base->FindSectionOrCustom(name, SLOT_CUSTOM_NPC) : nullptr;
    if (script == nullptr) return nullptr;
    std::vector<int32_t> numbers;
    for (int n = 0; n < kSectionLines; ++n) {
        // The lines are bare numbers read with ReadLine, so the closing brace is tested for here.
        if (!script->ReadLine() || scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        numbers.push_back(ReadItemNumber(scriptToken));
    }
    script->Close();
    // Without this test the upper bound of the draw below would be -1.
    if (numbers.empty()) return nullptr;
    const int32_t number = numbers[static_cast<size_t>(RandomInt(0, static_cast<int>(numbers.size()) - 1))];
    cWorldItem* item = itemManager->CreateScriptItemLoose(number);
    if (item == nullptr) return nullptr;
    RandomNpcPackSpot(item);
    item->SetContSerial(container->serial);
    return item;
}

// Reads the NPC's section again, this time giving its tags to the loot reader alone. The answer
// true says that the section was found and read, not that there was any loot.
bool cCharStuff::AddDeathLoot(cCharacter* npc) {
    if (npc == nullptr) return false;
    int32_t number = npc->scriptNumber;
    cScript* script = OpenNpcSection("NPC", number);
    if (script == nullptr) return false;
    std::string pickFrom;
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        // scriptNumber already holds the result of the draw made at creation. Only if that section
        // itself has an NPCLIST tag is a new number drawn here.
        if (strcmp(scriptToken, "NPCLIST") == 0) {
            pickFrom = scriptValue;
            break;
        }
    }
    script->Close();
    if (!pickFrom.empty()) {
        number = PickFromNpcList(ReadItemNumber(pickFrom.c_str()));
        if (number == -1) return false;
    }
    script = OpenNpcSection("NPC", number);
    if (script == nullptr) return false;
    cNpcScriptContext ctx;
    // The loot reader gets the NPC's existing backpack through ctx, as this pass makes none.
    ctx.backpack = npc->GetBackpack();
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        ReadNpcLootTag(script, number, ctx);
    }
    script->Close();
    return true;
}

void cCharStuff::InstallNpcCreationHooks() {
    worldHooks.addNpcAtXYZ = [](int32_t number, int16_t x, int16_t y, int8_t z) {
        // With socket -1 and no spawner only the Coords form can succeed, so a hook call with x or
        // y at 0 or below answers null.
        return AddNPCAtXYZ(-1, number, x, y, z);
    };
}
