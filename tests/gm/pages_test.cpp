// Help pages: players file pages from the help menu, staff work the GM and
// the Counselor queue with the queue commands.
#include <algorithm>
#include <functional>

#include "gm/pages.h"
#include "gm_fixture.h"
#include "interact/speech.h"
#include "world/pointer.h"

namespace {

// Counts exact matches of the whole line, so a notice with extra text around it does not count.
int32_t Count(const std::vector<std::string>& v, const std::string& text) {
    return static_cast<int32_t>(std::count(v.begin(), v.end(), text));
}

bool Has(const std::vector<std::string>& v, const std::string& text) { return Count(v, text) > 0; }

}  // namespace

// Fixture for both help queues. Players file pages by direct calls, staff mostly type queue
// commands through Say, and Heard returns what a slot was told. The checks then look at the global
// page arrays and at the character's currentCall, helpPageIndex and helpPageKind, which tie a
// person to a page.
class PageTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // The queues are global, so they are emptied for each test. The slot numbers the tests
        // expect, starting at 1, depend on this.
        InitPageQueues();
    }

    int32_t Gm(cCharacter** out = nullptr) {
        cCharacter* ch = nullptr;
        const int32_t slot = Staff(0x01, 0, &ch);
        GrantAll(ch);
        if (out) *out = ch;
        return slot;
    }
    int32_t Counselor(cCharacter** out = nullptr) {
        cCharacter* ch = nullptr;
        const int32_t slot = Staff(0x80, 5, &ch);
        GrantAll(ch);
        if (out) *out = ch;
        return slot;
    }
    // Built with the staff helper but with no privilege bits, which makes an ordinary player. The
    // position matters to tests that check where a staff member is carried.
    int32_t Player(const char* name, int x, int y, cCharacter** out = nullptr) {
        cCharacter* ch = nullptr;
        const int32_t slot = Staff(0, 5, &ch);
        snprintf(ch->name, sizeof ch->name, "%s", name);
        ch->MoveTo(x, y, 0, true);
        if (out) *out = ch;
        return slot;
    }
    // Reading also empties the slot's output, so a second call returns only what came after the
    // first. Flush uses this to drop the messages of the preparation steps.
    std::vector<std::string> Heard(int32_t slot) { return Output(slot).messages; }
    void Flush(std::initializer_list<int32_t> slots) {
        for (int32_t s : slots) Heard(s);
    }
};

// Who hears a page's notice, and the caller's one answer.
TEST_F(PageTest, FilingNotifiesQualifyingStaffAndAnswersTheCallerOnce) {
    // Each row picks the queue and who is online, then states the caller's answer and who hears
    // the notice. Staff of the other kind do not count: a Counselor alone leaves a GM page
    // unanswered, and a GM alone does the same for a Counselor page.
    struct Case {
        const char* name;
        bool gmQueue;
        bool gmOnline;
        bool counselorOnline;
        const char* callerAnswer;
        bool gmHears;
        bool counselorHears;
    };
    const Case cases[] = {
        {"gm queue, nobody", true, false, false, "There was no Game Master available to take your call.", false, false},
        {"gm queue, counselor only", true, false, true, "There was no Game Master available to take your call.", false,
         false},
        {"gm queue, gm", true, true, true, "Available Game Masters have been notified of your request.", true, false},
        {"counselor queue, gm only", false, true, false, "There was no Counselor available to take your call.", false,
         false},
        {"counselor queue, counselor", false, true, true, "Available Counselors have been notified of your request.",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row as well, so the row's page lands in slot 1, where it is checked
        // below.
        InitPageQueues();
        cCharacter* caller = nullptr;
        const int32_t player = Player("Ann", 300, 300, &caller);
        const int32_t gm = c.gmOnline ? Gm() : -1;
        const int32_t cns = c.counselorOnline ? Counselor() : -1;
        if (c.gmQueue) cCommands::GMPage(player, "Stuck");
        else cCommands::CounselorPage(player, "Stuck");
        const std::vector<std::string> answer = Heard(player);
        // Exactly one line, however many staff were told. The assertion is fatal because the line
        // is indexed next.
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0], c.callerAnswer);
        const uint32_t s = static_cast<uint32_t>(caller->serial);
        char notice[160];
        // The two queues differ in the notice prefix. The serial follows as four unpadded hex
        // bytes, high byte first.
        snprintf(notice, sizeof notice, c.gmQueue ? "Page from Ann [%x %x %x %x]: Stuck" : "Counselor Page from Ann [%x %x %x %x]: Stuck",
                 s >> 24, s >> 16 & 0xFF, s >> 8 & 0xFF, s & 0xFF);
        if (gm >= 0) {
            EXPECT_EQ(Has(Heard(gm), notice), c.gmHears);
        }
        if (cns >= 0) {
            EXPECT_EQ(Has(Heard(cns), notice), c.counselorHears);
        }
        // A page is stored even when nobody was there to hear it. Kind 0 below means that no typed
        // reason is awaited.
        const cPage& page = (c.gmQueue ? gmpages : counspages)[1];
        EXPECT_EQ(page.handled, kPageWaiting);
        EXPECT_EQ(page.reason, "Stuck");
        EXPECT_EQ(page.name, "Ann");
        EXPECT_EQ(page.serial, caller->serial);
        EXPECT_EQ(strlen(page.time), 8u);
        EXPECT_EQ(caller->helpPageIndex, 1);
        EXPECT_EQ(caller->helpPageKind, 0);
        // Gone before the next case.
        for (int32_t slot : {player, gm, cns})
            if (slot >= 0) currchar[static_cast<uint32_t>(slot)] = -1;
    }
}

