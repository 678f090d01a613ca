#pragma once
// A rider on his horse as riding leaves them: the creature parked out of the
// world, named by the mount item the rider wears; and the check that no
// character is left owned by one who is gone.
#include <gtest/gtest.h>

#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

inline cWorldItem* ParkUnder(cCharacter* rider, cCharacter* creature) {
    creature->npc = 1;
    creature->SetOwnSerial(rider->serial);
    creature->doppelganger = kRiddenMount;
    cWorldItem* mount = itemManager->NewItem(true);
    mount->layer = 25;
    mount->morex = creature->serial;
    EXPECT_TRUE(mount->SetContSerial(rider->serial));
    return mount;
}

inline void ExpectEveryOwnerThere() {
    for (cAllCharsIterator it; cCharacter* c = it.GetChar(); it.Next()) {
        if (c->ownSerial != -1) {
            EXPECT_NE(FindCharBySerial(c->ownSerial), nullptr) << c->name << " has no owner";
        }
    }
}
