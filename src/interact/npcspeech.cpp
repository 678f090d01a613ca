/*
 * Answers spoken lines on behalf of pets and townsfolk. NpcSpeechResponders takes a line already
 * in upper case, walks the characters near the speaker, and offers the line first to PetCommand
 * and then, given line of sight, to a fixed sequence of responders. A responder returns false to
 * pass the line on and true to end the search, whether it granted the request or refused it.
 * Commands that need a target store a serial in the connection's addx row and open a target
 * cursor, so the action finishes outside this code. Stabling and claiming are a pair over shared
 * records, as are the trainer's offer and the two fields that remember it.
 */
#include "interact/npcspeech.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/serialmultimap.h"
#include "core/worldtables.h"
#include "gm/targeting.h"
#include "interact/speech.h"
#include "map/lineofsight.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/entries.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "net/tradewindows.h"
#include "server/Timing.h"
#include "server/bankgold.h"
#include "server/mounts.h"
#include "server/range.h"
#include "skills/skilllevel.h"
#include "society/boardquests.h"
#include "society/guildstones.h"
#include "society/npctriggers.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Upper bound on the steps of an area search, so a loop ends even if the iterator never returns
// null.
constexpr int32_t kAreaLimit = 66666;
constexpr int32_t kSightBetweenChars = 0x16;
constexpr int32_t kPetRange = 7;  // below 8
constexpr int32_t kStablePetRange = 8;
constexpr int32_t kTalkRange = 3;
constexpr int32_t kBankerRange = 6;
constexpr int32_t kVendorRange = 4;
constexpr int32_t kEscortRange = 1;
constexpr uint8_t kStableMasterType = 1;
constexpr int32_t kChaosGuardAi = 6;
constexpr int32_t kOrderGuardAi = 7;
constexpr int32_t kBankerAi = 8;
constexpr int32_t kEscortQuest = 255;
constexpr uint16_t kChaosShield = 0x1BC3;
constexpr uint16_t kOrderShield = 0x1BC4;
constexpr uint16_t kDeedGraphic = 0x14F0;
constexpr int32_t kVendorDeedType = 217;
constexpr int32_t kVendorDeedValue = 2000;
constexpr uint8_t kSummonedBit = 0x20;
// Skills are held in tenths of a percent, so 250 stands for 25 percent.
constexpr int32_t kTrainerCeiling = 250;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Plain substring search that respects case: both sides must already be upper case, and a keyword
// also matches inside a longer word. Callers put a blank before a keyword when something has to
// precede it, as in " BUY".
bool Has(const char* upper, const char* keyword) { return strstr(upper, keyword) != nullptr; }

// Reads at most max bytes, so a fixed-size name field that is completely filled and has no
// terminator is not overrun.
std::string Upper(const char* text, size_t max) {
    std::string out(text, strnlen(text, max));
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

// The line names the character; an empty name names nobody.
bool Names(const char* upper, const cCharacter* c) {
    // The emptiness test is needed because strstr finds an empty string in every text. The name
    // may appear anywhere in the line, even within another word, so a short name such as "AN"
    // matches very easily.
    const std::string name = Upper(c->name, sizeof c->name);
    return !name.empty() && strstr(upper, name.c_str()) != nullptr;
}

bool HumanBody(const cCharacter* c) { return c->GetBody() == 0x0190 || c->GetBody() == 0x0191; }

// Yields an empty string, not null, for a number outside 0..255, so the result can go straight
// into Format or have its first character tested.
const char* RegionName(int32_t number) {
    if (number < 0 || number > 255) return "";
    return region[static_cast<uint32_t>(number)].name;
}

void Say(int32_t slot, cCharacter* npc, const std::string& text, bool timed = false) {
    NpcTalk(slot, npc, text.c_str(), timed);
}
void SayAround(cCharacter* npc, const std::string& text, bool timed = false) {
    NpcTalkAllInRange(npc, text.c_str(), timed);
}

// Output beyond 511 characters is cut off. The arguments go through C varargs, so a std::string
// must be passed as c_str() and each type must fit its format specifier.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    snprintf(text, sizeof text, format, args...);
    return text;
}