TEST_F(PageTest, SeventyFifthPageIsRefusedAndStoresNothing) {
    const int32_t player = Player("Ann", 300, 300);
    // One player may file repeatedly, and each page takes its own slot, so 74 calls fill slots 1
    // to 74. The next page must be refused without overwriting one of them or moving the player's
    // page index from 74.
    for (int i = 0; i < 74; ++i) cCommands::GMPage(player, "Stuck");
    Heard(player);
    cCommands::GMPage(player, "Once more");
    EXPECT_EQ(Heard(player), (std::vector<std::string>{"The GM Queue is currently full. Contact the shard operator",
                                                       "and ask them to increase the size of the queue."}));
    for (uint32_t i = 1; i <= 74; ++i) EXPECT_EQ(gmpages[i].reason, "Stuck");
    EXPECT_EQ(CharOf(player)->helpPageIndex, 74);
}

TEST_F(PageTest, OtherWaitsForTheTypedReason) {
    cCharacter* caller = nullptr;
    const int32_t player = Player("Ann", 300, 300, &caller);
    const int32_t gm = Gm();
    Flush({player, gm});
    // The reason "OTHER" reserves the page but holds back the notice. Kind 1 makes the caller's
    // next typed line the reason, and until then no staff member is told.
    cCommands::GMPage(player, "OTHER");
    EXPECT_EQ(Heard(player), std::vector<std::string>{"Please enter the reason for your GM request"});
    EXPECT_TRUE(Heard(gm).empty());
    EXPECT_EQ(caller->helpPageKind, 1);

    // The carriage return and the tab each become one space, which gives the two spaces in the
    // stored reason. This later notice also has its own format, with the serial as a single hex
    // number.
    EXPECT_TRUE(HandleTypedPrompt("my horse\r\tran off", caller, player));
    char notice[96];
    snprintf(notice, sizeof notice, "GM Page from Ann [%x]: my horse  ran off", static_cast<uint32_t>(caller->serial));
    EXPECT_EQ(Heard(gm), std::vector<std::string>{notice});
    EXPECT_EQ(Heard(player), std::vector<std::string>{"Available Game Masters have been notified of your request."});
    EXPECT_EQ(gmpages[1].reason, "my horse  ran off");
    EXPECT_EQ(caller->helpPageKind, 0);
    // The next line is speech again.
    EXPECT_FALSE(HandleTypedPrompt("hello", caller, player));
}

