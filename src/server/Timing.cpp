/*
 * Runs the server's periodic work from RunPeriodicChecks, a fixed sequence of jobs, many paced by
 * a deadline in `pass` that is compared with servertime and moved on when the job runs. The
 * character checks use a second set of deadlines, checkTimers, moved on only after the walk over
 * the players, so the surroundings of all players are judged by the same timers. Jobs owned by
 * other parts are reached through passEntries, and an unset entry there is skipped.
 * ResetPeriodicChecks drops this state and the next pass builds it anew.
 */
#include "server/Timing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/serialmultimap.h"
#include "map/sregions.h"
#include "net/Network.h"
#include "net/client.h"
#include "net/lightpackets.h"
#include "net/login.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/checks.h"
#include "server/htmlpages.h"
#include "server/lighttime.h"
#include "server/passstate.h"
#include "server/positionfile.h"
#include "society/boats.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldmain.h"

int32_t shopRestockRate = 5;
uint32_t lightFadeDeadline = 0;
uint8_t lightFadeDown = 0;
cPassEntries passEntries;

namespace {

constexpr int32_t kAreaLimit = 66665;
constexpr int32_t kNearTiles = 24;
constexpr uint32_t kAntiMacroWaitMs = 180000;

// A computed deadline never lands on 0, which reads as "none" or "due now".
uint32_t Ahead(uint32_t ms) {
    // The sum may wrap: servertime 4294967290 plus 6 ms gives 0, which is stored as 1, a single
    // millisecond late.
    const uint32_t t = servertime + ms;
    return t == 0 ? 1 : t;
}

// Deadlines of the pass; 0 is due in the first pass.
struct cPassDeadlines {
    // While this is false, the next pass creates the check timers and puts the anti-macro and
    // position file jobs a full interval ahead, instead of leaving them due at once.
    bool started = false;
    uint32_t network = 0;
    uint32_t houseDecay = 0;
    uint32_t macroQuery = 0;
    uint32_t macroReplies = 0;
    uint32_t positionFile = 0;
    uint32_t spawnRegions = 0;
    uint32_t htmlPage = 0;
    uint32_t gameMinute = 1;
    uint32_t lightResend = 0;
    uint32_t spawnerFlags = 0;
    uint32_t itemChecks = 0;
    uint32_t restock = 0;
};
cPassDeadlines pass;
std::unique_ptr<cCheckTimers> checkTimers;
// When each stabled pet's unused time was last counted, by serial; only
// pets that are stabled now.
std::map<int32_t, uint32_t> stablingBase;

// Here 0 means due at once. cCheckTimers::IsDue reads 0 the other way, as a timer that is not set.
bool Due(uint32_t deadline) { return deadline == 0 || TimeReached(servertime, deadline); }
// A wrap of the clock makes the job due whatever its deadline says, so a deadline from before the
// wrap cannot hold it back.
bool DueOrWrapped(uint32_t deadline) { return clockWrapped != 0 || Due(deadline); }

void AdvanceGameClock() {
    cTimeLightParms& t = timeLightParms;
    // A 12-hour clock running from 1 to 12. At 12:59 the hour goes back to 1 and AMPM flips, and
    // the day advances only when AMPM was 1: 12:59 with AMPM 1 becomes 1:00 with AMPM 0 on the
    // next day.
    if (t.MINUTE < 59) {
        ++t.MINUTE;
    } else {
        t.MINUTE = 0;
        if (t.HOUR < 12) {
            ++t.HOUR;
        } else {
            t.HOUR = 1;
            if (t.AMPM == 1) ++t.DAY;
            t.AMPM = t.AMPM ? 0 : 1;
        }
    }
    const int32_t seconds = t.SECONDSPERUOMINUTE > 0 ? t.SECONDSPERUOMINUTE : 5;
    pass.gameMinute = Ahead(static_cast<uint32_t>(seconds) * 1000u);
    // The moons move on the new minute, so this must follow the clock step. MOON1 steps at minutes
    // 0, 8, ... 56, a full round of its 8 phases each game hour; MOON2 steps at 0, 3, ... 57, 20
    // times an hour.
    if (t.MINUTE % 8 == 0) t.MOON1 = static_cast<uint8_t>((t.MOON1 + 1) % 8);
    if (t.MINUTE % 3 == 0) t.MOON2 = static_cast<uint8_t>((t.MOON2 + 1) % 8);
}

// The walk over every character: the stabled pets' unused time, and the
// deadlines nobody looked at kept within reach. A pet counts while it is
// stored under a stable master and exists; the base times of pets that left
// the stable or were deleted go with this walk.
void SweepCharacters() {
    const uint32_t clock = GetClock();
    std::map<int32_t, uint32_t> kept;
    for (cAllCharsIterator it; cCharacter* c = it.GetChar(); it.Next()) {
        c->PinOverdueDeadlines(servertime);
        if (c->npcType != 1) continue;
        for (int32_t petSerial : stabledpets.GetValues(c->serial)) {
            cCharacter* pet = FindCharBySerial(petSerial);
            if (pet == nullptr) continue;
            const auto base = stablingBase.find(petSerial);
            // A pet seen for the first time has no base yet and only gets one below. Later sweeps
            // add whole seconds: a base 660500 ms old adds 660.
            if (base != stablingBase.end()) pet->stablingTime += static_cast<int32_t>((clock - base->second) / 1000u);
            kept[petSerial] = clock;
        }
    }
    // Only pets met in this walk are in `kept`, so the swap is what forgets the others.
    stablingBase.swap(kept);
    PinStarvation(servertime);
}

// The walk over every item: the spawners' decay bit cleared, and the
// deadlines nobody looked at kept within reach.
void SweepItems() {
    for (cAllItemsIterator it; cWorldItem* item = it.Current(); it.Next()) {
        item->PinOverdueDeadlines(servertime);
        const int32_t t = item->type;
        if ((t >= 61 && t <= 65) || t == 69 || t == 125) item->priv = static_cast<uint8_t>(item->priv & ~0x01);
    }
}

// Milliseconds between two steps of a sailing ship, rounded.
uint32_t BoatStepMs() {
    const double ms = static_cast<double>(srvParms.BOAT_SPEED) * 1000.0;
    // A BOAT_SPEED of 0.25 gives 250 ms. Zero or a negative setting gives 0, which lets a ship
    // step again as soon as it is looked at.
    return ms > 0.0 ? static_cast<uint32_t>(std::lround(ms)) : 0u;
}

bool CharDue(const cCharacter* c, const cCheckTimers& timers) {
    // Timers 0, 1 and 2 let through only the characters they concern, while 3, 4 or a clock wrap
    // let everyone through. A timer added here must also go into anyCharDue in WalkAround, or the
    // walk is skipped when only that timer is due.
    if (!c->tamed && timers.IsDue(0)) return true;
    if (c->tamed && timers.IsDue(1)) return true;
    if (c->wanderMode == 1 && timers.IsDue(2)) return true;
    return timers.IsDue(3) || timers.IsDue(4) || clockWrapped != 0;
}

void WalkAround(int32_t slot, cCharacter* player, const cCheckTimers& timers, bool itemsDue) {
    CheckRegeneration(player, servertime);
    CheckPlayer(player, timers, servertime);
    // With none of the character timers due no character can be: the walk
    // over everyone near each player would find nothing to do in most passes.
    const bool anyCharDue = timers.IsDue(0) || timers.IsDue(1) || timers.IsDue(2) || timers.IsDue(3) ||
                            timers.IsDue(4) || clockWrapped != 0;
    if (anyCharDue) {
        cAreaCharIterator around(player->pos);
        // The count bounds the walk even if the iterator never returns null.
        for (int32_t n = 0; n < kAreaLimit; ++n) {
            cCharacter* c = around.Next();
            if (c == nullptr) break;
            if (!CharDue(c, timers)) continue;
            CheckCharacterInArea(c, player->WithinDistance(c, kNearTiles), timers);
        }
    }
    std::vector<cWorldItem*> sailing;
    cAreaItemIterator around(player->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cWorldItem* item = around.Next();
        if (item == nullptr) break;
        if (itemsDue) {
            CheckItem(item);
            // The item's fields steer the sound: morey is the range in tiles, below 25, morez the
            // chance in percent and morex the sound number, split into two bytes. A morex of
            // 0x0102 is sent as 1 and 2.
            if (item->type == 88 && item->morey < 25 && player->WithinDistance(item, item->morey) &&
                RandomInt(1, 100) <= item->morez)
                SoundEffectAtItemToSocket(item, slot, static_cast<uint8_t>(item->morex >> 8),
                                          static_cast<uint8_t>(item->morex & 0xFF));
        } else if (item->type == kShipType && (item->type2 == 1 || item->type2 == 2) &&
                   TimeReached(servertime, item->boatStepTime)) {
            sailing.push_back(item);
        }
    }
    // Stepped after the walk: a step moves the ship and its parts between
    // grid cells, which the walk must not see half done.
    for (cWorldItem* ship : sailing) {
        // Set before the next player's walk starts, so with a step time above 0 a ship near two
        // players moves once, not once for each of them.
        ship->boatStepTime = servertime + BoatStepMs();
        // With type2 1 the ship moves along its heading, with 2 straight backwards: heading 6
        // gives (6 + 4) % 8 = 2.
        MoveBoat(slot, ship->type2 == 1 ? ship->dir : (ship->dir + 4) % 8, ship);
    }
}

}  // namespace

