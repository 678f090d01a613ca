#pragma once
// Tinker parts combined into a third without a menu: the kind of the
// cursor picks the rules, which parts were seen decides whether the two
// combine, and into what. One object per attempt, held by value.
#include <cstdint>

#include "skills/failnotice.h"

class cCharacter;

class cTinkerCombine : public cFailNotice {
public:
    cTinkerCombine();

    virtual void PlaySuccessSound(int32_t slot) const;
    // Marks the kind of part the id is, if it is one.
    virtual void NotePart(uint16_t id);
    // May set the minimum skill and the result.
    virtual bool CanCombine();
    virtual void MakeResult(int32_t slot, cCharacter* character);
    // The whole attempt on the connection's target reply; the first part is
    // the item whose serial the double-click stored.
    virtual void CombineTarget(int32_t slot);

    uint16_t partsFound = 0;
    uint16_t minSkill = 100;
    uint16_t resultId = 0;
};

// Gears and an axle into an axle with gears.
class cTinkerAxle : public cTinkerCombine {
public:
    void NotePart(uint16_t id) override;
    bool CanCombine() override;
    void MakeResult(int32_t slot, cCharacter* character) override;
};

// An axle with gears and springs or hinges into clock or sextant parts.
class cTinkerParts : public cTinkerCombine {
public:
    void NotePart(uint16_t id) override;
    bool CanCombine() override;
    void MakeResult(int32_t slot, cCharacter* character) override;
};

// Clock parts in a clock frame.
class cTinkerClock : public cTinkerCombine {
public:
    void NotePart(uint16_t id) override;
    bool CanCombine() override;
    void MakeResult(int32_t slot, cCharacter* character) override;
};

// The combination of a kind (11 axle, 22 parts, 33 clock); any other kind
// combines nothing.
class cTinkerCombineFor {
public:
    explicit cTinkerCombineFor(int32_t kind) : kind_(kind) {}
    cTinkerCombine& Get();

private:
    cTinkerCombine none_;
    cTinkerAxle axle_;
    cTinkerParts parts_;
    cTinkerClock clock_;
    int32_t kind_;
};

cTinkerCombineFor NewTinkerCombine(int32_t kind);
