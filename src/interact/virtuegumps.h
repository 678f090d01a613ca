#pragma once
// The virtue overview the paperdoll's virtue button asks for, and the virtue
// list reached from it. Both are compiled once at start-up; they only show
// the virtues, so their other buttons do nothing.
#include <cstdint>
#include <memory>

#include "interact/cGumps.h"

class cVirtueGumps {
public:
    cVirtueGumps();
    virtual ~cVirtueGumps();
    cVirtueGumps(const cVirtueGumps&) = delete;
    cVirtueGumps& operator=(const cVirtueGumps&) = delete;

    // Button 1 of the paperdoll's gump type 461.
    bool IsMainGumpButton(int32_t button, int32_t type) const;
    // Button 2 of the overview (10014).
    bool IsSubGumpButton(int32_t button, int32_t type) const;
    void SendMainGump(int32_t slot);
    void SendSubGump(int32_t slot);

    const cGump<1024>& MainGump() const { return *main_; }
    const cGump<1536>& SubGump() const { return *sub_; }

private:
    std::unique_ptr<cGump<1024>> main_;
    std::unique_ptr<cGump<1536>> sub_;
    int32_t mainButton_ = kVirtueButtonId;
    int32_t mainType_ = kVirtueButtonGumpType;
    int32_t subButton_ = 2;
    int32_t subType_ = 10014;
};

extern cVirtueGumps* virtueGumps;
