#pragma once
// The help-page queues: players page staff from the help menu into the GM or
// the Counselor queue; staff take, visit, close and hand on their calls.
// Both queues live in memory only and start empty.
#include <cstdint>
#include <string>

#include "core/CArray.h"

constexpr uint32_t kPageSlots = 75;  // slot 0 unused
constexpr int32_t kFirstPage = 1;
constexpr int32_t kLastPage = 74;

// Queue numbers of the staff functions.
constexpr int32_t kCounselorQueue = 0;
constexpr int32_t kGmQueue = 1;

// The states of a slot's handled flag. A taken call is neither waiting nor
// free: no new page may land in a slot a staff member is working on.
constexpr int32_t kPageWaiting = 0;
constexpr int32_t kPageFree = 1;
constexpr int32_t kPageTaken = 2;

struct cPage {
    std::string reason;
    int32_t serial = 0;
    char time[12] = {};
    std::string name;
    int32_t handled = kPageFree;
};

extern CArray<cPage, kPageSlots> gmpages;
extern CArray<cPage, kPageSlots> counspages;

// Every slot of both queues free (start-up).
void InitPageQueues();

// Handlers of the queue commands.
void command_q(int32_t slot);
void command_next(int32_t slot);
void command_clear(int32_t slot);
void command_cq(int32_t slot);
void command_cnext(int32_t slot);
void command_cclear(int32_t slot);
void command_gotocur(int32_t slot);
void command_gmtransfer(int32_t slot);
