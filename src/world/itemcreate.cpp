// Items made from the item scripts, plain items made for a character, gold in
// bank boxes and the per-id overrides of harditems.scp.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/heights.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/entries.h"
#include "society/triggerpoint.h"
#include "world/chars.h"
#include "world/colors.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

// The line and pass limits below end loops that normally stop at the end of a section, the end of
// the file or a used-up amount.
constexpr int kTemplateLines = 66665;
// Also the size of the arrays in PickFromItemList. Skipped lines count towards it, so a list line
// past the 512th is not read.
constexpr int kItemListLines = 512;
constexpr int kHardItemLines = 66666;
constexpr int kBankGoldPasses = 666660;
// A bank gold stack takes more only while it stays at or below this.
constexpr int32_t kBankGoldMerge = 65000;
constexpr uint8_t kTargetReplyId = 0x6C;

// A negative socket is passed over quietly, so callers can hand on what GetSocket returns without
// a test of their own.
void StatusTo(int32_t socket, cCharacter* character) {
    if (socket >= 0 && character != nullptr) laterEntries.statusWindow(socket, character, 1);
}

// The spot the plain item and gold makers give an item inside a pack.
void RandomPackSpot(cWorldItem* item) {
    // The remainder runs from 0 to 79, so x and y each fall between 50 and 129.
    item->pos.x = static_cast<uint16_t>(50 + Random15() % 80);
    item->pos.y = static_cast<uint16_t>(50 + Random15() % 80);
    item->pos.z = 9;
}

// The keys that templates and harditems.scp share; false for any other.
bool ApplySharedKey(const char* token, const char* value, cWorldItem* item) {
    // Pairs a key with a pointer to the member it sets, so that one loop serves all the plain
    // number fields.
    struct cNumberKey {
        const char* key;
        int32_t cWorldItem::*field;
    };
    static const cNumberKey kNumbers[] = {{"DEX", &cWorldItem::dx}, {"DEXADD", &cWorldItem::dx2},
                                          {"INT", &cWorldItem::in},  {"INTADD", &cWorldItem::in2},
                                          {"STR", &cWorldItem::st},  {"STRADD", &cWorldItem::st2}};
    for (const cNumberKey& k : kNumbers)
        if (strcmp(token, k.key) == 0) {
            // Parsed as item->*(k.field), which sets the member from the matching table row on
            // this item.
            item->*k.field = ReadItemNumber(value);
            return true;
        }
    // The colour is read as hexadecimal and cut to its low 16 bits, while LAYER, DYE and the
    // number keys go through ReadItemNumber and ATT and DAMAGE draw from a range.
    if (strcmp(token, "COLOR") == 0) {
        item->SetColor(static_cast<uint16_t>(ReadScriptHex(value)));
    } else if (strcmp(token, "ATT") == 0 || strcmp(token, "DAMAGE") == 0) {
        item->att = RandomFromRange(value);
    } else if (strcmp(token, "LAYER") == 0) {
        item->layer = static_cast<uint8_t>(ReadItemNumber(value));
    } else if (strcmp(token, "DYE") == 0) {
        item->dyeable = static_cast<uint8_t>(ReadItemNumber(value));
    } else if (strcmp(token, "DECAY") == 0) {
        // For DECAY, NEWBIE and DISPELLABLE the value is not looked at: the presence of the key
        // sets the bit, and the other bits stay.
        item->priv |= 0x01;
    } else if (strcmp(token, "NEWBIE") == 0) {
        item->priv |= 0x02;
    } else if (strcmp(token, "DISPELLABLE") == 0) {
        item->priv |= 0x04;
    } else {
        // CreateScriptItem goes on to its own keys after a false; ApplyHardItems ignores the
        // result.
        return false;
    }
    return true;
}

// The point of the slot's last target reply, when its receive buffer holds
// one that lies on map plane 0.
bool TargetReplyPoint(int32_t socket, int32_t& x, int32_t& y, int32_t& z) {
    // x and y may already be overwritten when a later test returns false, so they count only after
    // true.
    if (socket < 0 || static_cast<uint32_t>(socket) >= kSlotCount) return false;
    const PacketRow& row = buffer[static_cast<uint32_t>(socket)];
    if (row[0] != kTargetReplyId) return false;
    // Coordinates arrive high byte first: 0x05 and 0xDC give 1500.
    x = row[11] << 8 | row[12];
    y = row[13] << 8 | row[14];
    const cMap* map = mapList != nullptr ? mapList->At(mapList->Find(0)) : nullptr;
    // BLOCKX and BLOCKY count blocks of 8 tiles, so with 768 blocks the last x accepted is 6143.
    if (map == nullptr || x >= 8 * map->BLOCKX || y >= 8 * map->BLOCKY) return false;
    const uint16_t tile = static_cast<uint16_t>(row[17] << 8 | row[18]);
    // The height byte is signed, so 0xFB means -5. The height of the targeted tile is added to put
    // the point on top of it.
    z = ClampHeight(static_cast<int8_t>(row[16]) + TileHeight(tile));
    return true;
}

