#pragma once
// What a pressed gump button or a confirmed text entry does, for the gumps
// and text entries the connection was sent (the dispatcher has checked
// that): the virtue, tithing and add-menu gumps, property edits, resurrection, the who lists and user gump, the
// house gump, hair dye and logout.
#include <cstdint>

#include "interact/cGumps.h"

class cWorldItem;

void HandleGumpReply(int32_t slot, const GumpReplyPacket& reply);
void HandleGumpTextEntry(int32_t slot, const TextEntryReplyPacket& reply);

// The work of other parts the replies reach. Actions a player asked for
// answer "That is not available yet." until their owner installs them;
// queries answer no; side effects do nothing.
struct cGumpReplyEntries {
    void (*demolishHouse)(int32_t slot, cWorldItem* house);
    void (*playGmMoveEffect)(int32_t slot);

    void Reset();
};
extern cGumpReplyEntries gumpReplyEntries;
