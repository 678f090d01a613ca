#pragma once
// What characters and containers weigh, in stones, and the penalties for
// carrying more than strength x 4 + 30 stones. The carried weight of a
// character is a cached value that only CalcCharWeight changes.
#include <cstdint>

class cCharacter;
class cWorldItem;

class cWeight {
public:
    // Recomputes and stores the character's carried weight; 0 for null.
    int32_t CalcCharWeight(cCharacter* character);
    // Everything inside a container, at every depth; 0 for null.
    float CalcContainerWeight(cWorldItem* container);
    // The same, counting the items met; an item holding nothing answers its
    // own weight and minus its amount as the count.
    float CalcContainerWeightAndCount(cWorldItem* item, int32_t& count);
    // A step under too much weight costs stamina; false when none is left.
    bool CheckWalkWeight(cCharacter* character);
    // True when casting under too much weight, which costs 30 mana.
    bool DrainIfOverloaded(cCharacter* character);

    static int32_t CarryLimit(const cCharacter* character);

private:
    float ContainerWeight(cWorldItem* container, int32_t* count, int32_t depth);
};

extern cWeight Weight;