// A reason typed after the page was taken (or refiled by someone else) is
// spoken normally and leaves the slot alone.
TEST_F(PageTest, ReasonAfterThePageWasTakenIsSpeech) {
    cCharacter* caller = nullptr;
    const int32_t player = Player("Ann", 300, 300, &caller);
    cCharacter* gmChar = nullptr;
    const int32_t gm = Gm(&gmChar);
    cCommands::CounselorPage(player, "OTHER");
    // The page is taken before its reason was typed. HandleTypedPrompt must then return false so
    // the line is spoken, clear the waiting kind and leave the stored "OTHER" unchanged.
    cCommands::NextCall(gm, kCounselorQueue);
    Flush({player, gm});
    EXPECT_FALSE(HandleTypedPrompt("help me", caller, player));
    EXPECT_EQ(counspages[1].reason, "OTHER");
    EXPECT_EQ(caller->helpPageKind, 0);
    EXPECT_TRUE(Heard(gm).empty());
}

TEST_F(PageTest, ShowQueueCountsWaitingPagesAndShowsTheFirst) {
    cCharacter* caller = nullptr;
    const int32_t player = Player("Ann", 300, 300, &caller);
    const int32_t gm = Gm();
    Say(gm, "'Q");
    EXPECT_EQ(Heard(gm), std::vector<std::string>{"The GM queue is currently empty"});
    cCommands::GMPage(player, "Stuck");
    // A second page from the same player raises the total to 2, but the display still shows the
    // first one, "Stuck".
    cCommands::GMPage(player, "Lag");
    Heard(gm);
    Say(gm, "'Q");
    char serial[32];
    snprintf(serial, sizeof serial, "Serial number %x", static_cast<uint32_t>(caller->serial));
    // The time is copied from the stored page because it depends on when the test runs.
    const std::string paged = std::string("Paged at ") + gmpages[1].time + ".";
    EXPECT_EQ(Heard(gm), (std::vector<std::string>{"", "Next unhandled page from Ann", "Problem: Stuck.", serial, paged,
                                                   "", "Total pages in queue: 2"}));
}

TEST_F(PageTest, NextCarriesTheStaffToTheCallerAndSkipsDeletedCallers) {
    cCharacter* gone = nullptr;
    const int32_t first = Player("Gone", 200, 200, &gone);
    cCharacter* caller = nullptr;
    const int32_t second = Player("Ann", 300, 310, &caller);
    cCharacter* gmChar = nullptr;
    const int32_t gm = Gm(&gmChar);
    cCommands::GMPage(first, "Stuck");
    cCommands::GMPage(second, "Lag");
    // The first caller is logged out, deleted and purged, so the serial in page 1 no longer leads
    // to a character. Page 2 is then the first one that can be answered.
    currchar[static_cast<uint32_t>(first)] = -1;
    charManager->DeleteChar(gone);
    charManager->PurgeDeleted();
    Flush({gm});

    Say(gm, "'NEXT");
    const std::vector<std::string> heard = Heard(gm);
    // Fatal, since the second line is indexed below.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[1], "Transporting to next call: Ann");
    EXPECT_EQ(gmChar->pos.x, 300);
    EXPECT_EQ(gmChar->pos.y, 310);
    EXPECT_EQ(gmChar->currentCall, 2);
    EXPECT_EQ(gmpages[2].handled, kPageTaken);
    // The page of the deleted caller still waits and is still counted.
    EXPECT_EQ(gmpages[1].handled, kPageWaiting);
    Say(gm, "'Q");
    // The total is 1 because it counts waiting pages: page 2 is taken, and page 1 still waits
    // although its caller is gone. That is also why the next NEXT reports an empty queue while
    // slot 1 is occupied.
    EXPECT_TRUE(Has(Heard(gm), "Total pages in queue: 1"));

    // Next while on a call closes it first; nobody else to go to.
    Say(gm, "'NEXT");
    EXPECT_EQ(Heard(gm), (std::vector<std::string>{"Call removed from the GM queue.", "The GM queue is currently empty"}));
    EXPECT_EQ(gmChar->currentCall, 0);
    EXPECT_EQ(gmpages[2].handled, kPageFree);
    EXPECT_EQ(gmpages[2].reason, "");
}

