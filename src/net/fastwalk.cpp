/*
 * Keeps a small queue of one-time walk keys for each client slot. SendFastWalkKey issues a random
 * key, stores it and sends it; TakeFastWalkKey accepts a key once and removes it. Queues are
 * indexed by slot, so they must be cleared or shifted whenever slots are.
 */
#include "net/fastwalk.h"

#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/packetbuilder.h"

namespace {

// A ring: key i sits at (first + i) modulo kFastWalkQueue, for i below count.
struct cKeyQueue {
    uint32_t keys[kFastWalkQueue];
    int32_t first;  // oldest key
    int32_t count;
};

cKeyQueue queues[kSlotCount];

bool ValidSlot(int32_t slot) { return slot >= 0 && static_cast<uint32_t>(slot) < kSlotCount; }

// Returns 0 for failure, which callers must treat as no key.
uint32_t DrawKey() {
    // A zero key is what a client without keys sends; never hand it out.
    for (int tries = 0; tries < 64; ++tries) {
        uint32_t key = 0;
        if (!SecureRandomBytes(&key, sizeof key)) {
            LOG('C', "the system's random source failed; no fast-walk key issued\n");
            return 0;
        }
        if (key != 0) return key;
    }
    return 0;
}

}  // namespace

uint32_t IssueFastWalkKey(int32_t slot) {
    if (!ValidSlot(slot)) {
        LOG('E', "fast-walk key asked for slot %i\n", slot);
        return 0;
    }
    const uint32_t key = DrawKey();
    if (key == 0) return 0;
    cKeyQueue& q = queues[slot];
    // A full queue gives up its oldest key, so that one stops being accepted.
    if (q.count == kFastWalkQueue) {
        q.first = (q.first + 1) % kFastWalkQueue;
        --q.count;
    }
    q.keys[(q.first + q.count) % kFastWalkQueue] = key;
    ++q.count;
    return key;
}

// Accepts a key at any position, not just the oldest.
bool TakeFastWalkKey(int32_t slot, uint32_t key) {
    if (!ValidSlot(slot) || key == 0) return false;
    cKeyQueue& q = queues[slot];
    for (int32_t i = 0; i < q.count; ++i) {
        if (q.keys[(q.first + i) % kFastWalkQueue] != key) continue;
        // Close the gap, keeping the order of the others.
        for (int32_t j = i; j < q.count - 1; ++j)
            q.keys[(q.first + j) % kFastWalkQueue] = q.keys[(q.first + j + 1) % kFastWalkQueue];
        --q.count;
        return true;
    }
    return false;
}

int32_t FastWalkKeyCount(int32_t slot) { return ValidSlot(slot) ? queues[slot].count : 0; }

void ClearFastWalkKeys(int32_t slot) {
    if (!ValidSlot(slot)) return;
    queues[slot].first = 0;
    queues[slot].count = 0;
}

// With freed 1 and count 4, the queues of slots 2 and 3 move to 1 and 2.
void ShiftFastWalkKeys(int32_t freed, int32_t count) {
    if (freed < 0) return;
    for (int32_t k = freed; k + 1 < count && static_cast<uint32_t>(k + 1) < kSlotCount; ++k) queues[k] = queues[k + 1];
}

void SendFastWalkKey(int32_t slot) {
    const uint32_t key = IssueFastWalkKey(slot);
    if (key == 0) return;
    // The key follows high byte first.
    const uint8_t body[6] = {0x00, 0x02, static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                             static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
    packetBuilder.StartPacketConstruction(0xBF, 9);
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}
