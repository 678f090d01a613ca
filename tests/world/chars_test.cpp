/*
 * Checks how a cCharacter record behaves: the values Init leaves in it, the settings that shift
 * those values, and the setters that keep the lookup tables in step with the serial and owner
 * fields. It also covers the body and stat rules, whole-record copying and the cTimeout clock
 * arithmetic. CharDefaults builds a table of getters and expected values, and the first test walks
 * that table over a record built by hand in dirty memory; most later tests take their records from
 * charManager. Several literals rest on the state the fixture gives a test at its start: the clock
 * stands at 5000 and the first serial handed out is 1.
 */
#include <functional>

#include "world_fixture.h"

namespace {

using CharRecordTest = WorldTest;

// One row of the defaults table. Fields of many integer types are read through the same signature,
// so a single loop can compare them and new fields need only a new row.
struct CharDefault {
    // Serves as the failure label. Rows made for array elements share one label, so a failure
    // there names the array but not the element.
    const char* field;
    // A std::function rather than a plain function pointer, because the rows added for arrays
    // capture an index. It also converts the lambda's own return type to int64_t.
    std::function<int64_t(const cCharacter&)> get;
    // Wide enough that widening keeps the field's sign. A row expecting -1 therefore passes only
    // for a signed field: an unsigned byte holding 0xFF would arrive here as 255 and fail.
    int64_t expected;
};

// The default column of the character field table (settings at their defaults).
std::vector<CharDefault> CharDefaults() {
    // The rows are built afresh on each call, since creationDay has to be compared with the
    // current GetDayNumber(). Some rows depend on one another or on outside state: body1 is the
    // high byte of body 0x0190, creationClock is the fixture's clock of 5000, and viewDepth,
    // fleeAt, reattackAt and food come from settings, so changing a default setting breaks them
    // here. castingSpell is a pointer and is reduced to a null check to fit the integer signature.
    std::vector<CharDefault> d = {
        {"guildType", [](const cCharacter& c) { return c.guildType; }, -1},
        {"guildTraitor", [](const cCharacter& c) { return c.guildTraitor; }, 0},
        {"race", [](const cCharacter& c) { return c.race; }, 0},
        {"doppelganger", [](const cCharacter& c) { return c.doppelganger; }, 0},
        {"cloned", [](const cCharacter& c) { return c.cloned; }, 0},
        {"qsfId", [](const cCharacter& c) { return c.qsfId; }, -1},
        {"scriptNumber", [](const cCharacter& c) { return c.scriptNumber; }, -1},
        {"multiSerial", [](const cCharacter& c) { return c.multiSerial; }, -1},
        {"freeFlag", [](const cCharacter& c) { return c.freeFlag; }, 0},
        {"unicodeSpeech", [](const cCharacter& c) { return c.unicodeSpeech; }, 0},
        {"account", [](const cCharacter& c) { return c.account; }, -1},
        {"x", [](const cCharacter& c) { return c.pos.x; }, 100},
        {"y", [](const cCharacter& c) { return c.pos.y; }, 100},
        {"z", [](const cCharacter& c) { return c.pos.z; }, 0},
        {"plane", [](const cCharacter& c) { return c.pos.plane; }, 0},
        {"dispZ", [](const cCharacter& c) { return c.dispZ; }, 0},
        {"dir", [](const cCharacter& c) { return c.dir; }, 0},
        {"body", [](const cCharacter& c) { return c.GetBody(); }, 0x0190},
        {"body1", [](const cCharacter& c) { return c.body1; }, 0x01},
        {"trueBody", [](const cCharacter& c) { return c.trueBody; }, 0x0190},
        {"incognito", [](const cCharacter& c) { return c.incognito; }, 0},
        {"polymorph", [](const cCharacter& c) { return c.polymorph; }, 0},
        {"skin", [](const cCharacter& c) { return c.skin; }, 0},
        {"trueSkin", [](const cCharacter& c) { return c.trueSkin; }, 0},
        {"creationDay", [](const cCharacter& c) { return c.creationDay; }, GetDayNumber()},
        {"priv", [](const cCharacter& c) { return c.priv; }, 0},
        {"priv2", [](const cCharacter& c) { return c.priv2; }, 0},
        {"priv4", [](const cCharacter& c) { return c.priv4; }, 0},
        {"viewDepth", [](const cCharacter& c) { return c.viewDepth; }, 2},
        {"gmRegion", [](const cCharacter& c) { return c.gmRegion; }, 0},
        {"font", [](const cCharacter& c) { return c.font; }, 3},
        {"sayColor", [](const cCharacter& c) { return c.sayColor; }, 0x1700},
        {"emoteColor", [](const cCharacter& c) { return c.emoteColor; }, 0x0023},
        {"timesTamed", [](const cCharacter& c) { return c.timesTamed; }, 0},
        {"strength", [](const cCharacter& c) { return c.GetBaseStrength(); }, 50},
        {"strengthGain", [](const cCharacter& c) { return c.strengthGain; }, 0},
        {"strengthBonus", [](const cCharacter& c) { return c.strengthBonus; }, 0},
        {"dexterity", [](const cCharacter& c) { return c.GetBaseDexterity(); }, 50},
        {"dexterityGain", [](const cCharacter& c) { return c.dexterityGain; }, 0},
        {"dexterityBonus", [](const cCharacter& c) { return c.dexterityBonus; }, 0},
        {"intelligence", [](const cCharacter& c) { return c.GetBaseIntelligence(); }, 50},
        {"intelligenceGain", [](const cCharacter& c) { return c.intelligenceGain; }, 0},
        {"intelligenceBonus", [](const cCharacter& c) { return c.intelligenceBonus; }, 0},
        {"hp", [](const cCharacter& c) { return c.GetHp(); }, 50},
        {"stamina", [](const cCharacter& c) { return c.GetStamina(); }, 50},
        {"mana", [](const cCharacter& c) { return c.mana; }, 50},
        {"hiDamage", [](const cCharacter& c) { return c.hiDamage; }, 0},
        {"loDamage", [](const cCharacter& c) { return c.loDamage; }, 0},
        {"npc", [](const cCharacter& c) { return c.npc; }, 0},
        {"shop", [](const cCharacter& c) { return c.shop; }, 0},
        {"jailCell", [](const cCharacter& c) { return c.jailCell; }, 0},
        {"jailTimer", [](const cCharacter& c) { return c.jailTimer.deadline; }, 0},
        {"ownSerial", [](const cCharacter& c) { return c.ownSerial; }, -1},
        {"robeSerial", [](const cCharacter& c) { return c.robeSerial; }, -1},
        {"karma", [](const cCharacter& c) { return c.karma; }, 0},
        {"fame", [](const cCharacter& c) { return c.fame; }, 0},
        {"kills", [](const cCharacter& c) { return c.kills; }, 0},
        {"deaths", [](const cCharacter& c) { return c.deaths; }, 0},
        {"dead", [](const cCharacter& c) { return c.dead; }, 0},
        {"fixedLight", [](const cCharacter& c) { return c.fixedLight; }, 255},
        {"speech", [](const cCharacter& c) { return c.speech; }, 0},
        {"weight", [](const cCharacter& c) { return c.weight; }, 0},
        {"draggedWeight", [](const cCharacter& c) { return c.draggedWeight; }, 0},
        {"att", [](const cCharacter& c) { return c.att; }, 0},
        {"def", [](const cCharacter& c) { return c.def; }, 0},
        {"war", [](const cCharacter& c) { return c.war; }, 0},
        {"combatTarget", [](const cCharacter& c) { return c.combatTarget; }, -1},
        {"attackerSerial", [](const cCharacter& c) { return c.attackerSerial; }, -1},
        {"swingTargetSerial", [](const cCharacter& c) { return c.swingTargetSerial; }, -1},
        {"combatTimeout", [](const cCharacter& c) { return c.combatTimeout; }, 0},
        {"prevCombatTimeout", [](const cCharacter& c) { return c.prevCombatTimeout; }, 0},
        {"hpRegenTime", [](const cCharacter& c) { return c.hpRegenTime; }, 0},
        {"staminaRegenTime", [](const cCharacter& c) { return c.staminaRegenTime; }, 0},
        {"manaRegenTime", [](const cCharacter& c) { return c.manaRegenTime; }, 0},
        {"speechPrompt", [](const cCharacter& c) { return c.speechPrompt; }, 0},
        {"speechPromptItem", [](const cCharacter& c) { return c.speechPromptItem; }, -1},
        {"swingTime", [](const cCharacter& c) { return c.swingTime; }, 0},
        {"wanderMode", [](const cCharacter& c) { return c.wanderMode; }, 0},
        {"prevWanderMode", [](const cCharacter& c) { return c.prevWanderMode; }, 0},
        {"followTarget", [](const cCharacter& c) { return c.followTarget; }, -1},
        {"fx1", [](const cCharacter& c) { return c.fx1; }, -1},
        {"fx2", [](const cCharacter& c) { return c.fx2; }, -1},
        {"fy1", [](const cCharacter& c) { return c.fy1; }, -1},
        {"fy2", [](const cCharacter& c) { return c.fy2; }, -1},
        {"fz1", [](const cCharacter& c) { return c.fz1; }, 0},
        {"spawnSerial", [](const cCharacter& c) { return c.spawnSerial; }, -1},
        {"hidden", [](const cCharacter& c) { return c.hidden; }, 0},
        {"invisibleUntil", [](const cCharacter& c) { return c.invisibleUntil; }, 0},
        {"defender", [](const cCharacter& c) { return c.defender; }, 0},
        {"onHorse", [](const cCharacter& c) { return c.onHorse; }, 0},
        {"hunger", [](const cCharacter& c) { return c.hunger; }, 6},
        {"hungerTime", [](const cCharacter& c) { return c.hungerTime; }, 0},
        {"lastUsedItem", [](const cCharacter& c) { return c.lastUsedItem; }, -1},
        {"pendingTargetItem", [](const cCharacter& c) { return c.pendingTargetItem; }, -1},
        {"npcAiType", [](const cCharacter& c) { return c.GetNpcAiType(); }, 0},
        {"currentCall", [](const cCharacter& c) { return c.currentCall; }, -1},
        {"helpPageIndex", [](const cCharacter& c) { return c.helpPageIndex; }, -1},
        {"helpPageKind", [](const cCharacter& c) { return c.helpPageKind; }, 0},
        {"region", [](const cCharacter& c) { return c.region; }, 255},
        {"skillTimer", [](const cCharacter& c) { return c.skillTimer.deadline; }, 0},
        {"skillTimer2", [](const cCharacter& c) { return c.skillTimer2.deadline; }, 0},
        {"craftMenu", [](const cCharacter& c) { return c.craftMenu; }, -1},
        {"npcMoveState0", [](const cCharacter& c) { return c.npcMoveState[0]; }, 0},
        {"npcMoveState1", [](const cCharacter& c) { return c.npcMoveState[1]; }, 0},
        {"spiritSpeakTimer", [](const cCharacter& c) { return c.spiritSpeakTimer.deadline; }, 0},
        {"spAttack", [](const cCharacter& c) { return c.spAttack; }, 0},
        {"spaDelay", [](const cCharacter& c) { return c.spaDelay; }, 0},
        {"spaTime", [](const cCharacter& c) { return c.spaTime; }, 0},
        {"toTame", [](const cCharacter& c) { return c.toTame; }, 0},
        {"lifetime", [](const cCharacter& c) { return c.lifetime; }, 0},
        {"trackingTimer", [](const cCharacter& c) { return c.trackingTimer.deadline; }, 0},
        {"trackedSerial", [](const cCharacter& c) { return c.trackedSerial; }, -1},
        {"advObj", [](const cCharacter& c) { return c.advObj; }, 0},
        {"poison", [](const cCharacter& c) { return c.poison; }, 0},
        {"poisoned", [](const cCharacter& c) { return c.poisoned; }, 0},
        {"poisonTickTime", [](const cCharacter& c) { return c.poisonTickTime.deadline; }, 0},
        {"poisonMsgTime", [](const cCharacter& c) { return c.poisonMsgTime.deadline; }, 0},
        {"poisonEndTime", [](const cCharacter& c) { return c.poisonEndTime.deadline; }, 0},
        {"fleeAt", [](const cCharacter& c) { return c.fleeAt; }, 20},
        {"reattackAt", [](const cCharacter& c) { return c.reattackAt; }, 40},
        {"trigger", [](const cCharacter& c) { return c.trigger; }, 0},
        {"disabledUntil", [](const cCharacter& c) { return c.disabledUntil; }, 0},
        {"split", [](const cCharacter& c) { return c.split; }, 0},
        {"splitChance", [](const cCharacter& c) { return c.splitChance; }, 0},
        {"spellShield", [](const cCharacter& c) { return c.spellShield; }, 0},
        {"traineeSerial", [](const cCharacter& c) { return c.traineeSerial; }, 0},
        {"skillTaught", [](const cCharacter& c) { return c.skillTaught; }, 0},
        {"canTrain", [](const cCharacter& c) { return c.canTrain; }, 1},
        {"guildToggle", [](const cCharacter& c) { return c.guildToggle; }, 0},
        {"guildFealty", [](const cCharacter& c) { return c.guildFealty; }, -1},
        {"guildNumber", [](const cCharacter& c) { return c.guildNumber; }, 0},
        {"notoriety", [](const cCharacter& c) { return c.notoriety; }, 2},
        {"murderDecayTime", [](const cCharacter& c) { return c.murderDecayTime; }, 0},
        {"criminalTime", [](const cCharacter& c) { return c.criminalTime; }, -1},
        {"casting", [](const cCharacter& c) { return c.casting; }, 0},
        {"castingEndTime", [](const cCharacter& c) { return c.castingEndTime; }, 0},
        {"spellNumber", [](const cCharacter& c) { return c.spellNumber; }, 0},
        {"castingAction", [](const cCharacter& c) { return c.castingAction; }, 0},
        {"castingAnimCounter", [](const cCharacter& c) { return c.castingAnimCounter; }, 0},
        {"squelched", [](const cCharacter& c) { return c.squelched; }, 0},
        {"squelchTime", [](const cCharacter& c) { return c.squelchTime; }, 0},
        {"meditating", [](const cCharacter& c) { return c.meditating; }, 0},
        {"stealthSteps", [](const cCharacter& c) { return c.stealthSteps; }, -1},
        {"walkValue", [](const cCharacter& c) { return c.walkValue; }, 0},
        {"logoutTime", [](const cCharacter& c) { return c.logoutTime; }, 0},
        {"inactivityTime", [](const cCharacter& c) { return c.inactivityTime; }, 0},
        {"holdGold", [](const cCharacter& c) { return c.holdGold; }, 0},
        {"walkCounter", [](const cCharacter& c) { return c.walkCounter; }, 0},
        {"trackingRefresh", [](const cCharacter& c) { return c.trackingRefresh.deadline; }, 0},
        {"tamed", [](const cCharacter& c) { return c.tamed; }, 0},
        {"petCommand", [](const cCharacter& c) { return c.petCommand; }, 0},
        {"smokingEndTime", [](const cCharacter& c) { return c.smokingEndTime; }, 0},
        {"smokePuffTime", [](const cCharacter& c) { return c.smokePuffTime; }, 0},
        {"npcTalkPause", [](const cCharacter& c) { return c.npcTalkPause; }, 0},
        {"guardCallPause", [](const cCharacter& c) { return c.guardCallPause; }, 0},
        {"carve", [](const cCharacter& c) { return c.carve; }, -1},
        {"tmpEffectLink0", [](const cCharacter& c) { return c.tmpEffectLink[0]; }, 0},
        {"tmpEffectLink1", [](const cCharacter& c) { return c.tmpEffectLink[1]; }, 0},
        {"beggingTimer", [](const cCharacter& c) { return c.beggingTimer.deadline; }, 0},
        {"postingKind", [](const cCharacter& c) { return c.postingKind; }, 0},
        {"questType", [](const cCharacter& c) { return c.questType; }, 0},
        {"questDestRegion", [](const cCharacter& c) { return c.questDestRegion; }, 0},
        {"questOrigRegion", [](const cCharacter& c) { return c.questOrigRegion; }, 0},
        {"questBountyReward", [](const cCharacter& c) { return c.questBountyReward; }, 0},
        {"questBountyPostSerial", [](const cCharacter& c) { return c.questBountyPostSerial; }, 0},
        {"murdererSerial", [](const cCharacter& c) { return c.murdererSerial; }, 0},
        {"moongateX", [](const cCharacter& c) { return c.moongateX; }, 0},
        {"moongateY", [](const cCharacter& c) { return c.moongateY; }, 0},
        {"moongateZ", [](const cCharacter& c) { return c.moongateZ; }, 0},
        {"moongatePlane", [](const cCharacter& c) { return c.moongatePlane; }, 0},
        {"spawnRegion", [](const cCharacter& c) { return c.spawnRegion; }, 0},
        {"stableMaster", [](const cCharacter& c) { return c.stableMaster; }, 0},
        {"npcType", [](const cCharacter& c) { return c.npcType; }, 0},
        {"stablingTime", [](const cCharacter& c) { return c.stablingTime; }, 0},
        {"creationClock", [](const cCharacter& c) { return c.creationClock; }, 5000},
        {"gmMoveEffect", [](const cCharacter& c) { return c.gmMoveEffect; }, 0},
        {"lightSent", [](const cCharacter& c) { return c.lightSent; }, 97},
        {"tithingPoints", [](const cCharacter& c) { return c.tithingPoints; }, 0},
        {"castingFlag", [](const cCharacter& c) { return c.castingFlag; }, 0},
        {"castingSource", [](const cCharacter& c) { return c.castingSource; }, 0},
        {"castingSpell", [](const cCharacter& c) { return c.castingSpell != nullptr; }, 0},
        {"food", [](const cCharacter& c) { return c.food; }, 255},
    };
    // The index is captured by value because the lambda runs long after this loop has ended; a
    // reference would point at a dead variable.
    for (int i = 0; i < 7; ++i) d.push_back({"priv3", [i](const cCharacter& c) { return c.priv3[i]; }, 0});
    // Unused candidates hold -1 and not 0, so a zero-filled array would fail these rows.
    for (int i = 0; i < kTrackingCandidates; ++i)
        d.push_back({"trackingCandidates", [i](const cCharacter& c) { return c.trackingCandidates[i]; }, -1});
    // The three skill arrays run in parallel, so one pass adds three rows per slot, with
    // kUsedSkillSlots as the shared bound.
    for (int s = 0; s < kUsedSkillSlots; ++s) {
        d.push_back({"baseSkill", [s](const cCharacter& c) { return c.baseSkill[s]; }, 0});
        d.push_back({"skill", [s](const cCharacter& c) { return c.skill[s]; }, 0});
        d.push_back({"skillLock", [s](const cCharacter& c) { return c.skillLock[s]; }, 0});
    }
    return d;
}

// Shows that Init writes the fields itself and does not lean on memory that happens to be zero.
// The record bypasses charManager so that the test controls the bytes underneath it.
TEST_F(CharRecordTest, InitGivesEveryDefaultOverUsedMemory) {
    // Placement new needs storage with the type's alignment, which a plain byte array does not
    // promise. Being static, the block also keeps a large record off the stack.
    alignas(cCharacter) static unsigned char block[sizeof(cCharacter)];
    // A nonzero pattern makes a field that Init skips stand out: a forgotten 32-bit field would
    // read 0x5A5A5A5A, which matches no expected value in the table.
    memset(block, 0x5A, sizeof block);  // as if the block held an older record
    // No parentheses after the type: with them, a class without a constructor of its own would be
    // zeroed first, and the fill pattern would be lost before Init ran.
    auto* ch = new (block) cCharacter;
    // Set before Init on purpose. The index is the one value Init has to leave alone, as the check
    // after the loop shows.
    ch->SetIndex(3);
    // False asks for no serial, which is why serial is expected to be -1 further down.
    ch->Init(false);
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists the wrong
    // defaults together.
    for (const auto& d : CharDefaults()) EXPECT_EQ(d.get(*ch), d.expected) << d.field;
    EXPECT_EQ(ch->GetIndex(), 3);
    EXPECT_EQ(ch->serial, -1);
    // Text fields cannot pass through the integer getters, so they are compared here. Both names
    // get the same placeholder, while the other strings need just a terminator in their first
    // byte.
    EXPECT_STREQ(ch->name, "Mr. noname");
    EXPECT_STREQ(ch->trueName, "Mr. noname");
    EXPECT_STREQ(ch->title, "");
    EXPECT_STREQ(ch->trigWord, "");
    EXPECT_STREQ(ch->disableMsg, "");
    EXPECT_STREQ(ch->guildTitle, "");
}

// The settings are changed before the record is made, because they are read at creation. The four
// numbers differ from the defaults 2, 20, 40 and 255 in the table above, so a constant left in
// Init would show.
TEST_F(CharRecordTest, DefaultsFollowTheSettings) {
    srvParms.DEFAULTGMVIEW = 5;
    srvParms.NPC_BASE_FLEEAT = 11;
    srvParms.NPC_BASE_REATTACKAT = 77;
    // The food setting is a bit mask. These two flags together make 3, the value expected below.
    srvParms.DEFAULTFOOD = kFoodMeat | kFoodFish;
    cCharacter* ch = charManager->NewChar(true);
    EXPECT_EQ(ch->viewDepth, 5);
    EXPECT_EQ(ch->fleeAt, 11);
    EXPECT_EQ(ch->reattackAt, 77);
    EXPECT_EQ(ch->food, 3);
}

// Separates three things that are easy to mix up: a record without a serial, storing a serial in
// the field, and entering it in the table that FindCharBySerial searches.
TEST_F(CharRecordTest, SerialOnlyWhenAsked) {
    cCharacter* plain = charManager->NewChar(false);
    EXPECT_EQ(plain->serial, -1);
    // Looks in the bucket serial 1 would fall into, as that is the next number to be given out. A
    // first entry of -1 means the bucket is empty.
    EXPECT_EQ(Live(BucketOf(charsp, 1))[0], -1) << "no serial, no table entry";
    cCharacter* numbered = charManager->NewChar(true);
    // Still 1, so making the plain record did not use up a number.
    EXPECT_EQ(numbered->serial, 1);
    EXPECT_EQ(FindCharBySerial(1), numbered);
    // Writes the field and nothing else, so the record claims serial 500 while a lookup for 500
    // finds nothing.
    plain->SetSerialValue(500);
    EXPECT_EQ(FindCharBySerial(500), nullptr) << "the plain store touches no table";
    // The field already holds 500 at this point. SetSerial must enter the record in the table even
    // so; a shortcut that returned early on an equal value would leave the lookup below empty.
    plain->SetSerial(500);
    EXPECT_EQ(FindCharBySerial(500), plain);
}

// Tests the check and the setter against the same list, so that the bodies IsInvalidBody rejects
// are exactly those SetBody replaces among these cases.
TEST_F(CharRecordTest, InvalidBodies) {
    // Many valid entries sit right beside invalid ones to pin the edges: 31 next to 32, 190 next
    // to 191, 228 between 227 and 229, 237 and 238 between 236 and 239, and 257 after 256.
    struct Case {
        uint16_t body;
        bool invalid;
    } cases[] = {{0, true},     {32, true},    {95, true},   {156, true},   {169, true}, {191, true},
                 {199, true},   {222, true},   {227, true},  {229, true},   {230, true}, {235, true},
                 {236, true},   {239, true},   {256, true},  {1, false},    {31, false}, {190, false},
                 {200, false},  {221, false},  {228, false}, {237, false},  {238, false}, {257, false},
                 {0x190, false}, {0xFFFF, false}};
    cCharacter* ch = charManager->NewChar(true);
    for (const auto& c : cases) {
        // The two bytes are written directly because SetBody would swap a bad body for a good one
        // before it could be checked. The high byte goes in body1: 0x190 splits into 0x01 and
        // 0x90.
        ch->body1 = static_cast<uint8_t>(c.body >> 8);
        ch->body2 = static_cast<uint8_t>(c.body);
        EXPECT_EQ(ch->IsInvalidBody(), c.invalid) << c.body;
        // A rejected body is not left as it was but becomes 1, so 32 reads back as 1 while 0x190
        // reads back unchanged.
        ch->SetBody(c.body);
        EXPECT_EQ(ch->GetBody(), c.invalid ? 1 : c.body) << c.body;
    }
}

// The bonus is added when the stat is read and the base stays as stored, so the floor at zero
// applies to the sum. The GetBase calls return the stored part without the bonus.
TEST_F(CharRecordTest, StatsAreBasePlusBonusNeverBelowZero) {
    cCharacter* ch = charManager->NewChar(true);
    ch->SetBaseStrength(30000);  // the base setters do not cap
    EXPECT_EQ(ch->GetBaseStrength(), 30000);
    // 30000 plus 10 gives 30010, so reading applies no upper cap at this size either.
    ch->strengthBonus = 10;
    EXPECT_EQ(ch->GetStrength(), 30010);
    ch->SetBaseDexterity(5);
    // 5 minus 20 is -15, which the getter raises to 0.
    ch->dexterityBonus = -20;
    EXPECT_EQ(ch->GetDexterity(), 0);
    // Here the base itself is negative and the bonus is still its default 0; the sum of -3 is
    // floored in the same way.
    ch->SetBaseIntelligence(-3);
    EXPECT_EQ(ch->GetIntelligence(), 0);
}

// Follows the owner and spawner setters through refusal and success. A refusal must return false,
// log an error and leave the field unchanged; a success must also move the record between owner
// buckets.
TEST_F(CharRecordTest, OwnerAndSpawnerLinksRefuseBadValues) {
    // Has to exist before the setters are called, or their messages would go by unrecorded.
    LogCapture log;
    cCharacter* ch = charManager->NewChar(true);
    EXPECT_FALSE(ch->SetOwnSerial(-5));
    // The two messages order their numbers differently: this one gives the held value -1 and then
    // the refused -5, while the spawner's gives the refused -7 first. Both are matched as text.
    EXPECT_TRUE(log.Contains('E', "Invalid Ownserial:-1 -5"));
    EXPECT_FALSE(ch->SetSpawnSerial(-7));
    EXPECT_TRUE(log.Contains('E', "Invalid Spawnserial:-7 -1"));
    EXPECT_EQ(ch->ownSerial, -1);
    EXPECT_EQ(ch->spawnSerial, -1);
    // A character listed as its own owner is a valid link, but it does not count as tamed. The
    // step also puts the record in its own bucket, which the later check expects to be vacated.
    ASSERT_TRUE(ch->SetOwnSerial(ch->serial));
    EXPECT_EQ(ch->tamed, 0) << "owning itself is not tamed";
    // No character with serial 77 is created here, so the setter accepts an owner that cannot be
    // looked up. Any owner other than the record itself sets tamed.
    ASSERT_TRUE(ch->SetOwnSerial(77));
    EXPECT_EQ(ch->tamed, 1);
    // If the old entry stayed behind, a search by the former owner would still come across this
    // record.
    EXPECT_EQ(Live(BucketOf(cownspsp, ch->serial))[0], -1) << "left the old owner's bucket";
    // The cursor is handed over by reference and keeps the search position between calls; a new
    // search starts at 0.
    int32_t cursor = 0;
    EXPECT_EQ(NextCharOwnedBy(77, cursor), ch);
}

// High array positions are used, so a copy that stopped after the first elements would be noticed.
TEST_F(CharRecordTest, CopyFromTakesEveryField) {
    cCharacter* a = charManager->NewChar(true);
    cCharacter* b = charManager->NewChar(true);
    strcpy(a->name, "Zed");
    a->baseSkill[51] = 1000;
    a->trackingCandidates[19] = 9;
    b->CopyFrom(*a);
    EXPECT_STREQ(b->name, "Zed");
    EXPECT_EQ(b->baseSkill[51], 1000);
    EXPECT_EQ(b->trackingCandidates[19], 9);
    // The serial is copied as well, which leaves two records claiming one number. Code that wants
    // a separate character has to give the copy a serial of its own afterwards.
    EXPECT_EQ(b->serial, a->serial);
}

// Walks a timer through its three states. Unset has deadline 0 and counts as passed but not
// expired; running is neither; and expired means it was set and its time has come.
TEST_F(CharRecordTest, TimeoutArithmetic) {
    // The braces zero the deadline, and zero is what marks a timer as unset.
    cTimeout t{};
    EXPECT_FALSE(t.IsSet());
    EXPECT_TRUE(t.Passed());
    EXPECT_FALSE(t.Expired());
    EXPECT_EQ(t.SecondsLeft(), 0u);
    // The setter returns the absolute deadline: clock 5000 plus 3000 milliseconds.
    EXPECT_EQ(t.SetSeconds(3), 8000u);
    EXPECT_TRUE(t.IsSet());
    EXPECT_FALSE(t.Passed());
    EXPECT_FALSE(t.Expired());
    EXPECT_EQ(t.SecondsLeft(), 3u);
    // The remaining time is rounded down, so 1999 milliseconds count as 1 second.
    t.SetMillis(1999);
    EXPECT_EQ(t.SecondsLeft(), 1u);
    // Moves the clock from 5000 to 6999, exactly the deadline. Reaching it is enough; the clock
    // need not go beyond it.
    Advance(1999);
    EXPECT_TRUE(t.Passed());
    EXPECT_TRUE(t.Expired());
    EXPECT_EQ(t.SecondsLeft(), 0u);
    t.Clear();
    EXPECT_EQ(t.deadline, 0u);
    // Across the wrap of the 32-bit clock.
    SetTime(0xFFFFF000u);
    // The clock is 4096 milliseconds short of wrapping, so the deadline comes out as 10000 - 4096
    // = 5904, numerically far below the current time. A plain less-than comparison would call the
    // timer passed at once; the difference has to be taken across the wrap.
    t.SetSeconds(10);
    EXPECT_FALSE(t.Passed());
    EXPECT_EQ(t.SecondsLeft(), 10u);
    // The clock wraps and lands on 5904, equal to the deadline.
    Advance(10000);
    EXPECT_TRUE(t.Expired());
    // An unset timer stays passed late in the clock's range too.
    t.Clear();
    // Seen as a signed difference, 0x90000000 minus 0 is negative and would look like a deadline
    // still ahead. The zero deadline therefore needs its own test before any subtraction.
    SetTime(0x90000000u);
    EXPECT_TRUE(t.Passed());
}

// The prompt keeps the item's serial and not its pointer. Passing no item must overwrite the old
// serial with -1, or a cleared prompt would still refer to the sign.
TEST_F(CharRecordTest, SpeechPromptTakesTheItemsSerial) {
    cCharacter* ch = charManager->NewChar(true);
    cWorldItem* sign = itemManager->NewItem(true);
    ch->SetSpeechPrompt(6, sign);
    EXPECT_EQ(ch->speechPrompt, 6);
    EXPECT_EQ(ch->speechPromptItem, sign->serial);
    ch->SetSpeechPrompt(0, nullptr);
    EXPECT_EQ(ch->speechPromptItem, -1);
}

}  // namespace
