#pragma once
// How characters are seen (innocent, criminal, murderer), how karma and fame
// move after a deed, how fights start, when guards come, and what an
// exploding potion does around it.
#include <algorithm>
#include <cstdint>

class cCharacter;
class cWorldItem;

// Notoriety bytes.
constexpr uint8_t kNotoMurderer = 1;
constexpr uint8_t kNotoCriminal = 2;
constexpr uint8_t kNotoInnocent = 4;

// Recomputes the notoriety byte.
void UpdateNotoriety(cCharacter* character);
// Flags a player criminal (again); nothing for NPCs and inside an arena.
void MakeCriminal(cCharacter* character);
constexpr int32_t kKarmaBound = 10000;
constexpr int32_t kFameBound = 10000;

// Karma and fame as stored: whatever a script, a gump or a sum asks for
// stays within -10000..10000 and 0..10000.
constexpr int32_t BoundedKarma(int64_t karma) {
    return static_cast<int32_t>(std::clamp<int64_t>(karma, -kKarmaBound, kKarmaBound));
}
constexpr int32_t BoundedFame(int64_t fame) { return static_cast<int32_t>(std::clamp<int64_t>(fame, 0, kFameBound)); }

// Moves karma toward the target; an evil or neutral other (karma 0 or less)
// costs none. The target is wide so that the negated karma of any victim
// fits; the result stays within -10000..10000.
void AdjustKarma(cCharacter* character, const cCharacter* other, int64_t target);
// Moves a player's fame toward the target; a dead player pays his death.
// The result stays within 0..10000.
void AdjustFame(cCharacter* character, int64_t target);
// Starts a fight: each side takes the other when it is nearer than what it
// fights already; onlookers are told.
void BeginAttack(cCharacter* attacker, cCharacter* attacked);
// The two fight each other, the first as aggressor.
void EngageCombat(cCharacter* first, cCharacter* second);
// Guards on every wrongdoer near the character, at most once per 10 seconds.
void CallGuards(cCharacter* character);
// The potion goes off: damage around it, a chain among potions on the
// ground, and the potion is gone.
void ExplodePotion(cCharacter* thrower, cWorldItem* potion);

// The object store, the drawing code and the character operations reach
// these rules through their hooks. Start-up calls it.
void InstallNotorietyHooks();