// "x%x" of an id found in a header where no further hex digit follows it, so
// x1f0 is not taken for x1f03.
bool HeaderNamesId(const char* header, const char* key) {
    // A match that runs on into another hex digit is passed over and the search resumes one
    // character later, so a header may name several ids. The comparison is case-sensitive and the
    // key has lower-case digits, so headers must write ids in lower case.
    const size_t length = strlen(key);
    for (const char* p = strstr(header, key); p != nullptr; p = strstr(p + 1, key))
        if (!isxdigit(static_cast<unsigned char>(p[length]))) return true;
    return false;
}

}  // namespace

// Makes an item and applies the lines of its section in order. Each line is offered to
// ParseItemTag, then to ApplySharedKey, and only then to the keys handled here. The script buffers
// are shared, so a nested read needs this script closed first and reopened at the saved position
// afterwards.
cWorldItem* cItemStuff::CreateScriptItem(int32_t socket, int32_t number) {
    char section[64];
    snprintf(section, sizeof section, "ITEM %i", number);
    cScript* base = scriptSlots[SLOT_ITEMS];
    cScript* script = base != nullptr ? base->FindSectionOrCustom(section, SLOT_CUSTOM_ITEM) : nullptr;
    if (script == nullptr) {
        LOG('W', "ITEM <%i> not found in the scripts", number);
        return nullptr;
    }
    cWorldItem* item = NewItem(true);
    if (item == nullptr) {
        script->Close();
        return nullptr;
    }
    // Stands until an ID line replaces it.
    item->SetId(kDefaultScriptItemId);

    for (int n = 0; n < kTemplateLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        if (ParseItemTag(scriptToken, scriptValue, item) != kTagNotMine) continue;
        if (ApplySharedKey(scriptToken, scriptValue, item)) continue;
        if (strcmp(scriptToken, "ID") == 0) {
            item->SetId(static_cast<uint16_t>(ReadScriptHex(scriptValue)));
        } else if (strcmp(scriptToken, "COLORLIST") == 0) {
            // Copied out first, because the nested read works with the same shared script buffers.
            const std::string list = scriptValue;
            const long at = script->TellAndClose();
            item->SetColor(static_cast<uint16_t>(RandomColor(list.c_str())));
            script->ReopenAt(at);
        } else if (strcmp(scriptToken, "ITEMLIST") == 0) {
            // A list that leads back to its own template would recurse for ever.
            if (itemListDepth_ >= kItemListDepthLimit) {
                LOG('W', "ITEMLIST %s in ITEM <%i> is nested more than %i lists deep and is not followed",
                    scriptValue, number, kItemListDepthLimit);
                // The item made so far is kept, and the remaining lines still apply to it.
                continue;
            }
            const std::string list = scriptValue;
            const long at = script->TellAndClose();
            // The picked item takes the place of this one, so settings from lines above ITEMLIST
            // are lost, while lines below it apply to the picked item.
            DeleteItem(item);
            item = nullptr;
            const int32_t picked = PickFromItemList(list.c_str());
            if (picked != -1) {
                // The depth is kept in the manager because the recursion passes through
                // SpawnScriptItem, which has no parameter for it. Each increment needs its
                // decrement, or later templates would find the limit already used up.
                ++itemListDepth_;
                item = SpawnScriptItem(socket, picked, true);
                --itemListDepth_;
            }
            script->ReopenAt(at);
            // A list that yields nothing still leaves a default item, since the rest of the loop
            // and the code after it need one to write to.
            if (item == nullptr) {
                item = NewItem(true);
                if (item == nullptr) {
                    script->Close();
                    return nullptr;
                }
                item->SetId(kDefaultScriptItemId);
            }
        }
    }
    script->Close();

    if ((SeekTile(item->GetId()).flags & kTileStackable) != 0) item->pileable = 1;
    // A template that gives only hit points gets them as its maximum too: hp 40 with maxHp 0
    // becomes 40 of 40.
    if (item->maxHp == 0 && item->hp != 0) item->maxHp = item->hp;

    if (item->type == 222) {
        int32_t deeds = 0;
        cAllItemsIterator all;
        for (cWorldItem* other = all.Current(); other != nullptr; all.Next(), other = all.Current())
            if ((other->type == 222 || other->type == 220) && other->morex == item->morex) ++deeds;
        // One match is allowed for the new item itself, which shares its own morex; a second one
        // means that another item of type 222 or 220 already has that value.
        if (deeds > 1) {
            LOG('W', "more than one deed for a townhouse %i", item->morex);
            DeleteItem(item);
            return nullptr;
        }
        // A failed load is only logged, and the item is still returned.
        if (worldHooks.loadTownhouse == nullptr || !worldHooks.loadTownhouse(item))
            LOG('W', "can't initialize townhouse");
    }
    return item;
}

