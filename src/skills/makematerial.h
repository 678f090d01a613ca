#pragma once
// How a crafting skill pays for an attempt: what it consumes, and the sound
// and text of a failure. One object per attempt, held by value.
#include <cstdint>

#include "skills/failnotice.h"

class cMakeMaterial : public cFailNotice {
public:
    using cFailNotice::cFailNotice;

    // Takes the amount (at least 1) of the connection's first material, and
    // as much of its second material when the crafting state names one, out
    // of the backpack and its sub-containers.
    virtual void Consume(int32_t slot, int32_t amount);
    void ConsumeHalf(int32_t slot);
    void ConsumeAll(int32_t slot);
    // Half the material, the sound, the text.
    void Fail(int32_t slot);
};

// Smiths pay in ingots of the material the connection's state names.
class cSmithMaterial : public cMakeMaterial {
public:
    using cMakeMaterial::cMakeMaterial;
    void Consume(int32_t slot, int32_t amount) override;
};

// The material object of a skill, by value: smithing gets the smith's.
class cMaterialFor {
public:
    explicit cMaterialFor(int32_t skill);
    cMakeMaterial& Get() { return smithing_ ? smith_ : plain_; }

private:
    cMakeMaterial plain_;
    cSmithMaterial smith_;
    bool smithing_;
};

cMaterialFor MakeMaterialFor(int32_t skill);

// A colour of the crafting state as the item counters take it: any for 0xFFFF.
inline int32_t StateColour(uint16_t colour) { return colour == 0xFFFF ? -1 : colour; }
