#pragma once
// The staff's add menu: an "ITEMMENU %i" section of items.scp (or of the
// custom item script) as a gump of entries with item pictures, eight to a
// page. Built for one showing: built, sent and deleted. Each entry's button
// id carries its command: the menu command's number in the high 16 bits,
// its argument in the low 16.
#include <cstdint>
#include <memory>
#include <string>

#include "interact/cGumps.h"

constexpr int32_t kAddMenuGumpType = 130;
constexpr int32_t kAddMenuMaxEntries = 254;
// The corner button: its high bits name no menu command.
constexpr int32_t kAddMenuCornerButton = 123456789;

class cAddMenuGump {
public:
    // Without the section the gump stays uncompiled and is never sent.
    explicit cAddMenuGump(int32_t menu);
    virtual ~cAddMenuGump();
    cAddMenuGump(const cAddMenuGump&) = delete;
    cAddMenuGump& operator=(const cAddMenuGump&) = delete;

    bool Send(int32_t slot);

    const cGump<4096>& Gump() const { return *gump_; }
    int32_t Width() const { return width_; }

private:
    std::unique_ptr<cGump<4096>> gump_;
    int32_t width_ = 0;
};

// Builds, sends and deletes the add menu `menu` for the slot.
void SendAddMenuGump(int32_t slot, int32_t menu);

// The reply of an add-menu gump (type 130): true when it was one, which
// ends the reply's dispatch. It acts only for a replier cleared for ADD.
bool AddMenuGumpManager(int32_t button, int32_t type, int32_t slot);