// Creates the item and decides where it lies: a set trigger spot comes first, then the socket's
// last target reply, and otherwise it stays where it was made. Callers that put the item into a
// container themselves pass noPlacement.
cWorldItem* cItemStuff::SpawnScriptItem(int32_t socket, int32_t number, bool noPlacement) {
    cWorldItem* item = CreateScriptItem(socket, number);
    if (item == nullptr) {
        LOG('W', "Couldn't create ITEM <%i>", number);
        return nullptr;
    }
    if (socket != -1 && !noPlacement) {
        if (TriggerPlacementSet()) {
            item->MoveTo(triggerPlaceX, triggerPlaceY, triggerPlaceZ);
            return item;
        }
        int32_t x = 0, y = 0, z = 0;
        if (TargetReplyPoint(socket, x, y, z)) {
            item->MoveTo(x, y, z);
            return item;
        }
        LOG('W', "slot %i holds no target reply on the map to place ITEM <%i> at; it stays where it lies", socket,
            number);
    }
    // An item inside a container does not belong in the map grid. With noPlacement the item still
    // passes through here, before its caller moves it.
    if (item->contSerial == -1 && mapRegions != nullptr) mapRegions->AddItem(item);
    return item;
}

// Socket -1 rules out both the trigger spot and the target reply.
cWorldItem* cItemStuff::CreateScriptItemLoose(int32_t number) { return SpawnScriptItem(-1, number, false); }

// Draws an item number by weight, or returns -1 when the section is missing, holds no usable line
// or has weights that sum to 0 or less. It reads through the shared script buffers, so a caller in
// the middle of a script closes that one first, as CreateScriptItem does.
int32_t cItemStuff::PickFromItemList(const char* list) {
    if (list == nullptr) list = "";
    char section[600];
    snprintf(section, sizeof section, "ITEMLIST %s", list);
    cScript* base = scriptSlots[SLOT_ITEMS];
    cScript* script = base != nullptr ? base->FindSectionOrCustom(section, SLOT_CUSTOM_ITEM) : nullptr;
    if (script == nullptr) return -1;
    int32_t numbers[kItemListLines];
    int32_t weights[kItemListLines];
    int32_t count = 0;
    int64_t total = 0;
    for (int n = 0; n < kItemListLines; ++n) {
        script->ReadLine();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        int number = 0, weight = 1;
        // A line with only a number converts one field and keeps the weight of 1; a line that does
        // not start with a number is skipped.
        if (sscanf(scriptToken, "%i %i", &number, &weight) < 1) continue;
        numbers[count] = number;
        weights[count] = weight;
        total += weight;
        ++count;
    }
    script->Close();
    if (count == 0) return -1;
    if (total <= 0) {
        LOG('W', "the weights of ITEMLIST %s add up to %lld; nothing can be drawn", list,
            static_cast<long long>(total));
        return -1;
    }
    // Uniform over the whole sum: the 15-bit draw would never reach the
    // entries past 32767.
    const int64_t r = RandomInt64(0, total - 1);
    int64_t running = 0;
    // Weights 1, 3 and 6 add up to 10, so r runs from 0 to 9: 0 picks the first entry, 1 to 3 the
    // second and 4 to 9 the third.
    for (int32_t i = 0; i < count; ++i) {
        running += weights[i];
        if (running > r) return numbers[i];
    }
    LOG('E', "should not happen");
    return -1;
}

