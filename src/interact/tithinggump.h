#pragma once
// The tithing window: two amounts (the gold in the backpack and the tithing
// points) and arrow buttons. Its reply only names the button pressed.
#include <cstdint>
#include <memory>

#include "interact/cGumps.h"

constexpr int32_t kTithingGumpType = 659;

class cTithingGump {
public:
    cTithingGump();
    virtual ~cTithingGump();
    cTithingGump(const cTithingGump&) = delete;
    cTithingGump& operator=(const cTithingGump&) = delete;

    // Rewrites the texts with both amounts.
    void SetAmounts(int32_t first, int32_t second);
    void Send(int32_t slot);

    const cGump<768>& Gump() const { return *gump_; }

    static constexpr int32_t kOk = 5;
    static constexpr int32_t kDoubleBack = 2;
    static constexpr int32_t kBack = 1;
    static constexpr int32_t kForward = 3;
    static constexpr int32_t kDoubleForward = 4;

private:
    std::unique_ptr<cGump<768>> gump_;
};

// The reply of a tithing gump (type 659); other types are not its own.
void TithingGumpManager(int32_t button, int32_t type, int32_t slot);