// The pet drawn anew to the clients that can see it now.
void DrawToClientsInRange(const cCharacter* pet) {
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (CharsInVisualRange(viewer, pet)) DrawChar(all.GetSlot(), pet, false);
}

// ---- Pets ----

bool PetObeys(const cCharacter* pet, const char* upper, const cCharacter* speaker) {
    // Player vendors also carry an owner serial, so they are excluded here, or their owner could
    // order them about like pets.
    if (pet->doppelganger < 0 || pet->IsPlayerVendor()) return false;
    // The owner or a game master may command the pet. For a game master the ownership test is
    // skipped, but the range and the naming still count.
    if (pet->ownSerial != speaker->serial && !speaker->HasGMRights()) return false;
    if (!speaker->WithinDistance(pet, kPetRange)) return false;
    return Has(upper, "ALL ") || Names(upper, pet);
}

}  // namespace

// Keywords are tested in a fixed order and the first hit wins: "REX STOP AND GUARD" is taken as a
// guard order, because GUARD is tested before STOP. After a true result the caller must not touch
// the pet again, since RELEASE may have deleted it.
bool PetCommand(cCharacter* pet, const char* upper, cCharacter* speaker, int32_t slot) {
    if (pet == nullptr || speaker == nullptr || !PetObeys(pet, upper, speaker)) return false;
    const uint32_t s = S(slot);
    if (Has(upper, " FOLLOW")) {
        speaker->guarded = 0;
        if (Has(upper, " ME")) {
            pet->SetFollowTarget(speaker);
            pet->wanderMode = 1;
            PlayMonsterSound(pet, 0);
        } else {
            // The cursor reply arrives later as a separate packet, so the pet's serial waits in
            // the connection's addx row until then.
            addx[s] = pet->serial;
            TargetCursor(slot, 117, "Click on the target to follow.");
        }
        return true;
    }
    if (Has(upper, " KILL") || Has(upper, " ATTACK")) {
        // Refused before guarded is cleared, so a guard order given earlier stays in force. The
        // false result means the line is still offered to the responders.
        if (pet->InGuardedRegion()) {
            SysMessage(slot, "You cant have pets attack in town!");
            return false;
        }
        speaker->guarded = 0;
        addx[s] = pet->serial;
        TargetCursor(slot, 118, "Select the target to attack.");
        return true;
    }
    if (Has(upper, " FETCH") || Has(upper, " GET")) {
        speaker->guarded = 0;
        addx[s] = pet->serial;
        TargetCursor(slot, 124, "Click on the object to fetch.");
        return true;
    }
    if (Has(upper, " COME")) {
        speaker->guarded = 0;
        pet->SetFollowTarget(speaker);
        pet->wanderMode = 1;
        SysMessage(slot, "Your pet begins following you.");
        return true;
    }
    if (Has(upper, " GUARD")) {
        addx[s] = pet->serial;
        // Whether ME was said travels along in addy; the cursor is opened in both cases.
        addy[s] = Has(upper, " ME") ? 1 : 0;
        TargetCursor(slot, 120, "Click on the char to guard.");
        return true;
    }
    if (Has(upper, " STOP") || Has(upper, " STAY")) {
        speaker->guarded = 0;
        pet->ClearFollowTarget();
        pet->ClearCombatTarget();
        // Toggling flips the state, so it is done only for a pet at war; otherwise a peaceful pet
        // told to stay would enter war mode.
        if (pet->war != 0) ToggleWarMode(pet);
        pet->wanderMode = 0;
        return true;
    }
    if (Has(upper, " TRANSFER")) {
        speaker->guarded = 0;
        addx[s] = pet->serial;
        TargetCursor(slot, 119, "Select character to transfer your pet to.");
        return true;
    }
    if (Has(upper, " RELEASE")) {
        speaker->guarded = 0;
        // A creature with a limited life has its end moved up to the present moment. Zero means no
        // limit is set and must stay zero, or releasing an ordinary pet would give it an expiry
        // time.
        if (pet->lifetime != 0) pet->lifetime = servertime;
        pet->ClearFollowTarget();
        pet->wanderMode = 4;
        pet->SetOwnSerial(-1);
        pet->priv2 = static_cast<uint8_t>(pet->priv2 & ~kSummonedBit);
        SoundEffect(pet, 0x1FE);
        SayAround(pet, Format("*%s appears to have decided that it is better off without a master *", pet->name));
        // Deletion comes last because the sound and the farewell still need the pet and its name.
        if (srvParms.TAMED_DISAPPEAR == 1 && charManager != nullptr) charManager->DeleteChar(pet);
        return true;
    }
    return false;
}