// Serves the character currently played on the socket. The pack is looked up before the item is
// made, so a character without one leaves no stray item behind.
cWorldItem* cItemStuff::SpawnItemInPack(int32_t socket, int32_t number, bool randomise) {
    if (socket < 0 || static_cast<uint32_t>(socket) >= kSlotCount) return nullptr;
    const int32_t index = currchar[static_cast<uint32_t>(socket)];
    cCharacter* character = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (character == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return nullptr;
    }
    cWorldItem* pack = GetBackpackOf(character);
    if (pack == nullptr) return nullptr;
    cWorldItem* item = SpawnScriptItem(socket, number, true);
    if (item == nullptr) return nullptr;
    if (randomise) {
        // Gives 1 to v with both ends possible, so a nonzero positive value never drops to 0.
        auto below = [](int32_t v) { return RandomInt(0, v - 1) + 1; };
        if (item->value != 0) item->value = below(item->value);
        if (item->hp != 0) item->hp = below(item->hp);
        if (item->maxHp != 0) {
            item->maxHp = below(item->maxHp);
            // Drawn again within the new maximum: if maxHp 50 becomes 20, hp ends between 1 and
            // 20. The draw above stands only for items whose maxHp is 0.
            item->hp = below(item->maxHp);
        }
    }
    pack->AddItem(item, -1, -1, true);
    item->Refresh();
    StatusTo(socket, character);
    return item;
}

// The item is made with noPlacement, so a pending trigger spot or target reply cannot pull it away
// from the bank box.
cWorldItem* SpawnItemBank(cCharacter* character, int32_t number) {
    if (character == nullptr || itemManager == nullptr) return nullptr;
    cWorldItem* bank = character->GetBankBox(1);
    if (bank == nullptr) {
        LOG('W', "Bank box not found in SpawnItemBank()");
        return nullptr;
    }
    const int32_t socket = character->GetSocket();
    cWorldItem* item = itemManager->SpawnScriptItem(socket, number, true);
    if (item == nullptr) return nullptr;
    bank->AddItem(item, -1, -1, true);
    StatusTo(socket, character);
    return item;
}

// Splits off full piles of kMaxStackAmount until the rest fits one stack, then merges that rest or
// makes a last pile. The result is null on every path, so callers cannot read success from it.
cWorldItem* cItemStuff::SpawnBankGold(cCharacter* character, int32_t amount) {
    if (character == nullptr) return nullptr;
    cWorldItem* bank = character->GetBankBox(1);
    if (bank == nullptr) {
        LOG('W', "Bank box not found in SpawnItemBank()");
        return nullptr;
    }
    const int32_t socket = character->GetSocket();
    auto newPile = [&](int32_t pileAmount) {
        cWorldItem* pile = NewItem(true);
        if (pile == nullptr) return false;
        pile->SetId(kGoldId);
        pile->amount = static_cast<uint16_t>(pileAmount);
        pile->pileable = 1;
        pile->SetContSerial(bank->serial);
        RandomPackSpot(pile);
        pile->Refresh();
        return true;
    };
    for (int pass = 0; pass < kBankGoldPasses && amount > 0; ++pass) {
        if (amount <= kMaxStackAmount) {
            bool merged = false;
            int32_t cursor = 0;
            for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
                cWorldItem* stack = NextItemInContainerById(bank->serial, cursor, kGoldId, 0);
                if (stack == nullptr) break;
                // The rest goes into one stack whole or not at all: a stack of 60000 takes 5000
                // and reaches 65000, but with 5001 the search moves on.
                if (stack->amount + amount <= kBankGoldMerge) {
                    stack->amount = static_cast<uint16_t>(stack->amount + amount);
                    stack->Refresh();
                    merged = true;
                    break;
                }
            }
            if (!merged) newPile(amount);
            amount = 0;
        } else if (newPile(kMaxStackAmount)) {
            amount -= kMaxStackAmount;
        } else {
            amount = 0;  // out of item slots: nothing more can be made
        }
        StatusTo(socket, character);
    }
    return nullptr;
}

