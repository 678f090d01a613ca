/*
 * Checks a create-character request, builds the character from the bytes in the slot's buffer and
 * sends it into the world. CreateNewCharacter refuses bad names, full accounts and a second
 * character in play before anything is made. Build then fills the record, dresses it and adds gold
 * and the starting kit, giving up at the first item that fails, whereupon the half-made character
 * is deleted. Backpack, kit and skill update go through newCharEntries, whose functions can be
 * replaced. Limited skill values are written back into the packet buffer, so later readers of it
 * see those.
 */
#include "server/newchar.h"

#include <algorithm>
#include <cstring>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/admin.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/strutil.h"
#include "net/Network.h"
#include "net/login.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/newbie.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Filled during static initialisation, so the entries point at working functions before start-up
// code runs.
cNewCharEntries newCharEntries = [] {
    cNewCharEntries e{};
    e.Reset();
    return e;
}();

namespace {

constexpr size_t kNameField = 30;
constexpr uint8_t kRefusedCreation = 2;
constexpr uint8_t kOtherCharInWorld = 5;
constexpr uint16_t kGoldId = 3821;
constexpr uint16_t kPlaceholderId = 2325;

// High byte first: the bytes 0x04 and 0x4E give 0x044E.
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

void SendCharRefusal(int32_t slot, uint8_t code) {
    packetBuilder.StartPacketConstruction(0x53, 2);
    packetBuilder.AddPacketData(&code, 1);
    packetBuilder.finishpacket(slot);
}

// A name shows in every client as typed: not empty, no control
// characters, no blanks at its edges.
bool AcceptableName(const char* name, size_t n) {
    // The length test has to come first, as name[n - 1] would lie before the field for an empty
    // name.
    if (n == 0 || name[0] == ' ' || name[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned: where char is signed, letters from 0x80 up would be negative and
        // be refused as control characters.
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The final graphic is set after the spawn in either case; placeholder only decides which one the
// item is spawned under. Null means that no item was made.
cWorldItem* Wear(cCharacter* ch, uint16_t id, uint16_t colour, uint8_t layer, bool placeholder) {
    cWorldItem* item = itemManager->SpawnItem(ch, 1, "#", false, placeholder ? kPlaceholderId : id, colour, false);
    if (item == nullptr) return nullptr;
    item->SetId(id);
    item->SetContSerial(ch->serial);
    item->layer = layer;
    return item;
}

// Builds the character; false as soon as an item cannot be made.
bool Build(int32_t slot, cCharacter* ch, uint8_t* p) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // A name may fill all 30 bytes without a closing zero, so the length is bounded by the field
    // and the zero is added in the record.
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(p + 10), kNameField);
    memcpy(ch->name, p + 10, nameLength);
    ch->name[nameLength] = 0;
    ch->account = acctno[s];
    ch->guildType = -1;
    ch->guildTraitor = 0;
    ch->race = 1;
    // Zero keeps the body the record was created with. The beard and clothing choices below depend
    // on this being settled.
    if (p[70] != 0) {
        ch->SetBody(401);
        ch->trueBody = 401;
    }
    ch->skin = ch->trueSkin = Read16(p + 80);
    ch->priv = static_cast<uint8_t>(srvParms.DEFAULTPRIVONE);
    ch->priv2 = static_cast<uint8_t>(srvParms.DEFAULTPRIVTWO);
    // Account 0 gets its own rights in place of the default: -1 sets every bit of each priv3 word.
    if (ch->account == 0) {
        ch->priv = 0xE7;
        for (int32_t& word : ch->priv3) word = -1;
    }

    const uint8_t start = p[91];
    // The number comes from the client and is checked before it indexes the table; one outside it
    // gets the fixed place below.
    if (start < kStartLocations) {
        ch->SetPosition(DecimalToInt(startlocations[start][2]), DecimalToInt(startlocations[start][3]),
                        DecimalToInt(startlocations[start][4]));
    } else {
        ch->SetPosition(1000, 100, 0);
    }
    ch->dir = 4;

    // Each statistic within 10..60 and all three at most 80 together.
    const int16_t str = static_cast<int16_t>(std::clamp<int>(p[71], 10, 60));
    // The limit is 70, not 80, to leave 10 for intelligence. A request of 60, 60, 60 becomes 60,
    // 10, 10. Since str is at most 60, the upper bound never drops below 10, which std::clamp
    // requires.
    const int16_t dex = static_cast<int16_t>(std::clamp<int>(p[72], 10, std::min(60, 70 - str)));
    const int16_t intel = static_cast<int16_t>(std::clamp<int>(p[73], 10, std::min(60, 80 - str - dex)));
    ch->SetBaseStrength(str);
    ch->SetFullHp();
    ch->SetBaseDexterity(dex);
    ch->SetFullStamina();
    ch->SetBaseIntelligence(intel);
    ch->mana = intel;

    // Each skill may have at most 50 and the three together 100, with earlier ones served first:
    // 50, 50, 50 becomes 50, 50, 0.
    p[75] = static_cast<uint8_t>(std::min<int>(p[75], 50));
    p[77] = static_cast<uint8_t>(std::min<int>(std::min<int>(p[77], 50), 100 - p[75]));
    p[79] = static_cast<uint8_t>(std::min<int>(std::min<int>(p[79], 50), 100 - p[75] - p[77]));
    const int32_t skills = srvParms.AOSMODE ? 52 : 49;
    for (int32_t k = 0; k < skills; ++k) {
        uint16_t base = 0;
        // A chosen value is stored times ten, so 50 becomes 500. If the same skill is named twice
        // the later entry wins: 30 and then 20 give 200. Skills not chosen are set to 0.
        for (int i = 0; i < 3; ++i)
            if (p[74 + 2 * i] == k) base = static_cast<uint16_t>(p[75 + 2 * i] * 10);
        ch->baseSkill[k] = base;
        // Has to follow the base value, which the default function copies into the effective
        // skill.
        newCharEntries.updateSkillLevel(ch, k);
    }

    const uint16_t hair = Read16(p + 82);
    // An unknown style is no error: the character simply starts without hair. The beard below is
    // handled the same way.
    if (IsHairStyle(hair)) {
        uint16_t colour = Read16(p + 84);
        if (colour < 0x44E || colour > 0x4AD) colour = 0x44E;
        cWorldItem* item = Wear(ch, hair, colour, 11, false);
        if (item == nullptr) return false;
        item->movable = 2;
    }
    const uint16_t beard = Read16(p + 86);
    if (IsBeardStyle(beard) && ch->GetBody() == 400) {
        uint16_t colour = Read16(p + 88);
        if (colour < 0x44E || colour > 0x4AD) colour = 0x44E;
        cWorldItem* item = Wear(ch, beard, colour, 16, false);
        if (item == nullptr) return false;
        item->movable = 2;
    }
    // Made before the gold, which is put into it.
    cWorldItem* pack = newCharEntries.createBackpack(ch);
    if (pack == nullptr) return false;

    const bool male = ch->GetBody() == 400 && ch->trueBody == 400;
    const uint16_t legs = male ? (RandomInt(0, 1) ? 5433 : 5422) : (RandomInt(0, 1) ? 5398 : 5431);
    cWorldItem* item = Wear(ch, legs, Read16(p + 102), male ? 4 : 23, true);
    if (item == nullptr) return false;
    item->type = 0;
    item->dyeable = 1;
    item->hp = 10;
    item = Wear(ch, RandomInt(0, 1) ? 7933 : 5399, Read16(p + 100), 5, true);
    if (item == nullptr) return false;
    item->dyeable = 1;
    item->hp = 10;
    item->def = 1;
    item = Wear(ch, 5903, 647, 3, true);
    if (item == nullptr) return false;
    item->dyeable = 1;
    item->hp = 10;
    item->def = 1;
    item = Wear(ch, 3921, 0, 1, false);
    if (item == nullptr) return false;
    item->hp = 10;
    item->spd = 50;
    item->loDamage = 3;
    item->hiDamage = 15;
    item->hand = 1;

    if (srvParms.STARTGOLD > 0) {
        cWorldItem* gold = itemManager->SpawnItem(ch, srvParms.STARTGOLD, "#", true, kGoldId, 0, false);
        if (gold == nullptr) return false;
        pack->AddItem(gold, -1, -1, false);
    }
    // Set before the kit is added, since that call is given the slot as well. If it fails,
    // CreateNewCharacter takes the entry back.
    currchar[s] = ch->GetIndex();
    return newCharEntries.addNewbieItems(slot, ch);
}

}  // namespace

void cNewCharEntries::Reset() {
    createBackpack = [](cCharacter* c) -> cWorldItem* { return c != nullptr ? c->CreateBackpack() : nullptr; };
    addNewbieItems = [](int32_t slot, cCharacter* c) {
        AddNewbieItems(slot, c);
        return true;
    };
    updateSkillLevel = [](cCharacter* c, int32_t skill) {
        if (c == nullptr || skill < 0 || skill >= kSkillSlots) return;
        c->skill[skill] = c->baseSkill[skill];
    };
}

// Hair and beard numbers interleave but do not overlap; 8258 and 8259 belong to neither.
bool IsHairStyle(uint16_t id) { return (id >= 8251 && id <= 8253) || (id >= 8260 && id <= 8266); }

bool IsBeardStyle(uint16_t id) { return (id >= 8254 && id <= 8257) || (id >= 8267 && id <= 8269); }

void CreateNewCharacter(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t account = acctno[s];
    // Without an account or the managers the request is dropped with no answer to the client.
    if (account < 0 || charManager == nullptr || itemManager == nullptr) return;
    uint8_t* p = buffer[s].Data();
    const char* name = reinterpret_cast<const char*>(p + 10);
    const size_t nameLength = strnlen(name, kNameField);
    if (!AcceptableName(name, nameLength)) {
        LOG('W', "character creation from slot %i refused: the name is empty, has control characters or edge blanks\n",
            slot);
        SendCharRefusal(slot, kRefusedCreation);
        return;
    }
    if (AccountCharacters(account, false, nullptr, 0) >= kMaxCharsPerAccount) {
        LOG('W', "character creation from slot %i refused: account %i holds %i characters already\n", slot, account,
            kMaxCharsPerAccount);
        SendCharRefusal(slot, kRefusedCreation);
        return;
    }
    // Account 0 and the ALWAYSRELOGIN setting are exempt. For others both tests must hold: a
    // character recorded as online and one of the account's characters really in the world.
    if (account != 0 && !srvParms.ALWAYSRELOGIN && accountManager != nullptr &&
        accountManager->GetOnlineChar(account) >= 0 && AccountHasCharInWorld(account)) {
        SendCharRefusal(slot, kOtherCharInWorld);
        return;
    }
    cCharacter* ch = charManager->NewChar(true);
    if (ch == nullptr) return;
    if (!Build(slot, ch, p)) {
        LOG('E', "character creation from slot %i failed: an item could not be made\n", slot);
        // Cleared before the deletion, so that the slot never points at a deleted character.
        currchar[s] = -1;
        charManager->DeleteChar(ch);
        return;
    }
    perm[s] = 1;
    if (accountManager != nullptr) accountManager->AddPlayerToAccountShadow(ch);
    // Online before it enters, as a played character is: the drawing on the
    // way in shows a logged-out player as gone.
    ch->MarkOnline();
    ch->logoutTime = static_cast<int32_t>(kNoLogoutTime);
    Network->EnterWorld(slot);
}