uint32_t SecondsToMs(float seconds) {
    // Written as a negated comparison so that a NaN setting also gives 0. A setting of 2.5 gives
    // 2500.
    if (!(seconds > 0.0f)) return 0;
    return static_cast<uint32_t>(seconds * 1000.0f);
}

cCheckTimers::cCheckTimers() {
    // One millisecond ahead, so the timers are set but not yet due at the servertime they were
    // made at.
    for (uint32_t& d : deadline_) d = Ahead(1);
}

void cCheckTimers::Set(int32_t index, uint32_t ms) {
    if (index >= 0 && index < kCount) deadline_[index] = Ahead(ms);
}

bool cCheckTimers::IsDue(int32_t index) const {
    if (index < 0 || index >= kCount) return false;
    return deadline_[index] != 0 && TimeReached(servertime, deadline_[index]);
}

uint32_t cCheckTimers::Deadline(int32_t index) const {
    return index >= 0 && index < kCount ? deadline_[index] : 0;
}

// The pointer is owned here and dies with ResetPeriodicChecks, so callers should fetch it again
// rather than keep it.
const cCheckTimers* CurrentCheckTimers() { return checkTimers.get(); }

size_t CountedStabledPets() { return stablingBase.size(); }

void SetStabledSince(int32_t petSerial, uint32_t clock) { stablingBase[petSerial] = clock; }

