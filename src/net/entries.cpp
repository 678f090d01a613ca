#include "net/entries.h"

#include "core/log.h"
#include "world/chars.h"
#include "world/weight.h"

// Filled during static initialisation, so the table is ready when main starts. Static initialisers
// in other source files may run earlier and must not call through it, as its pointers can still be
// null then.
cLaterEntries laterEntries = [] {
    cLaterEntries e{};
    e.Reset();
    return e;
}();

namespace {

int32_t SerialOf(const cCharacter* c) { return c ? c->serial : -1; }

}  // namespace

// Also discards whatever owners have installed, so they must install again afterwards. The lambdas
// capture nothing, which is what lets them convert to plain function pointers.
void cLaterEntries::Reset() {
    walkChar = [](cCharacter* c, uint8_t, uint8_t) {
        LOG('M', "WalkChar for character %i: not available yet\n", SerialOf(c));
    };
    updateCharInRange = [](cCharacter* c) {
        LOG('M', "UpdateCharInRange for character %i: not available yet\n", SerialOf(c));
    };
    drawGamePlayer = [](cCharacter* c) {
        LOG('M', "DrawGamePlayer for character %i: not available yet\n", SerialOf(c));
    };
    sendWornItems = [](int32_t slot, const cCharacter* c) {
        LOG('M', "SendWornItems of character %i to slot %i: not available yet\n", SerialOf(c), slot);
    };
    playRegionMusic = [](int32_t slot) { LOG('M', "PlayRegionMusic for slot %i: not available yet\n", slot); };
    decodeKeywordSpeech = [](int32_t slot) {
        LOG('M', "DecodeKeywordSpeech for slot %i: not available yet\n", slot);
    };
    handleSpeech = [](int32_t slot, const char*) {
        LOG('M', "HandleSpeech for slot %i: not available yet\n", slot);
    };
    accountLogin = [](int32_t slot) { LOG('M', "AccountLogin for slot %i: not available yet\n", slot); };
    gameLogin = [](int32_t slot) { LOG('M', "GameLogin for slot %i: not available yet\n", slot); };
    statusWindow = [](int32_t slot, cCharacter* c, int32_t) {
        LOG('M', "StatusWindow of character %i for slot %i: not available yet\n", SerialOf(c), slot);
    };
    sendSkillList = [](int32_t slot) { LOG('M', "SendSkillList for slot %i: not available yet\n", slot); };
    multitarget = [](int32_t slot) { LOG('M', "multitarget for slot %i: not available yet\n", slot); };
    sendPopupMenu = [](int32_t slot) { LOG('M', "SendPopupMenu for slot %i: not available yet\n", slot); };
    startCasting = [](cCharacter* c, int32_t spell, int32_t) {
        LOG('M', "StartCasting of spell %i for character %i: not available yet\n", spell, SerialOf(c));
    };
    drawCharWithHiddenFlag = [](int32_t slot, const cCharacter* c) {
        LOG('M', "DrawCharWithHiddenFlag of character %i to slot %i: not available yet\n", SerialOf(c), slot);
    };
    // Not a placeholder: the default already recomputes the weight through Weight.
    calcCharWeight = [](cCharacter* c) { Weight.CalcCharWeight(c); };
    partyMemberLogout = [](cCharacter*) {};
    findHouseAt = [](const cCoord&) -> cWorldItem* { return nullptr; };
    // The null check is needed because the search is a member call on the character.
    findKeyFor = [](const cCharacter* c, const cWorldItem* house) -> cWorldItem* {
        return c != nullptr ? c->FindKeyFor(house) : nullptr;
    };
    isOwnerAccount = [](const cWorldItem*, const cCharacter*) { return false; };
    getHouseListKind = [](const cWorldItem*, const cCharacter*) -> int32_t { return 0; };
    complexTitle = [](const cCharacter* c) -> const char* {
        LOG('M', "GetComplexTitle for character %i: not available yet\n", SerialOf(c));
        return "";
    };
    isGuarded = [](const cCharacter*) { return false; };
}