// ---- Stable masters ----

bool NpcStable(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    // Distance to the stable master is not tested here; the limit is the kResponderRange check in
    // NpcSpeechResponders. A call from elsewhere would have to check it itself.
    if (npc->npcType != kStableMasterType || !Has(upper, "STABLE")) return false;
    cCharacter* pet = nullptr;
    cAreaCharIterator area(speaker->pos);
    for (int32_t n = 0; n < kAreaLimit && pet == nullptr; ++n) {
        cCharacter* c = area.Next();
        if (c == nullptr) break;
        // A ridden mount or a shrunk pet is not standing there to be taken.
        if (c->ownSerial != speaker->serial || c->stableMaster != 0 || c->doppelganger < 0 || c == speaker) continue;
        // The pet must be named in the line; the first match ends the loop through the condition
        // on pet. "STABLE REX" takes Rex, while "STABLE" alone leads to the question which pet is
        // meant.
        if (speaker->WithinDistance(c, kStablePetRange) && Names(upper, c)) pet = c;
    }
    if (pet == nullptr) {
        Say(slot, npc, "which pet?");
        return true;
    }
    RemoveCharFromView(pet, false);
    pet->war = 0;
    pet->SetAttacker(nullptr);
    speaker->war = 0;
    speaker->ClearCombatTarget();
    // Stabling is spread over several records: the pet's place in mapRegions, its stableMaster,
    // the start time and the entry in stabledpets. NpcClaim reverses them, and it finds pets
    // through stabledpets alone, so a pet lacking that entry could not be claimed. Change both
    // functions together.
    if (mapRegions != nullptr) mapRegions->RemoveChar(pet);
    pet->stablingTime = 0;
    pet->stableMaster = npc->serial;
    SetStabledSince(pet->serial, GetClock());
    stabledpets.Add(npc->serial, pet->serial);
    Say(slot, npc, Format("Your pet is now stabled, say claim %s to claim your pet", Upper(pet->name, sizeof pet->name).c_str()));
    return true;
}

bool NpcClaim(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (npc->npcType != kStableMasterType) return false;
    const char* after = strstr(upper, "CLAIM");
    if (after == nullptr) return false;
    // The pet's name is looked for only behind the word CLAIM, so a name spoken earlier in the
    // line does not count.
    after += strlen("CLAIM");
    cCharacter* pet = nullptr;
    for (int32_t serial : stabledpets.GetValues(npc->serial)) {
        cCharacter* c = FindCharBySerial(serial);
        if (c != nullptr && c->ownSerial == speaker->serial && c->stableMaster != 0 && Names(after, c)) {
            pet = c;
            break;
        }
    }
    if (pet == nullptr) {
        Say(slot, npc, "sorry, I can't return that pet");
        return true;
    }
    // The fee grows with stablingTime in units of 600, is rounded down, and has a flat 5 added.
    // With a stablingTime of 1500 and a STABLING_FEE of 3 this is 2.5 * 3 = 7.5, rounded to 7, so
    // 12 gold.
    const int32_t fee =
        static_cast<int32_t>(std::floor(pet->stablingTime * (1.0 / 600.0) * srvParms.STABLING_FEE)) + 5;
    Say(slot, npc, Format("That's %i gold pieces", fee));
    if (!speaker->CanAfford(fee)) {
        Say(slot, npc, Format("you can't afford that %i", fee));
        return true;
    }
    // Nothing has been changed up to this point, so a speaker who cannot pay leaves the pet
    // stabled and can ask again later.
    speaker->PayGold(fee);
    stabledpets.Remove(npc->serial, pet->serial);
    pet->stableMaster = 0;
    SetStabledSince(pet->serial, GetClock());
    pet->stablingTime = 0;
    // The pet goes back into the region map before it is drawn, so it is on the map again when
    // clients learn of it.
    if (mapRegions != nullptr) mapRegions->AddChar(pet);
    DrawToClientsInRange(pet);
    Say(slot, npc, "Thx! Here's your pet");
    return true;
}

