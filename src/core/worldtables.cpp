/*
 * Gives regions their starting values, records spell permissions and maintains the command token
 * list, where tokencount is the number of `comm` entries in use. Tokens are kept as pointers, so
 * their text must outlive the list.
 */
#include "core/worldtables.h"

#include "core/log.h"
#include "core/random.h"

int32_t tokencount = 0;
int32_t escortRegionCount = 0;

void cRegion::Reset() {
    *this = cRegion{};
    // Comes after the zeroing, which would wipe the drawn guard numbers.
    for (int32_t& guard : guardNpcs) guard = RandomInt(1000, 1001);
    dungeonLightLevel = brightLightLevel = darkLightLevel = fixedLightLevel = currentLightLevel = -2;
    dungeon = 255;
}

void cRegion::SetSpellAllowed(int32_t spell, uint8_t mode) {
    if (mode > 1) {
        LOG('E', "Invalid mode# in setspellallowed:%i", static_cast<int>(mode));
        return;
    }
    // The unsigned cast keeps the index in range for negative numbers too: -1 lands on 255, and
    // 256 on 0.
    spellsAllowed[static_cast<uint32_t>(spell) % 256] = mode;
}

bool AddCommandToken(char* token) {
    if (tokencount < 0) tokencount = 0;
    if (static_cast<uint32_t>(tokencount) >= kMaxCommandTokens) {
        // The table reports the extra token under its own name; the token is dropped.
        (void)comm[static_cast<uint32_t>(tokencount)];
        return false;
    }
    comm[static_cast<uint32_t>(tokencount)] = token;
    ++tokencount;
    return true;
}

void ClearCommandTokens() {
    for (uint32_t i = 0; i < kMaxCommandTokens; ++i) comm[i] = nullptr;
    tokencount = 0;
}
