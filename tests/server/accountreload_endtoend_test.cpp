// Staff changes to the accounts against the real server binary: made while
// a reload's clear passwords are still being hashed, an erased account stays
// erased and a created one stays created through the next reload and a
// restart; erased after a world save and before a crash, an account leaves
// its number used up, so a new account never receives its characters.
#include <signal.h>
#include <unistd.h>


#include "server/binary_fixture.h"

namespace {

constexpr const char* kAdminPassword = "reload-admin-7171";
constexpr const char* kVictimPassword = "victim-pass-3131";
constexpr int kAdded = 1000;  // enough to keep the worker busy while the staff acts

class AccountReloadEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm",
                                  "SECTION ACCOUNT 0\n{\nNAME admin\nPASS " + std::string(kAdminPassword) +
                                      "\n}\n\nSECTION ACCOUNT 2\n{\nNAME victim2\nPASS " + kVictimPassword +
                                      "\n}\n\nEOF\n"));
    }
    bool Start(cTestServer& server) {
        return server.Start(world_) && server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }
    // The operator's edit of the running server's file: clear passwords.
    void AddClearAccounts() {
        std::string file = ReadFileText(world_ + "/accounts.adm");
        const size_t eof = file.rfind("EOF");
        ASSERT_NE(eof, std::string::npos);
        std::string added;
        for (int i = 0; i < kAdded; ++i)
            added += "SECTION ACCOUNT " + std::to_string(100 + i) + "\n{\nNAME op" + std::to_string(i) +
                     "\nPASS op-pw-" + std::to_string(i) + "\n}\n\n";
        file.insert(eof, added);
        ASSERT_TRUE(WriteFileText(world_ + "/accounts.adm", file));
    }
    // The server has written the administrator's login day: no change of
    // its own waits any more to be written over the operator's edit.
    bool AdminDayWritten() {
        for (int i = 0; i < 200; ++i) {
            const std::string file = ReadFileText(world_ + "/accounts.adm");
            const size_t at = file.find("NAME admin\n");
            const size_t day = at == std::string::npos ? at : file.find("LASTUSED ", at);
            if (day != std::string::npos && file.compare(day, 11, "LASTUSED 0\n") != 0) return true;
            usleep(50000);
        }
        return false;
    }
    // The command line is answered with the text (within the client's
    // time-out); every system message on the way is kept in `heard`.
    static bool Answers(testclient::Client& gm, const std::string& line, const std::string& text,
                        std::vector<std::string>& heard) {
        heard.clear();
        gm.Drain(50);
        if (!gm.Send(testclient::SpeechPacket(line))) return false;
        serverstream::Packet p;
        while (gm.Receive(&p)) {
            serverstream::Speech s;
            if (p.id != 0x1C || !serverstream::ReadSpeech(p, &s, nullptr)) continue;
            heard.push_back(s.text);
            if (s.text == text) return true;
            if (s.text == "That account is in use.") return false;
        }
        return false;
    }
    bool LogsIn(const std::string& name, const std::string& password, uint8_t* refusal = nullptr) {
        testclient::Client c;
        const bool in = c.AccountLogin(kLoopback, port_, name, password);
        if (refusal != nullptr) *refusal = c.LastRefusal();
        return in;
    }
};

TEST_F(AccountReloadEndToEnd, ChangesBetweenTwoReloadsSurviveThemAndARestart) {
    const std::string reloaded =
        "Accounts reloaded...attention, if you changed existing(!) account numbers you should use the letusin "
        "command afterwards ";
    {
        cTestServer server;
        ASSERT_TRUE(Start(server)) << server.Output();
        testclient::Client gm;
        ASSERT_TRUE(EnterAsNew(gm, "admin", kAdminPassword, "Steward")) << gm.Error();
        ASSERT_TRUE(AdminDayWritten());
        AddClearAccounts();
        if (HasFatalFailure()) return;
        std::vector<std::string> heard;
        EXPECT_TRUE(Answers(gm, "'READACCOUNTS", reloaded, heard)) << ::testing::PrintToString(heard);
        EXPECT_TRUE(Answers(gm, "'ERASEACCOUNT 2", "Erased 0 characters", heard)) << ::testing::PrintToString(heard);
        EXPECT_TRUE(Answers(gm, "'CREATEACCOUNT newbie newbie-pass-4242", "Account newbie created.", heard))
            << ::testing::PrintToString(heard);
        EXPECT_TRUE(Answers(gm, "'READACCOUNTS", reloaded, heard)) << ::testing::PrintToString(heard);

        uint8_t refusal = 0;
        EXPECT_FALSE(LogsIn("victim2", kVictimPassword, &refusal));
        EXPECT_EQ(refusal, 0x00) << "unknown account";
        testclient::Client newbie;
        EXPECT_TRUE(EnterAsNew(newbie, "newbie", "newbie-pass-4242", "Newcomer")) << newbie.Error();
        EXPECT_TRUE(LogsIn("op7", "op-pw-7"));
        gm.Close();
        newbie.Close();
        ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
        ASSERT_EQ(server.ExitCode(), 0) << server.Output();
    }
    const std::string file = ReadFileText(world_ + "/accounts.adm");
    EXPECT_EQ(file.find("NAME victim2"), std::string::npos);
    EXPECT_NE(file.find("NAME newbie"), std::string::npos);
    EXPECT_EQ(file.find("op-pw-"), std::string::npos) << "every clear password was hashed";

    cTestServer again;
    ASSERT_TRUE(Start(again)) << again.Output();
    uint8_t refusal = 0;
    EXPECT_FALSE(LogsIn("victim2", kVictimPassword, &refusal));
    EXPECT_EQ(refusal, 0x00);
    testclient::Client newbie;
    ASSERT_TRUE(newbie.AccountLogin(kLoopback, port_, "newbie", "newbie-pass-4242")) << newbie.Error();
    testclient::Relay relay;
    ASSERT_TRUE(newbie.SelectServer(0, &relay));
    ASSERT_TRUE(newbie.GameLogin(relay, "newbie", "newbie-pass-4242")) << newbie.Error();
    EXPECT_TRUE(newbie.PlayCharacter(0, "Newcomer")) << newbie.Error();
    EXPECT_TRUE(LogsIn("op999", "op-pw-999"));
    newbie.Close();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs)) << again.Output();
}