// ---- Guild guards ----

namespace {

// One row for each kind of guild guard: the AI that marks the guard, the words to say, the guild
// type served and the one turned away, and the shield to hand out. Another guard of this sort
// needs a new row and no new code.
struct ShieldRule {
    int32_t guardAi;
    const char* keyword;
    int32_t guildType;
    int32_t otherType;
    uint16_t graphic;
    int32_t scriptItem;
    const char* noGuild;
    const char* otherGuild;
};
constexpr ShieldRule kShieldRules[] = {
    {kChaosGuardAi, "CHAOS SHIELD", 2, 1, kChaosShield, 28, "You must be in a chaos guild to get a shield!",
     "Sorry but you are in a order guild!"},
    {kOrderGuardAi, "ORDER SHIELD", 1, 2, kOrderShield, 29, "You must be in a order guild to get a shield!",
     "Sorry but you are in a chaos guild!"},
};

}  // namespace

bool NpcGuildShields(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (!speaker->WithinDistance(npc, kTalkRange)) return false;
    for (const ShieldRule& rule : kShieldRules) {
        if (npc->npcAiType != rule.guardAi || !Has(upper, rule.keyword)) continue;
        if (speaker->guildNumber <= 0) {
            Say(slot, npc, rule.noGuild, true);
            return true;
        }
        const int32_t type = guildManager != nullptr ? guildManager->GetGuildType(speaker->guildNumber) : 0;
        if (type == rule.otherType) {
            Say(slot, npc, rule.otherGuild, true);
            return true;
        }
        // A guild of neither type gets no shield and no spoken answer, yet the line counts as
        // handled.
        if (type != rule.guildType) return true;
        if (speaker->CountItems(rule.graphic, -1, -1) > 0) {
            Say(slot, npc, "you already have a shield!", true);
            return true;
        }
        speaker->DeleteHeldItemsById(rule.graphic);
        if (itemManager != nullptr) itemManager->SpawnItemInPack(slot, rule.scriptItem, false);
        Say(slot, npc, "Hi fellow guild member,here is your new shield.", true);
        return true;
    }
    return false;
}

// ---- Townsfolk ----

bool NpcSmallTalk(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t) {
    // The three topics below are tested in order, so a line with both NAME and TIME is answered
    // with the name only.
    if (npc->IsEvilNpc() || !HumanBody(npc) || !speaker->WithinDistance(npc, kTalkRange)) return false;
    if (Has(upper, "NAME")) {
        SayAround(npc, Format("Hi my name is %s.", npc->name));
        return true;
    }
    if (Has(upper, "TIME")) {
        const cTimeLightParms& t = timeLightParms;
        const char* half = t.AMPM != 0 || t.HOUR == 12 ? "evening" : "morning";
        SayAround(npc, Format("It is now %2.2d : %2.2d in the %s.", t.HOUR, t.MINUTE, half));
        return true;
    }
    if (Has(upper, "LOCATION") || Has(upper, "WHERE AM I")) {
        const char* name = RegionName(speaker->region);
        SayAround(npc, name[0] != 0 ? Format("You are in %s", name) : std::string("You are in the wilderness"));
        SayAround(npc, Format("%i %i (%i)", speaker->pos.x, speaker->pos.y, speaker->pos.z));
        return true;
    }
    return false;
}

