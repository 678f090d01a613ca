// Logins whose password checks run on the worker thread: the loop goes on
// while a check runs, and the login then ends as it always did.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "net/drawing.h"
#include "net/login_fixture.h"
#include "support/verifygate.h"

namespace {

using testclient::Packet;

class WorkerLoginTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        InstallDrawingHooks();
        ASSERT_TRUE(StartGatedWorker());
    }
    void TearDown() override {
        StopGatedWorker();
        LoginTest::TearDown();
    }

    // Turns the server until the worker has begun `n` checks in all.
    bool TurnUntilChecking(int n) {
        for (int i = 0; i < 2000; ++i) {
            server_.Step();
            std::unique_lock<std::mutex> held(gate.lock);
            if (gate.changed.wait_for(held, std::chrono::milliseconds(5), [n] { return gate.entered >= n; }))
                return true;
        }
        return false;
    }
    // Turns the server until every job handed over has been finished.
    bool TurnUntilDone() {
        for (int i = 0; i < 4000 && (passwordWorker.Outstanding() > 0 || PendingLoginChecks() > 0); ++i) {
            server_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return passwordWorker.Outstanding() == 0 && PendingLoginChecks() == 0;
    }
    // Connected with the login seed and the 0x80 sent, nothing awaited.
    testclient::Client& SendLogin(const std::string& name, const std::string& password) {
        testclient::Client& c = NewClient();
        EXPECT_TRUE(c.Connect(LoopbackServer::kLoopback, server_.Port()));
        EXPECT_TRUE(c.SendSeed(0x7F000001));
        EXPECT_TRUE(c.Send(testclient::AccountLoginPacket(name, password)));
        return c;
    }
};

TEST_F(WorkerLoginTest, APassGoesOnWhileACheckRunsAndTheLoginThenEndsAsBefore) {
    testclient::Client& player = NewClient();
    ASSERT_TRUE(AtCharList(player, "admin", "adminpw"));
    testclient::NewCharacter nc;
    nc.name = "Walker";
    ASSERT_TRUE(player.CreateCharacter(nc)) << player.Error();
    player.Drain(30);

    SetGate(false);
    const int before = gate.entered;
    testclient::Client& late = SendLogin("alice", "secret");
    // The next packet waits in its connection's stream until the check is done.
    ASSERT_TRUE(late.Send(testclient::ServerSelectPacket(0)));
    ASSERT_TRUE(TurnUntilChecking(before + 1));

    // The check cannot end while the gate is shut: every pass here went on without it.
    for (int i = 0; i < 5; ++i) server_.Step();
    EXPECT_EQ(PendingLoginChecks(), 1);
    Packet step;
    ASSERT_TRUE(player.Walk(2, &step)) << player.Error() << " answer 0x" << std::hex << int(step.id);
    EXPECT_EQ(PendingLoginChecks(), 1);
    EXPECT_TRUE(late.Drain(20).empty());

    SetGate(true);
    Packet list;
    ASSERT_TRUE(late.WaitFor(0xA8, &list)) << late.Error();
    EXPECT_EQ(list.Size(), 46u);
    EXPECT_EQ(list.Text(8, 32), "Orvalde Test");
    Packet relay;
    ASSERT_TRUE(late.WaitFor(0x8C, &relay)) << late.Error();
    EXPECT_EQ(relay.U32(1), 0x7F000001u);
}

TEST_F(WorkerLoginTest, OutcomesThroughTheWorker) {
    struct Case {
        const char* what;
        uint8_t autoCreate;
        std::string name, password;
        bool listed;
        uint8_t reason;
    } cases[] = {
        {"right password", 0, "alice", "secret", true, 0xFF},
        {"wrong password", 0, "alice", "wrong", false, 0x03},
        {"banned", 0, "bob", "hunter2", false, 0x02},
        {"unknown account, created", 1, "carol", "pw1", true, 0xFF},
    };
    for (const Case& c : cases) {
        ResetLoginRefusals();
        srvParms.AUTO_CREATE_ACCTS = c.autoCreate;
        testclient::Client& client = NewClient();
        const bool listed = client.AccountLogin(LoopbackServer::kLoopback, server_.Port(), c.name, c.password);
        EXPECT_EQ(listed, c.listed) << c.what << ": " << client.Error();
        EXPECT_EQ(client.LastRefusal(), c.reason) << c.what;
    }
    const cAccount* carol = accountManager->Find("carol");
    ASSERT_NE(carol, nullptr);
    EXPECT_TRUE(cAccounts::IsPasswordHash(carol->pass));
    EXPECT_GE(accountManager->Authenticate("carol", "pw1"), 0);
    EXPECT_EQ(PendingLoginChecks(), 0);
}