void ResetPeriodicChecks() {
    // Clearing `started` along with the other fields makes the next pass recreate checkTimers. The
    // two must be reset together, because a pass that is already started dereferences the timers
    // without a test.
    pass = cPassDeadlines{};
    checkTimers.reset();
    stablingBase.clear();
    lightFadeDeadline = 0;
    lightFadeDown = 0;
    shopRestockRate = 5;
}

void RunPeriodicChecks() {
    // The setting counts steps of five minutes: 2 gives 600000 ms.
    const uint32_t queryInterval = static_cast<uint32_t>(srvParms.QUERYCHECKINTERVALL) * 300000u;
    const uint32_t positionInterval =
        srvParms.REFRESHTIME > 0 ? static_cast<uint32_t>(srvParms.REFRESHTIME) * 1000u : 0;
    // 1. First call.
    if (!pass.started) {
        pass.started = true;
        checkTimers = std::make_unique<cCheckTimers>();
        pass.macroQuery = Ahead(queryInterval);
        pass.macroReplies = Ahead(60000);
        pass.positionFile = Ahead(positionInterval);
    }
    cCheckTimers& timers = *checkTimers;
    // Jobs switched off by their setting leave their deadline behind.
    for (uint32_t* d : {&pass.network, &pass.houseDecay, &pass.macroQuery, &pass.macroReplies, &pass.positionFile,
                        &pass.spawnRegions, &pass.htmlPage, &pass.gameMinute, &pass.lightResend, &pass.spawnerFlags,
                        &pass.itemChecks, &pass.restock})
        PinOverdue(*d, servertime);
    // 2. Network upkeep.
    if (Due(pass.network)) {
        if (Network != nullptr) Network->FinishDelayedLogouts();
        CheckDualLogins();
        if (Network != nullptr) Network->KickInactive();
        pass.network = Ahead(13000);
    }
    // 3. Houses, stabled pets, and every character's old deadlines.
    if (Due(pass.houseDecay)) {
        if (srvParms.HOUSEDECAY_SECS != -1 && passEntries.checkHouseDecay != nullptr) passEntries.checkHouseDecay();
        // Runs whether or not house decay is switched on, since stabling time and old deadlines
        // depend on this walk.
        SweepCharacters();
        pass.houseDecay = Ahead(660000);
    }
    // 4, 5. Anti-macro query and replies.
    if (Due(pass.macroQuery) && srvParms.ENABLED) {
        SendAntiMacroQuery(srvParms.INPUTTYPE, srvParms.EXCEPTIONSTYPE, srvParms.QUERYTYPE);
        pass.macroQuery = Ahead(queryInterval);
    }
    if (Due(pass.macroReplies) && srvParms.ENABLED) {
        CheckAntiMacroReplies();
        pass.macroReplies = Ahead(60000);
    }
    // 6. Position file.
    if (Due(pass.positionFile) && srvParms.REFRESHTIME > 0) {
        if (passEntries.writePlayerPositionFile != nullptr) passEntries.writePlayerPositionFile();
        pass.positionFile = Ahead(positionInterval);
    }
    // 7. Spawn regions: a walk that stopped early goes on next pass.
    if (Due(pass.spawnRegions) && speedParms.CHECK_SPAWNREGIONS != -1) {
        // An unset entry gives false and so counts as a finished walk. After an early stop the
        // deadline stays as it is, already due, which brings the walk back next pass.
        const bool stoppedEarly = passEntries.checkSpawnRegions != nullptr && passEntries.checkSpawnRegions();
        if (!stoppedEarly)
            pass.spawnRegions = Ahead(static_cast<uint32_t>(speedParms.CHECK_SPAWNREGIONS) * 1000u);
    }
    // 8. Online status page.
    if (srvParms.HTMLSAVEINTERVAL > 0 && DueOrWrapped(pass.htmlPage)) {
        WriteOnlineHtmlPage();
        pass.htmlPage = Ahead(static_cast<uint32_t>(srvParms.HTMLSAVEINTERVAL) * 1000u);
    }
    // 9. World save (its own timing).
    if (srvParms.SAVEINTERVAL != 0 && worldMain != nullptr) worldMain->CheckAutoSave();
    // 10. Game clock and moons.
    if (DueOrWrapped(pass.gameMinute)) AdvanceGameClock();
    // 11. Light resend.
    if (DueOrWrapped(pass.lightResend)) {
        for (int32_t s = 0; s < now; ++s)
            if (perm[static_cast<uint32_t>(s)]) SendLightLevel(s);
        pass.lightResend = Ahead(30000);
    }
    // 12. Spawner flags, and every item's old deadlines.
    if (DueOrWrapped(pass.spawnerFlags)) {
        pass.spawnerFlags = Ahead(5000);
        SweepItems();
    }
    // 13. Around each playing character.
    const bool itemsDue = DueOrWrapped(pass.itemChecks);
    for (int32_t s = 0; s < now; ++s) {
        cCharacter* player = charManager == nullptr ? nullptr : charManager->GetChar(currchar[static_cast<uint32_t>(s)]);
        // A slot counts only while its character is online and still belongs to the account logged
        // in on that slot.
        if (player == nullptr || !player->IsOnline() || player->account != acctno[static_cast<uint32_t>(s)]) continue;
        WalkAround(s, player, timers, itemsDue);
    }
    // 14. Timed effects.
    tmpEffects.CheckExpired();
    // 15. Rescheduling.
    const float intervals[cCheckTimers::kCount] = {speedParms.CHECK_NPCS, speedParms.CHECK_TAMEDNPCS,
                                                   speedParms.CHECK_NPCFOLLOW, speedParms.CHECK_NPCAI, 0.5f};
    // Only timers that were due are moved on; the others keep running towards their old deadline.
    // An interval of 0 makes a timer due again in the next pass.
    for (int32_t i = 0; i < cCheckTimers::kCount; ++i)
        if (timers.IsDue(i)) timers.Set(i, SecondsToMs(intervals[i]));
    if (Due(pass.itemChecks)) pass.itemChecks = Ahead(SecondsToMs(speedParms.CHECK_ITEMS));
    // 16. Restock.
    if (srvParms.SHOPRESTOCK == 1 && Due(pass.restock)) {
        pass.restock = Ahead(static_cast<uint32_t>(shopRestockRate > 0 ? shopRestockRate : 5) * 60000u);
        if (passEntries.restockAll != nullptr) passEntries.restockAll(0);
    }
    // 17. Account reload.
    if (srvParms.AUTO_RELOAD_ACCTS > 0 && accountManager != nullptr &&
        TimeReached(servertime, accountManager->GetLastCheckTime() +
                                    static_cast<uint32_t>(srvParms.AUTO_RELOAD_ACCTS) * 60000u))
        accountManager->CheckReload();
    // 18. Light fade.
    if (lightFadeDeadline != 0 && TimeReached(servertime, lightFadeDeadline)) {
        // One step each half second. Fading up from 19 sets 20, then 21, which is above 20: the
        // fade stops and the direction flips. The next fade goes down from 21 and stops at 0.
        lightFadeDeadline = Ahead(500);
        uint8_t& level = timeLightParms.WORLDFIXEDLEVEL;
        level = static_cast<uint8_t>(lightFadeDown ? level - 1 : level + 1);
        SetLightLevel(level, -1);
        if (level > 20 || level < 1) {
            lightFadeDeadline = 0;
            lightFadeDown = lightFadeDown ? 0 : 1;
        }
    }
}