// ---- Player vendors ----

bool NpcPackUp(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (!npc->IsPlayerVendor() || npc->ownSerial != speaker->serial || !speaker->WithinDistance(npc, kTalkRange) ||
        !Has(upper, "PACKUP"))
        return false;
    // Packing up deletes the vendor: what it holds must leave it first.
    const cWorldItem* pack = npc->GetBackpack();
    int32_t cursor = 0;
    // One call is enough, as the question is whether the backpack holds anything at all. A vendor
    // without a backpack counts as having no goods.
    const cWorldItem* goods = pack != nullptr ? NextItemInContainer(pack->serial, cursor) : nullptr;
    if (npc->holdGold > 0 || goods != nullptr) {
        SysMessage(slot, "Take your gold and goods first.");
        return true;
    }
    cWorldItem* deed = itemManager != nullptr
                           ? itemManager->SpawnItem(speaker, 1, "employment deed", false, kDeedGraphic, 0, true)
                           : nullptr;
    // The deed is made before the vendor is deleted. If it cannot be made, the vendor stays, and
    // the owner does not lose both.
    if (deed == nullptr) return true;
    deed->type = kVendorDeedType;
    deed->value = kVendorDeedValue;
    deed->Refresh();
    // Copied because the message below is sent after the character that owns the name has been
    // deleted.
    const std::string name(npc->name, strnlen(npc->name, sizeof npc->name));
    if (charManager != nullptr) charManager->DeleteChar(npc);
    SysMessage(slot, Format("Packed up vendor %s.", name.c_str()).c_str());
    return true;
}

// Pays out the gold a vendor holds, less the vendor's share. Ownership is checked here because
// NpcVendor passes on anyone who addresses the vendor.
void PlayerVendorPayout(int32_t slot, cCharacter* vendor) {
    cCharacter* owner = charManager != nullptr ? charManager->GetChar(currchar[S(slot)]) : nullptr;
    if (vendor == nullptr) return;
    if (owner == nullptr || vendor->ownSerial != owner->serial) {
        Say(slot, vendor, "I don't work for you!");
        return;
    }
    if (vendor->holdGold <= 0) {
        Say(slot, vendor, "I have no gold waiting for you.");
        return;
    }
    int32_t total = vendor->holdGold;
    int32_t kept = 0;
    int32_t paid = 0;
    // One payout covers a single stack. The fixed shares, 6554 kept and 58981 paid, add up to
    // 65535, and whatever exceeds the stack stays in holdGold for the next request.
    if (total > kMaxStackAmount) {
        total = kMaxStackAmount;
        kept = 6554;
        paid = 58981;
        vendor->holdGold -= kMaxStackAmount;
    } else if (total >= 10) {
        // The vendor keeps a tenth, rounded down, and the owner gets the rest: of 25 gold, 2 are
        // kept and 23 paid. Below 10 gold the vendor keeps everything, paid stays 0 and no gold is
        // created.
        kept = total / 10;
        paid = total - kept;
        vendor->holdGold = 0;
    } else {
        kept = total;
        vendor->holdGold = 0;
    }
    if (paid > 0 && itemManager != nullptr)
        itemManager->SpawnItemUpdateStatus(slot, owner, paid, "#", true, kGoldId, 0, true, true);
    Say(slot, vendor,
        Format("Today's purchases total %i gold. I am keeping %i gold for myself. Here is the remaining %i gold. "
               "Have a nice day.",
               total, kept, paid));
}

// ---- Triggers and escorts ----