TEST_F(WorkerLoginTest, EachWrongPasswordCountsOnceTowardTheLockOut) {
    // Checked side by side, four wrong ones leave the fifth login its chance.
    SetGate(false);
    std::vector<testclient::Client*> guesses;
    for (int i = 0; i < kLoginRefusalLimit - 1; ++i) guesses.push_back(&SendLogin("alice", "guess"));
    ASSERT_TRUE(TurnUntilChecking(1));
    SetGate(true);
    for (testclient::Client* g : guesses) {
        Packet refusal;
        ASSERT_TRUE(g->WaitFor(0x82, &refusal)) << g->Error();
        EXPECT_EQ(refusal.U8(1), 0x03);
        // Gone, as a refused client goes: one address logs in only so many at once.
        g->Close();
    }
    testclient::Client& right = NewClient();
    EXPECT_TRUE(right.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    right.Close();

    // A fifth wrong one then closes the door, even to the right password.
    ResetLoginRefusals();
    for (int i = 0; i < kLoginRefusalLimit; ++i) {
        testclient::Client& g = NewClient();
        EXPECT_FALSE(g.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "guess"));
        g.Close();
    }
    testclient::Client& locked = NewClient();
    EXPECT_FALSE(locked.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    EXPECT_EQ(locked.LastRefusal(), 0x03);
}

TEST_F(WorkerLoginTest, AConnectionClosedWhileItsCheckRunsHasItsResultDropped) {
    struct Case {
        const char* what;
        uint8_t autoCreate;
        const char* name;
        const char* password;
    } cases[] = {
        {"a check", 0, "alice", "secret"},
        {"the hash of a new account", 1, "zed", "zedpw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLoginRefusals();
        srvParms.AUTO_CREATE_ACCTS = c.autoCreate;
        // Held in the worker: a check at the gate, or a hash behind a check there.
        SetGate(false);
        const int before = gate.entered;
        testclient::Client& blocker = SendLogin("alice", "secret");
        ASSERT_TRUE(TurnUntilChecking(before + 1));
        testclient::Client& gone = SendLogin(c.name, c.password);
        for (int i = 0; i < 50 && PendingLoginChecks() < 2; ++i) server_.Step();
        ASSERT_EQ(PendingLoginChecks(), 2);
        const int32_t connected = now;
        gone.Close();
        for (int i = 0; i < 200 && now == connected; ++i) server_.Step();
        EXPECT_EQ(now, connected - 1) << "the slot is given up";
        SetGate(true);
        ASSERT_TRUE(TurnUntilDone());
        Packet list;
        EXPECT_TRUE(blocker.WaitFor(0xA8, &list)) << blocker.Error();
        EXPECT_EQ(accountManager->Exists("zed"), false);
        blocker.Close();
        for (int i = 0; i < 200 && now > 0; ++i) server_.Step();
        EXPECT_EQ(now, 0);
    }
}

TEST_F(WorkerLoginTest, AReloadLeavesClearPasswordsToTheWorkerAndTheFileGetsTheirHashesOnceDone) {
    accountManager->SetHashOnWorker(true);
    std::string file = ReadFileText(kAccountFile);
    ASSERT_NE(file.find("EOF"), std::string::npos);
    file.replace(file.find("EOF"), 3,
                 "SECTION ACCOUNT 7\n{\nNAME dora\nPASS dora-clear\n}\n\n"
                 "SECTION ACCOUNT 8\n{\nNAME erin\nPASS erin-clear\n}\n\nEOF");
    ASSERT_TRUE(WriteFileText(kAccountFile, file));

    // The worker is busy with a check at the gate, so the hashes wait behind it.
    SetGate(false);
    const int before = gate.entered;
    testclient::Client& blocker = SendLogin("alice", "secret");
    ASSERT_TRUE(TurnUntilChecking(before + 1));
    const uint32_t writes = accountManager->WriteCount();
    ASSERT_TRUE(accountManager->Load());
    EXPECT_EQ(accountManager->PendingClearPasswords(), 2);
    // Meanwhile the clear text opens its account. The login's day is written
    // at once, the waiting passwords as the operator wrote them: a reload
    // now hashes them again instead of losing the day.
    testclient::Client& dora = NewClient();
    EXPECT_TRUE(dora.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "dora", "dora-clear"));
    testclient::Client& wrong = NewClient();
    EXPECT_FALSE(wrong.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "erin", "dora-clear"));
    EXPECT_EQ(accountManager->WriteCount(), writes + 1);
    const std::string meanwhile = ReadFileText(kAccountFile);
    EXPECT_NE(meanwhile.find("PASS erin-clear\n"), std::string::npos);
    EXPECT_NE(meanwhile.find("NAME dora\nPASS dora-clear\nLASTUSED " + std::to_string(GetDayNumber())),
              std::string::npos);

    SetGate(true);
    ASSERT_TRUE(TurnUntilDone());
    Packet list;
    EXPECT_TRUE(blocker.WaitFor(0xA8, &list)) << blocker.Error();
    EXPECT_EQ(accountManager->PendingClearPasswords(), 0);
    const std::string written = ReadFileText(kAccountFile);
    EXPECT_EQ(written.find("clear"), std::string::npos);
    EXPECT_TRUE(cAccounts::IsPasswordHash(accountManager->Find("erin")->pass));
    EXPECT_GE(accountManager->Authenticate("erin", "erin-clear"), 0);
    testclient::Client& again = NewClient();
    EXPECT_TRUE(again.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "dora", "dora-clear"));
}

}  // namespace