// With intoPack, a stackable item is first added to a stack of the same id and colour that has
// room. The item returned is then the existing stack: it keeps its own name, and its amount is
// more than was asked for. Otherwise a new item is made.
cWorldItem* cItemStuff::SpawnItem(cCharacter* character, int32_t amount, const char* name, bool checkStackable,
                                  uint16_t id, uint16_t color, bool intoPack) {
    if (character == nullptr) return nullptr;
    cWorldItem* pack = GetBackpackOf(character);
    const bool stackable = checkStackable && (SeekTile(id).flags & kTileStackable) != 0;
    if (intoPack && pack != nullptr && stackable) {
        int32_t cursor = 0;
        for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
            cWorldItem* stack = NextItemInContainerById(pack->serial, cursor, id, color);
            if (stack == nullptr) break;
            if (stack->amount + amount <= kMaxStackAmount) {
                stack->amount = static_cast<uint16_t>(stack->amount + amount);
                stack->Refresh();
                return stack;
            }
        }
    }
    cWorldItem* item = NewItem(true);
    if (item == nullptr) return nullptr;
    if (name != nullptr) CopyBounded(item->name, sizeof item->name, name);
    item->SetId(id);
    item->SetColor(color);
    item->amount = static_cast<uint16_t>(amount);
    item->pileable = stackable ? 1 : 0;
    item->att = 5;
    item->priv |= 0x01;
    if (IsCutClothId(id)) item->dyeable = 1;
    // Without intoPack the item is left unplaced, and the caller puts it somewhere, as
    // CopyShopPacks does with its boxes.
    if (intoPack) {
        if (pack != nullptr) {
            item->SetContSerial(pack->serial);
            RandomPackSpot(item);
        } else {
            // The plane is set separately because MoveTo is given only x, y and z.
            item->pos.plane = character->pos.plane;
            item->MoveTo(character->pos.x, character->pos.y, character->pos.z);
        }
    }
    // Comes after the defaults, so that harditems.scp can override values such as att or the
    // colour.
    ApplyHardItems(item);
    item->Refresh();
    return item;
}

cWorldItem* cItemStuff::SpawnItemUpdateStatus(int32_t socket, cCharacter* character, int32_t amount,
                                              const char* name, bool checkStackable, uint16_t id, uint16_t color,
                                              bool intoPack, bool updateStatus) {
    cWorldItem* item = SpawnItem(character, amount, name, checkStackable, id, color, intoPack);
    if (item != nullptr && updateStatus) StatusTo(socket, character);
    return item;
}

cWorldItem* cItemStuff::SpawnItemForCharIndex(int32_t charIndex, int32_t amount, const char* name,
                                              bool checkStackable, uint16_t id, uint16_t color, bool intoPack) {
    cCharacter* character = charManager != nullptr ? charManager->GetChar(charIndex) : nullptr;
    if (character == nullptr) {
        LOG('C', "invalid char index <%i>\n", charIndex);
        return nullptr;
    }
    return SpawnItem(character, amount, name, checkStackable, id, color, intoPack);
}

// Applies the first section of harditems.scp whose header names the item's id. Callers may be
// reading a template at the time, so the token, the value and the open file are saved and put back
// around the search.
void cItemStuff::ApplyHardItems(cWorldItem* item) {
    char keptToken[sizeof scriptToken];
    char keptValue[sizeof scriptValue];
    memcpy(keptToken, scriptToken, sizeof keptToken);
    memcpy(keptValue, scriptValue, sizeof keptValue);
    cScript* hard = scriptSlots[SLOT_HARDITEMS];
    if (item == nullptr || hard == nullptr) return;

    // The caller may be in the middle of another script: it is closed here
    // and reopened where it was afterwards.
    const bool wasOpen = currentScriptFile != nullptr;
    std::string keptPath;
    long keptPosition = 0;
    if (wasOpen) {
        keptPath = CurrentScriptPath();
        // Must be read before CloseScript, while the file is still open.
        keptPosition = ftell(currentScriptFile);
        CloseScript();
    }

    char key[16];
    snprintf(key, sizeof key, "x%x", static_cast<unsigned>(item->GetId()));
    // Opened from the top and not by section name, since an id can stand anywhere in a header and
    // each header has to be searched.
    hard->Open();
    bool inSection = false;
    for (int n = 0; n < kHardItemLines; ++n) {
        hard->ReadTokenValue();
        if (strcmp(scriptToken, "EOF") == 0) break;
        if (!inSection) {
            inSection = strcmp(scriptToken, "SECTION") == 0 && HeaderNamesId(scriptValue, key);
            continue;
        }
        // The end of the first matching section ends the search; a later section naming the same
        // id is not read.
        if (scriptToken[0] == '}') break;
        if (ParseItemTag(scriptToken, scriptValue, item) != kTagNotMine) continue;
        ApplySharedKey(scriptToken, scriptValue, item);
    }
    hard->Close();

    if (wasOpen && OpenScript(keptPath.c_str(), true) && currentScriptFile != nullptr)
        fseek(currentScriptFile, keptPosition, SEEK_SET);
    // Reading harditems.scp has overwritten both buffers, and the caller may still be working on
    // the line they held.
    memcpy(scriptToken, keptToken, sizeof keptToken);
    memcpy(scriptValue, keptValue, sizeof keptValue);
}