namespace {
// Matching positions needed for an expected answer of this length; other
// lengths cannot be matched.
int32_t Tolerance(size_t length) {
    switch (length) {
        case 3: case 4: return 2;
        case 5: case 6: return 3;
        case 7: return 4;
        case 8: return 5;
        default: return 100;
    }
}
}  // namespace

void CheckAntiMacroReplies() {
    cAllClients all;
    for (cCharacter* ch = all.First(); ch != nullptr; ch = all.Next()) {
        const int32_t slot = all.GetSlot();
        AntimacroRecord& rec = Antimacro[static_cast<uint32_t>(slot)];
        if (rec.queryTime == 0) continue;
        const bool replied = rec.replyTime != 0;
        // With a reply this is the time the player took, without one the time since the query. The
        // unsigned difference stays right across a clock wrap.
        const uint32_t waited = (replied ? rec.replyTime : servertime) - rec.queryTime;
        bool answered = true;
        if (waited < kAntiMacroWaitMs) {
            if (!replied || srvParms.QUERYTYPE != 1) continue;
            // Compares position by position over the shorter text. For the expected text "abcde"
            // three matches are needed: "abxxe" has three and passes, "bcdea" has none and fails.
            const size_t n = std::min(rec.replyText.size(), rec.expectedText.size());
            int32_t same = 0;
            for (size_t i = 0; i < n; ++i)
                if (rec.replyText[i] == rec.expectedText[i]) ++same;
            if (same >= Tolerance(rec.expectedText.size())) continue;
        } else {
            // Past the limit even a correct reply fails. It is logged as an error in the reply,
            // and only total silence as no answer.
            answered = replied;
        }
        if (answered)
            LogMessage('X', __LINE__, "Macroers.txt",
                       "Disconected player %s reason: too many errors in Anti Macro reply\n", ch->name);
        else
            LogMessage('X', __LINE__, "Macroers.txt",
                       "Disconected player %s reason: NO Anti Macro Query answer was given at all\n", ch->name);
        if (Network != nullptr) Network->Disconnect(slot, false);
        // Ends after one disconnection, so the client walk never goes on over a list that has just
        // changed. Further offenders are caught by later calls.
        return;
    }
}

void InstallPeriodicEntries() {
    passEntries.checkSpawnRegions = CheckSpawnRegions;
    passEntries.writePlayerPositionFile = WritePlayerPositionFile;
    // The manager is looked up at each call, so these entries may be installed before itemManager
    // exists.
    checkEntries.checkSpawner = [](cWorldItem* item) {
        if (itemManager != nullptr) itemManager->CheckSpawner(servertime, item);
    };
    checkEntries.checkDecay = [](cWorldItem* item) {
        if (itemManager != nullptr) itemManager->CheckDecay(servertime, item);
    };
    checkEntries.playAmbientSounds = [](cCharacter* ch) { PlayAmbientSounds(ch); };
}
