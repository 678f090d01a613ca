/*
 * Files help pages into two fixed arrays of slots and leads staff through them. File marks the
 * lowest free slot waiting, NextCall marks it taken and notes slot and queue on the staff
 * character, and CloseCall frees the slot those notes name. TransferCall copies a page into a GM
 * slot before it closes the old one. A page whose reason is "OTHER" is completed later by
 * PageReason, which finds it through helpPageIndex and helpPageKind on the player. Characters hold
 * slot numbers, not pointers, and slots are reused.
 */
#include "gm/pages.h"

#include <cstdio>
#include <ctime>

#include "core/globalstate.h"
#include "core/log.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"

CArray<cPage, kPageSlots> gmpages("gmpages");
CArray<cPage, kPageSlots> counspages("counspages");

namespace {

// Any number other than kGmQueue selects the Counselor queue, so there is no failing case.
CArray<cPage, kPageSlots>& Queue(int32_t queue) { return queue == kGmQueue ? gmpages : counspages; }

// Turns a client slot into its character through currchar. The result is null, with a log line,
// when there is no manager or no such character, so callers test it before they touch a page.
cCharacter* Resolve(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// The queue of a staff member's role.
int32_t RoleQueue(const cCharacter* ch) { return ch->HasGMRights() ? kGmQueue : kCounselorQueue; }

// Local time as HH:MM:SS: eight characters and the terminator, which fit the twelve bytes of time.
// localtime_r fills a struct of our own instead of the shared one localtime returns.
void StampTime(cPage& page) {
    const time_t t = time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    snprintf(page.time, sizeof page.time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

// Makes a slot available to FreeSlot again. The time text stays, as File and TransferCall stamp a
// new one when they refill the slot.
void Free(cPage& page) {
    page.handled = kPageFree;
    page.reason.clear();
    page.name.clear();
    page.serial = 0;
}

// The lowest free slot, or 0.
int32_t FreeSlot(CArray<cPage, kPageSlots>& q) {
    // The search starts at slot 1, which leaves 0 free to mean that the queue is full.
    for (int32_t i = kFirstPage; i <= kLastPage; ++i)
        if (q[static_cast<uint32_t>(i)].handled == kPageFree) return i;
    return 0;
}

void QueueFull(int32_t slot, int32_t queue) {
    SysMessage(slot, queue == kGmQueue ? "The GM Queue is currently full. Contact the shard operator"
                                       : "The Counselor Queue is currently full. Contact the shard operator");
    SysMessage(slot, "and ask them to increase the size of the queue.");
}

// The Counselor queue looks only at bit 0x80 of priv, so a GM without that bit gets no notice of
// Counselor pages.
bool Qualifies(const cCharacter* ch, int32_t queue) {
    return queue == kGmQueue ? ch->HasGMRights() : (ch->priv & 0x80) != 0;
}

// The notice to every qualifying client, then the caller's one answer.
void Notify(int32_t slot, int32_t queue, const char* notice) {
    // Set by the first client that gets the notice. It picks the answer after the loop, so the
    // caller hears one line however many staff were reached.
    bool reached = false;
    for (int32_t s = 0; s < now; ++s) {
        const cCharacter* staff =
            charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(s)]) : nullptr;
        // An empty client slot is passed over without a log line, which is why Resolve is not used
        // here.
        if (staff == nullptr || !Qualifies(staff, queue)) continue;
        SysMessage(s, notice);
        reached = true;
    }
    if (queue == kGmQueue)
        SysMessage(slot, reached ? "Available Game Masters have been notified of your request."
                                 : "There was no Game Master available to take your call.");
    else
        SysMessage(slot, reached ? "Available Counselors have been notified of your request."
                                 : "There was no Counselor available to take your call.");
}

void File(int32_t slot, const char* reason, int32_t queue) {
    cCharacter* ch = Resolve(slot);
    if (ch == nullptr) return;
    CArray<cPage, kPageSlots>& q = Queue(queue);
    const int32_t i = FreeSlot(q);
    // Checked before anything is written: on a full queue neither the arrays nor the player's help
    // fields change.
    if (i == 0) {
        QueueFull(slot, queue);
        return;
    }
    cPage& page = q[static_cast<uint32_t>(i)];
    page.handled = kPageWaiting;
    page.name = ch->name;
    page.reason = reason != nullptr ? reason : "";
    page.serial = ch->serial;
    StampTime(page);
    ch->helpPageIndex = i;
    // PageReason reads 1 as GM and 2 as Counselor. The queue numbers can't be stored as they are,
    // because kCounselorQueue is 0 and 0 here means that no reason is awaited.
    ch->helpPageKind = queue == kGmQueue ? 1 : 2;
    // The slot is already waiting at this point, so staff can see and take the page before its
    // reason is typed. The notice goes out later, from PageReason.
    if (page.reason == "OTHER") {
        SysMessage(slot, queue == kGmQueue ? "Please enter the reason for your GM request"
                                           : "Please enter the reason for your Counselor request");
        return;
    }
    ch->helpPageKind = 0;
    const uint32_t serial = static_cast<uint32_t>(ch->serial);
    char notice[512];
    // The serial is shown as four hex bytes, high byte first: 0x00012345 gives [0 1 23 45]. The
    // mode 5 form of BringTarget reads a serial as four such tokens.
    snprintf(notice, sizeof notice, queue == kGmQueue ? "Page from %s [%x %x %x %x]: %s" : "Counselor Page from %s [%x %x %x %x]: %s",
             ch->name, serial >> 24, serial >> 16 & 0xFF, serial >> 8 & 0xFF, serial & 0xFF, page.reason.c_str());
    Notify(slot, queue, notice);
}

// The text in first is used as a format and must hold exactly one %s, for the page's name. Lines
// longer than 511 characters are cut by snprintf.
void SendPageLines(int32_t slot, const char* first, const cPage& page) {
    char text[512];
    SysMessage(slot, "");
    snprintf(text, sizeof text, first, page.name.c_str());
    SysMessage(slot, text);
    snprintf(text, sizeof text, "Problem: %s.", page.reason.c_str());
    SysMessage(slot, text);
    snprintf(text, sizeof text, "Serial number %x", static_cast<uint32_t>(page.serial));
    SysMessage(slot, text);
    snprintf(text, sizeof text, "Paged at %s.", page.time);
    SysMessage(slot, text);
}

void QueueEmpty(int32_t slot, int32_t queue) {
    SysMessage(slot, queue == kGmQueue ? "The GM queue is currently empty" : "The Counselor queue is currently empty");
}

}  // namespace

void InitPageQueues() {
    for (uint32_t i = kFirstPage; i <= kLastPage; ++i) {
        for (CArray<cPage, kPageSlots>* q : {&gmpages, &counspages}) {
            cPage& page = (*q)[i];
            Free(page);
            page.time[0] = 0;
        }
    }
}

void cCommands::GMPage(int32_t slot, const char* reason) { File(slot, reason, kGmQueue); }

void cCommands::CounselorPage(int32_t slot, const char* reason) { File(slot, reason, kCounselorQueue); }

// Takes a player's line as the reason for a page filed with "OTHER". True means the line was used
// up; false leaves it to the caller as ordinary speech.
bool cCommands::PageReason(int32_t slot, cCharacter* character, const char* text) {
    if (character == nullptr || (character->helpPageKind != 1 && character->helpPageKind != 2)) return false;
    const int32_t queue = character->helpPageKind == 1 ? kGmQueue : kCounselorQueue;
    // Cleared before the remaining checks, so one request for a reason takes at most one line,
    // even if the page has gone meanwhile.
    character->helpPageKind = 0;
    const int32_t i = character->helpPageIndex;
    if (i < kFirstPage || i > kLastPage) return false;
    cPage& page = Queue(queue)[static_cast<uint32_t>(i)];
    // Taken, closed or refiled by someone else since: the line is speech.
    if (page.handled != kPageWaiting || page.serial != character->serial) return false;
    page.reason = text != nullptr ? text : "";
    // Control characters become spaces, so a tab (0x09) can't reach the notice. The cast matters
    // where char is signed: a byte such as 0xE9 would be negative, count as below 0x20 and be
    // lost.
    for (char& c : page.reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    char notice[512];
    snprintf(notice, sizeof notice, queue == kGmQueue ? "GM Page from %s [%x]: %s" : "Counselor Page from %s [%x]: %s",
             character->name, static_cast<uint32_t>(character->serial), page.reason.c_str());
    Notify(slot, queue, notice);
    return true;
}

void cCommands::ShowQueue(int32_t slot, int32_t queue) {
    if (Resolve(slot) == nullptr) return;
    CArray<cPage, kPageSlots>& q = Queue(queue);
    int32_t count = 0;
    for (int32_t i = kFirstPage; i <= kLastPage; ++i) {
        const cPage& page = q[static_cast<uint32_t>(i)];
        if (page.handled != kPageWaiting) continue;
        // Only the first waiting page is printed; the rest are just counted. With pages waiting in
        // slots 2, 5 and 9, slot 2 is shown and the total is 3.
        if (count++ == 0) SendPageLines(slot, "Next unhandled page from %s", page);
    }
    if (count > 0) {
        SysMessage(slot, "");
        char text[64];
        snprintf(text, sizeof text, "Total pages in queue: %i", count);
        SysMessage(slot, text);
    } else {
        QueueEmpty(slot, queue);
    }
}

// Takes the waiting page with the lowest slot number, which need not be the oldest, since a freed
// low slot is filled again first. The call in hand is closed even if no next one is found.
void cCommands::NextCall(int32_t slot, int32_t queue) {
    cCharacter* staff = Resolve(slot);
    if (staff == nullptr) return;
    // The call in hand is closed in its own queue.
    if (staff->currentCall > 0) CloseCall(slot, staff->currentCallQueue);
    CArray<cPage, kPageSlots>& q = Queue(queue);
    for (int32_t i = kFirstPage; i <= kLastPage; ++i) {
        cPage& page = q[static_cast<uint32_t>(i)];
        if (page.handled != kPageWaiting) continue;
        cCharacter* caller = FindCharBySerial(page.serial);
        // A page whose caller can't be found is passed over and stays waiting.
        if (caller == nullptr) continue;
        SendPageLines(slot, "Transporting to next call: %s", page);
        // Marked taken, not free, so that File can't put a new page in the slot while currentCall
        // points to it.
        page.handled = kPageTaken;
        staff->MoveToCoord(caller->pos);
        staff->currentCall = i;
        staff->currentCallQueue = queue;
        return;
    }
    QueueEmpty(slot, queue);
}

void cCommands::CloseCall(int32_t slot, int32_t queue) {
    cCharacter* staff = Resolve(slot);
    if (staff == nullptr) return;
    // Zero means no call. The range test also keeps a bad number from being used as an index
    // below.
    if (staff->currentCall < kFirstPage || staff->currentCall > kLastPage) {
        SysMessage(slot, "You are currently not on a call");
        return;
    }
    // A call is closed in the queue it was taken from, whichever command
    // closes it.
    static_cast<void>(queue);
    const int32_t own = staff->currentCallQueue;
    Free(Queue(own)[static_cast<uint32_t>(staff->currentCall)]);
    SysMessage(slot, own == kGmQueue ? "Call removed from the GM queue." : "Call removed from the Counselor queue.");
    staff->currentCall = 0;
}

void cCommands::GotoCurrentCall(int32_t slot) {
    cCharacter* staff = Resolve(slot);
    if (staff == nullptr) return;
    if (staff->currentCall < kFirstPage || staff->currentCall > kLastPage) {
        SysMessage(slot, "You are not currently on a call.");
        return;
    }
    const cPage& page = Queue(staff->currentCallQueue)[static_cast<uint32_t>(staff->currentCall)];
    cCharacter* caller = FindCharBySerial(page.serial);
    if (caller == nullptr) return;
    staff->MoveToCoord(caller->pos);
    SysMessage(slot, "Transporting to your current call.");
}

// Hands a Counselor's call to the GM queue as a new waiting page. The original stays in hand if
// that queue is full.
void cCommands::TransferCall(int32_t slot) {
    cCharacter* staff = Resolve(slot);
    if (staff == nullptr) return;
    if (staff->currentCall < kFirstPage || staff->currentCall > kLastPage) {
        SysMessage(slot, "You are not currently on a call");
        return;
    }
    if (staff->HasGMRights()) {
        SysMessage(slot, "Only Counselors may use this command.");
        return;
    }
    const int32_t i = FreeSlot(gmpages);
    if (i == 0) {
        QueueFull(slot, kGmQueue);
        return;
    }
    const cPage& from = Queue(staff->currentCallQueue)[static_cast<uint32_t>(staff->currentCall)];
    cPage& to = gmpages[static_cast<uint32_t>(i)];
    to.name = from.name;
    to.reason = from.reason;
    to.serial = from.serial;
    // The page gets the time of the transfer, not the time the player filed it.
    StampTime(to);
    to.handled = kPageWaiting;
    SysMessage(slot, "Call successfully transferred to the GM queue.");
    // Must follow the copying: from refers to the very slot that CloseCall clears. It also resets
    // currentCall, so the Counselor is free for the next call.
    CloseCall(slot, staff->currentCallQueue);
}

// ---- Queue commands ----

namespace {

// Runs a queue function on the queue of the caller's own role. The cq, cnext and cclear commands
// name the Counselor queue outright, which lets a GM list and take Counselor pages.
void InRoleQueue(int32_t slot, void (*work)(int32_t, int32_t)) {
    const cCharacter* ch = Resolve(slot);
    if (ch != nullptr) work(slot, RoleQueue(ch));
}

}  // namespace

void command_q(int32_t slot) { InRoleQueue(slot, cCommands::ShowQueue); }
void command_next(int32_t slot) { InRoleQueue(slot, cCommands::NextCall); }
void command_clear(int32_t slot) { InRoleQueue(slot, cCommands::CloseCall); }
void command_cq(int32_t slot) { cCommands::ShowQueue(slot, kCounselorQueue); }
void command_cnext(int32_t slot) { cCommands::NextCall(slot, kCounselorQueue); }
void command_cclear(int32_t slot) { cCommands::CloseCall(slot, kCounselorQueue); }
void command_gotocur(int32_t slot) { cCommands::GotoCurrentCall(slot); }
void command_gmtransfer(int32_t slot) { cCommands::TransferCall(slot); }