TEST_F(PageTest, StaffCommandsWithoutACall) {
    struct Case {
        const char* line;
        bool gm;
        const char* answer;
    };
    // Both queues stay empty and nobody has a call. The answers are compared exactly, including
    // the full stop that some of them end with and others do not.
    const Case cases[] = {
        {"'CLEAR", true, "You are currently not on a call"},
        {"'CCLEAR", false, "You are currently not on a call"},
        {"'GOTOCUR", true, "You are not currently on a call."},
        {"'GMTRANSFER", false, "You are not currently on a call"},
        {"'CNEXT", false, "The Counselor queue is currently empty"},
        {"'CQ", true, "The Counselor queue is currently empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int32_t slot = c.gm ? Gm() : Counselor();
        Heard(slot);
        Say(slot, c.line);
        EXPECT_EQ(Heard(slot), std::vector<std::string>{c.answer});
    }
}

// A Counselor on slot 3 of the Counselor queue goes to that caller, not to
// the caller of slot 3 of the GM queue.
TEST_F(PageTest, GotoCurrentCallUsesTheQueueOfTheCall) {
    const int32_t a = Player("A", 210, 210);
    const int32_t b = Player("B", 220, 220);
    const int32_t c = Player("C", 230, 230);
    const int32_t d = Player("D", 240, 240);
    // Slot 3 must mean different callers: D at x 240 in the GM queue, C at x 230 in the Counselor
    // queue. The final x then tells which queue was used.
    for (int32_t p : {a, b, d}) cCommands::GMPage(p, "gm");
    for (int32_t p : {a, b, c}) cCommands::CounselorPage(p, "cns");
    cCharacter* cns = nullptr;
    const int32_t slot = Counselor(&cns);
    // Freed by hand so that CNEXT skips to slot 3 and the call number matches the occupied slot in
    // the other queue.
    counspages[1].handled = kPageFree;
    counspages[2].handled = kPageFree;
    Say(slot, "'CNEXT");
    ASSERT_EQ(cns->currentCall, 3);
    // CNEXT has already carried the Counselor to the caller. Moving him away makes the final
    // position prove that GOTOCUR did the work.
    cns->MoveTo(100, 100, 0, true);
    Heard(slot);
    Say(slot, "'GOTOCUR");
    EXPECT_EQ(Heard(slot), std::vector<std::string>{"Transporting to your current call."});
    EXPECT_EQ(cns->pos.x, 230);
}

TEST_F(PageTest, TransferHandsACounselorCallToTheGmQueue) {
    cCharacter* caller = nullptr;
    const int32_t player = Player("Ann", 300, 300, &caller);
    cCharacter* cns = nullptr;
    const int32_t slot = Counselor(&cns);
    const int32_t gm = Gm();
    // The GM takes page 1 first, which keeps that slot occupied. The transferred call therefore
    // has to go to slot 2 and must not overwrite the GM's.
    cCommands::GMPage(player, "Lag");
    Say(gm, "'NEXT");
    cCommands::CounselorPage(player, "Stuck");
    Say(slot, "'NEXT");  // a Counselor's NEXT works the Counselor queue
    ASSERT_EQ(cns->currentCall, 1);
    Flush({slot, gm});

    // Refused by rank, not for lack of a call: the GM is on one at this point.
    Say(gm, "'GMTRANSFER");
    EXPECT_EQ(Heard(gm), std::vector<std::string>{"Only Counselors may use this command."});

    Say(slot, "'GMTRANSFER");
    EXPECT_EQ(Heard(slot), (std::vector<std::string>{"Call successfully transferred to the GM queue.",
                                                    "Call removed from the Counselor queue."}));
    // Slot 1 is the GM's taken call.
    EXPECT_EQ(gmpages[2].handled, kPageWaiting);
    // The transfer copies the reason, name and serial into a waiting page, then frees the
    // Counselor's slot and his currentCall.
    EXPECT_EQ(gmpages[2].reason, "Stuck");
    EXPECT_EQ(gmpages[2].name, "Ann");
    EXPECT_EQ(gmpages[2].serial, caller->serial);
    EXPECT_EQ(counspages[1].handled, kPageFree);
    EXPECT_EQ(cns->currentCall, 0);
}

TEST_F(PageTest, TransferIntoAFullGmQueueKeepsTheCall) {
    const int32_t player = Player("Ann", 300, 300);
    cCharacter* cns = nullptr;
    const int32_t slot = Counselor(&cns);
    // Fills every usable GM slot. The transfer must find room before it closes the Counselor's
    // call, or the caller would end up in neither queue.
    for (int i = 0; i < 74; ++i) cCommands::GMPage(player, "gm");
    cCommands::CounselorPage(player, "cns");
    Say(slot, "'CNEXT");
    Heard(slot);
    Say(slot, "'GMTRANSFER");
    EXPECT_EQ(Heard(slot), (std::vector<std::string>{"The GM Queue is currently full. Contact the shard operator",
                                                    "and ask them to increase the size of the queue."}));
    EXPECT_EQ(cns->currentCall, 1);
    EXPECT_EQ(counspages[1].handled, kPageTaken);
}

// A taken call is no free slot: a new page goes past it, and closing the
// call frees only that slot.
TEST_F(PageTest, PageFiledWhileACallIsTakenLandsBesideIt) {
    const int32_t first = Player("Ann", 300, 300);
    const int32_t second = Player("Bob", 310, 310);
    cCharacter* gmChar = nullptr;
    const int32_t gm = Gm(&gmChar);
    cCommands::GMPage(first, "Stuck");
    // Takes page 1, so the next page must treat a taken slot as occupied and use slot 2.
    Say(gm, "'NEXT");
    cCommands::GMPage(second, "Lag");
    EXPECT_EQ(CharOf(second)->helpPageIndex, 2);
    EXPECT_EQ(gmpages[2].name, "Bob");
    Say(gm, "'CLEAR");
    EXPECT_EQ(gmpages[1].handled, kPageFree);
    EXPECT_EQ(gmpages[2].handled, kPageWaiting);
    EXPECT_EQ(gmpages[2].name, "Bob");
}

// A GM's CNEXT then CLEAR closes the Counselor-queue call, never the slot of
// the same number in the GM queue.
TEST_F(PageTest, ClearClosesTheCallInItsOwnQueue) {
    const int32_t first = Player("Ann", 300, 300);
    const int32_t second = Player("Bob", 310, 310);
    const int32_t gm = Gm();
    // Both pages get number 1, each in its own queue, so the number alone cannot say which one
    // CLEAR should close.
    cCommands::CounselorPage(first, "cns");
    cCommands::GMPage(second, "gm");
    Say(gm, "'CNEXT");
    Heard(gm);
    Say(gm, "'CLEAR");
    EXPECT_EQ(Heard(gm), std::vector<std::string>{"Call removed from the Counselor queue."});
    EXPECT_EQ(counspages[1].handled, kPageFree);
    EXPECT_EQ(gmpages[1].handled, kPageWaiting);
    EXPECT_EQ(gmpages[1].name, "Bob");
}

TEST_F(PageTest, CommandsOfAnUnknownCharacterDoNothing) {
    const int32_t slot = Gm();
    Heard(slot);
    // The slot stays in use but has no character behind it, so each command must check for that
    // before it touches a queue.
    currchar[static_cast<uint32_t>(slot)] = -1;
    // The unary plus turns each lambda into a plain function pointer. They then share one type,
    // which the braced list needs.
    for (auto work : {+[](int32_t s) { cCommands::NextCall(s, kGmQueue); },
                      +[](int32_t s) { cCommands::GMPage(s, "x"); }, +[](int32_t s) { cCommands::TransferCall(s); }})
        work(slot);
    EXPECT_TRUE(Heard(slot).empty());
}