bool NpcTriggerWord(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    // A box rather than WithinDistance: up to 4 tiles along x and y and up to 5 in height, on the
    // same plane.
    if (npc->pos.plane != speaker->pos.plane || std::abs(npc->pos.x - speaker->pos.x) > 4 ||
        std::abs(npc->pos.y - speaker->pos.y) > 4 || std::abs(npc->pos.z - speaker->pos.z) > 5)
        return false;
    // Without the test for an empty word, the substring search below would match any line spoken
    // nearby.
    if (npc->trigger == 0 || npc->trigWord[0] == 0) return false;
    const std::string word = Upper(npc->trigWord, sizeof npc->trigWord);
    if (!Has(upper, word.c_str())) return false;
    // A disabledUntil of zero means the trigger is not held back. While the time is still ahead,
    // the refusal also ends the search, so no other character answers.
    if (npc->disabledUntil != 0 && !TimeReached(servertime, npc->disabledUntil)) {
        SayAround(npc, "I'm a little busy now! Leave me be!");
        return true;
    }
    TriggerNpc(slot, npc, 1);
    return true;
}

bool NpcEscort(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t) {
    if (npc->questType != kEscortQuest || !speaker->WithinDistance(npc, kEscortRange)) return false;
    const char* destination = RegionName(npc->questDestRegion);
    const bool takeOn = Has(upper, "I WILL TAKE THEE");
    // An offer made to an escort that already follows someone is not dropped: it falls through to
    // the answers below, which tell the speaker who leads.
    if (takeOn && !npc->HasFollowTarget()) {
        npc->SetFollowTarget(speaker);
        npc->wanderMode = 1;
        // The setting is scaled by 1000 to match servertime, so a value of 600 puts the end of the
        // escort's life 600000 ticks ahead.
        npc->lifetime = servertime + static_cast<uint32_t>(srvParms.ESCORTACTIVEEXPIRE) * 1000u;
        SayAround(npc, Format("Lead on! Payment shall be made when we arrive at %s.", destination));
        MsgBoardQuestEscortRemovePost(npc);
        return true;
    }
    if (!takeOn && !Has(upper, "DESTINATION")) return false;
    if (npc->HasFollowTarget()) {
        const cCharacter* leader = npc->GetFollowTarget();
        if (leader == speaker)
            SayAround(npc, Format("Lead on to %s. I shall pay thee when we arrive.", destination));
        else
            SayAround(npc, Format("I am already being escorted to %s by %s.", destination,
                                  leader != nullptr ? leader->name : ""));
    } else {
        SayAround(npc, Format("I am seeking an escort to %s. Wilt thou take me there?", destination));
    }
    return true;
}

// ---- Bankers ----