TEST_F(AccountReloadEndToEnd, AnErasedAccountsCharactersPassToNobodyAfterACrash) {
    // A character that leaves is gone after a second, so its account can be erased.
    ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\nSECTION IT\n{\nCHAR_TIME_OUT 1\n}\n\n"));
    std::vector<std::string> heard;
    {
        cTestServer server;
        ASSERT_TRUE(Start(server)) << server.Output();
        testclient::Client gm;
        ASSERT_TRUE(EnterAsNew(gm, "admin", kAdminPassword, "Steward")) << gm.Error();
        ASSERT_TRUE(Answers(gm, "'CREATEACCOUNT alice alice-pass-1", "Account alice created.", heard))
            << ::testing::PrintToString(heard);
        {
            testclient::Client alice;
            ASSERT_TRUE(EnterAsNew(alice, "alice", "alice-pass-1", "Alicechar")) << alice.Error();
            alice.Close();
        }
        ASSERT_TRUE(gm.Send(testclient::SpeechPacket("'SAVE")));
        // Alice's character leaves the world after its logout delay.
        bool erased = false;
        for (int i = 0; i < 40 && !erased; ++i) {
            erased = Answers(gm, "'ERASEACCOUNT 3", "Erased 1 characters", heard);
            if (!erased) gm.Drain(250);
        }
        ASSERT_TRUE(erased) << ::testing::PrintToString(heard);
        // The erasure is on disk; the world file still holds Alicechar of account 3.
        for (int i = 0; i < 100 && ReadFileText(world_ + "/accounts.adm").find("NAME alice") != std::string::npos;
             ++i)
            gm.Drain(50);
        ASSERT_EQ(ReadFileText(world_ + "/accounts.adm").find("NAME alice"), std::string::npos);
        EXPECT_NE(ReadFileText(world_ + "/accounts.adm").find("// Note: Last used Account Number was: 3\n"),
                  std::string::npos);
        ASSERT_TRUE(server.Stop(SIGKILL, kStopTimeoutMs)) << server.Output();
    }

    cTestServer again;
    ASSERT_TRUE(Start(again)) << again.Output();
    testclient::Client gm;
    ASSERT_TRUE(EnterAgain(gm, "admin", kAdminPassword, "Steward")) << gm.Error();
    ASSERT_TRUE(Answers(gm, "'CREATEACCOUNT mallory mallory-pass-2", "Account mallory created.", heard))
        << ::testing::PrintToString(heard);
    const std::string file = ReadFileText(world_ + "/accounts.adm");
    EXPECT_NE(file.find("SECTION ACCOUNT 4\n{\nNAME mallory\n"), std::string::npos) << file;
    testclient::Client mallory;
    testclient::Relay relay;
    serverstream::Packet list;
    ASSERT_TRUE(mallory.AccountLogin(kLoopback, port_, "mallory", "mallory-pass-2")) << mallory.Error();
    ASSERT_TRUE(mallory.SelectServer(0, &relay)) << mallory.Error();
    ASSERT_TRUE(mallory.GameLogin(relay, "mallory", "mallory-pass-2", nullptr, &list)) << mallory.Error();
    EXPECT_EQ(std::string(list.bytes.begin(), list.bytes.end()).find("Alicechar"), std::string::npos)
        << "the erased account's character is offered to a new account";
    mallory.Close();
    gm.Close();
    ASSERT_TRUE(again.Stop(SIGTERM, kStopTimeoutMs)) << again.Output();
    EXPECT_EQ(again.ExitCode(), 0) << again.Output();
}

}  // namespace