int32_t ReadBankAmount(const char* upper, const char* keyword) {
    // Returns 0 for no usable amount. The keyword must open the line, unlike in the caller's test:
    // "WITHDRAW 50" gives 50, while "PLEASE WITHDRAW 50" gives 0 and the banker passes the line
    // on. Text after the digits is ignored.
    const size_t n = strlen(keyword);
    if (strncmp(upper, keyword, n) != 0) return 0;
    const char* p = upper + n;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') {
        if (!isdigit(static_cast<unsigned char>(p[1]))) return 0;
    } else if (!isdigit(static_cast<unsigned char>(*p))) {
        return 0;
    }
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise be
    // mistaken for a new one.
    errno = 0;
    const long long v = strtoll(p, nullptr, 10);
    // Negative amounts end here, including one too low for long long, which strtoll turns into its
    // minimum. Amounts that are too large are limited instead: 5000000000 becomes INT32_MAX.
    if (v < 1) return 0;
    if (errno == ERANGE || v > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

bool NpcBanker(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (npc->npcAiType != kBankerAi || !speaker->WithinDistance(npc, kBankerRange)) return false;
    // Tested first, so any line containing BANK opens the bank box, even if it also names another
    // service.
    if (Has(upper, "BANK")) {
        GetBankBox(slot, speaker);
        return true;
    }
    if (Has(upper, "BALANCE")) {
        SayAround(npc, Format("%s's balance as of now is %i.", speaker->name, speaker->CountBankGold()), true);
        return true;
    }
    if (Has(upper, "CHECK")) {
        const int32_t amount = ReadBankAmount(upper, "CHECK");
        if (amount == 0) return false;
        MakeBankCheck(npc, speaker, amount, slot);
        return true;
    }
    if (Has(upper, "WITHDRAW")) {
        const int32_t amount = ReadBankAmount(upper, "WITHDRAW");
        if (amount == 0) return false;
        WithdrawGold(npc, speaker, amount, slot);
        return true;
    }
    // An empty trigger has to be excluded because it would match every line. The comparison is
    // with upper-case text, so a trigger holding lower-case letters cannot match.
    if (srvParms.USESPECIALBANK != 0 && srvParms.SPECIALBANKTRIGGER[0] != 0 &&
        Has(upper, srvParms.SPECIALBANKTRIGGER)) {
        GetItemsBankBox(slot, speaker);
        return true;
    }
    return false;
}

// ---- Trainers ----

namespace {

std::string LowerName(int32_t skill, bool capital) {
    std::string name = cSkills::GetSkillName(skill);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (capital && !name.empty()) name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    return name;
}

}  // namespace

bool NpcTrainer(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (!speaker->WithinDistance(npc, kTalkRange) || !HumanBody(npc)) return false;
    if (!Has(upper, "TRAIN") && !Has(upper, "TEACH") && !Has(upper, "LEARN")) return false;
    // Any new request for teaching withdraws the speaker's earlier offer; the field is set again
    // only when a new offer is made below.
    speaker->traineeSerial = -1;
    const int32_t skills = srvParms.AOSMODE ? 52 : 49;
    for (int32_t k = 0; k < skills; ++k) {
        // Skills are tried by number, and the first whose name occurs in the line is answered, so
        // one line gets an answer about one skill. The names have to be upper case for this to
        // match.
        if (!Has(upper, cSkills::GetSkillName(k))) continue;
        std::string answer;
        if (npc->baseSkill[k] > 10 && npc->canTrain != 0) {
            answer = Format("Thou wishest to learn of %s?", LowerName(k, false).c_str());
            const uint32_t sum = speaker->GetSkillSum();
            if (speaker->baseSkill[k] >= kTrainerCeiling) {
                // The cap is set in whole points while the sum is in tenths: a SKILLCAP of 700 is
                // compared as 7000. The 64-bit product keeps a large setting from overflowing.
                answer += " I can teach thee no more than thou already knowest!";
            } else if (static_cast<int64_t>(sum) >= int64_t{srvParms.SKILLCAP} * 10) {
                answer += " I can teach thee no more. Thou already knowest too much!";
            } else {
                const int32_t a = npc->GetTrainAmount(speaker, k, static_cast<int32_t>(sum));
                // The price is one gold for each tenth taught. With a skill of 100 and an amount
                // of 200, the offer reads 30 percent for 200 gold.
                answer += Format(" Very well I, can train thee up to the level of %i percent for %i gold. Pay for "
                                 "less and I shall teach thee less.",
                                 (a + speaker->baseSkill[k]) / 10, a);
                // The offer is remembered on both sides: the speaker keeps the trainer's serial
                // and the trainer keeps the skill number. Both belong together, and a later
                // request to the same trainer overwrites skillTaught.
                speaker->traineeSerial = npc->serial;
                npc->skillTaught = static_cast<uint8_t>(k);
            }
        } else {
            answer = "I am sorry but I cannot train thee in that skill.";
        }
        Say(slot, npc, answer);
        return true;
    }
    // No skill was named, so the value 0xFF, which is no skill number, replaces any earlier choice
    // before the list is spoken.
    npc->skillTaught = 0xFF;
    std::string list = "I can teach thee the following skills: ";
    int32_t listed = 0;
    for (int32_t k = 0; k < skills; ++k) {
        if (npc->baseSkill[k] < 10 || speaker->baseSkill[k] >= kTrainerCeiling) continue;
        list += LowerName(k, true) + ", ";
        ++listed;
    }
    if (listed > 0 && npc->canTrain != 0) {
        // Each name was added with a comma and a blank. The last comma becomes a full stop and the
        // blank is dropped: "Magery, Tactics, " ends as "Magery, Tactics.". With nothing listed
        // this would damage the heading, hence the check on listed.
        list.replace(list.size() - 2, 1, ".");
        list.pop_back();
        Say(slot, npc, list);
    } else {
        Say(slot, npc, "I am sorry, but I have nothing to teach thee");
    }
    return true;
}

// ---- Vendors ----

bool IsVendorAddressed(const cCharacter* vendor, const char* upper) {
    return Has(upper, "VENDOR") || Has(upper, "SHOPKEEPER") || Names(upper, vendor);
}

bool NpcVendor(cCharacter* npc, const char* upper, cCharacter* speaker, int32_t slot) {
    if (!speaker->WithinDistance(npc, kVendorRange)) return false;
    if (Has(upper, " BUY")) {
        if (!IsVendorAddressed(npc, upper)) return false;
        if (npc->IsPlayerVendor()) {
            addx[S(slot)] = npc->serial;
            Say(slot, npc, "What would you like to buy?");
            TargetCursor(slot, 224, " ");
            return true;
        }
        // A result of 0 does not end the matter: the line goes on to the GOLD and SELL tests
        // below.
        if (cTargets::OpenBuyWindow(slot, npc) != 0) return true;
    }
    if (Has(upper, " GOLD")) {
        if (!IsVendorAddressed(npc, upper)) return false;
        // Other vendors hold no payout, so for them the word GOLD is passed over and the line may
        // still be a request to sell.
        if (npc->IsPlayerVendor()) {
            PlayerVendorPayout(slot, npc);
            return true;
        }
    }
    if (Has(upper, " SELL") && IsVendorAddressed(npc, upper)) {
        SendSellList(slot, npc);
        return true;
    }
    return false;
}

// ---- The responders in turn ----

bool NpcSpeechResponders(int32_t slot, cCharacter* speaker, const char* upper) {
    if (speaker == nullptr || upper == nullptr) return false;
    const bool present = speaker->IsOnline() != 0 && speaker->dead == 0;
    // A game master's command that needs no character nearby, so it is handled before the search.
    if (Has(upper, "#EMPTY") && present && speaker->HasGMRights()) {
        TargetCursor(slot, 71, "Select container to empty:");
        return true;
    }
    if (!present) return false;
    using Responder = bool (*)(cCharacter*, const char*, cCharacter*, int32_t);
    // The order decides who answers when a line fits several roles of the same character. It does
    // not rank characters: the first one in the area with any fitting role ends the search.
    static constexpr Responder kInTurn[] = {NpcStable,  NpcClaim,       NpcGuildShields, NpcSmallTalk,
                                            NpcPackUp,  NpcTriggerWord, NpcEscort,       NpcBanker,
                                            NpcTrainer, NpcVendor};
    cAreaCharIterator area(speaker->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cCharacter* npc = area.Next();
        if (npc == nullptr) break;
        if (npc == speaker || npc->npc == 0 || npc->freeFlag != 0 || !speaker->WithinDistance(npc, kResponderRange))
            continue;
        // A pet that obeys does not end the search, so "ALL FOLLOW ME" reaches every pet in range.
        // It stands before the line of sight test, so pets also obey when out of sight. The pet
        // may be gone after the call, and continue avoids using it again.
        if (PetCommand(npc, upper, speaker, slot)) continue;
        if (!LineOfSight(slot, speaker->pos, npc->pos, kSightBetweenChars)) continue;
        for (Responder responder : kInTurn)
            if (responder(npc, upper, speaker, slot)) return true;
    }
    return false;
}

void InstallNpcSpeechEntries() {
    // Lets other code ask about the guarded flag that PetCommand clears; a null character counts
    // as not guarded. It has to run before that entry is first used.
    laterEntries.isGuarded = [](const cCharacter* c) { return c != nullptr && c->guarded != 0; };
}
