// Reloads of the account file while the clear passwords an operator wrote
// still wait for their hashes on the worker (held behind a check that does
// not end): no change made meanwhile is lost, no account number comes back,
// and a login's check goes ahead of the hashes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/accounts.h"
#include "core/scripts.h"
#include "support/verifygate.h"
#include "world/world_fixture.h"

namespace {

constexpr int kClear = 8;  // clear accounts clear1..clear8, numbers 1..8

std::string ClearPassword(int n) { return "clear-pw-" + std::to_string(n); }

class AccountReloadTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        MarkScriptStartupComplete();
        ASSERT_TRUE(StartGatedWorker());
        ASSERT_TRUE(cAccounts::HashPassword("adminpw", adminHash_));
    }
    void TearDown() override {
        StopGatedWorker();
        delete accountManager;  // may write its file: before the directory goes
        accountManager = nullptr;
        ResetScriptManager();
        WorldTest::TearDown();
    }

    std::string AdminRecord() const {
        return "SECTION ACCOUNT 0\n{\nNAME admin\nPASS " + adminHash_ + "\n}\n\n";
    }
    // The file with the operator's clear accounts added.
    std::string WithClearAccounts() const {
        std::string file = AdminRecord();
        for (int n = 1; n <= kClear; ++n)
            file += "SECTION ACCOUNT " + std::to_string(n) + "\n{\nNAME clear" + std::to_string(n) + "\nPASS " +
                    ClearPassword(n) + "\n}\n\n";
        return file + "EOF\n";
    }

    // A running server's manager with only the administrator, the worker
    // held by a check at the gate.
    void StartHeld(uint32_t writeInterval) {
        delete accountManager;  // writes what it holds: before the file is put back
        ASSERT_TRUE(WriteFileText(kAccountFile, AdminRecord() + "EOF\n"));
        accountManager = new cAccounts();
        ASSERT_TRUE(accountManager->Load());
        accountManager->SetWriteInterval(writeInterval);
        accountManager->SetHashOnWorker(true);
        SetGate(false);
        const int before = gate.entered;
        passwordWorker.Verify(adminHash_, "adminpw", nullptr);
        std::unique_lock<std::mutex> held(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(held, std::chrono::seconds(20), [before] { return gate.entered > before; }));
    }

    // Opens the gate and takes results until every job is finished (bounded).
    static bool ReleaseAndFinish() {
        SetGate(true);
        for (int i = 0; i < 4000; ++i) {
            passwordWorker.RunFinished();
            if (passwordWorker.Outstanding() == 0 && accountManager->PendingClearPasswords() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string adminHash_;
};

TEST_F(AccountReloadTest, ChangesMadeWhileHashesWaitSurviveTheNextReload) {
    std::string freshHash;
    ASSERT_TRUE(cAccounts::HashPassword("fresh-pw", freshHash));
    struct Case {
        const char* what;
        std::function<void(cAccounts&)> change;
        std::function<void(const cAccounts&)> check;  // in memory, and of the file read back
        int32_t highestHandedOut;
    };
    const Case cases[] = {
        {"erase",
         [](cAccounts& a) { a.RemoveAccount(3); },
         [](const cAccounts& a) {
             EXPECT_FALSE(a.Exists("clear3"));
             EXPECT_EQ(a.Authenticate("clear3", ClearPassword(3)), -3);
         },
         kClear},
        {"erase the newest",
         [](cAccounts& a) { a.RemoveAccount(kClear); },
         [](const cAccounts& a) { EXPECT_EQ(a.FindNumber(kClear), nullptr); },
         kClear},
        {"create",
         [&freshHash](cAccounts& a) { EXPECT_EQ(a.CreateAccountHashed("newbie", freshHash), kClear + 1); },
         [](const cAccounts& a) {
             ASSERT_NE(a.Find("newbie"), nullptr);
             EXPECT_EQ(a.Find("newbie")->number, kClear + 1);
             EXPECT_EQ(a.Authenticate("newbie", "fresh-pw"), kClear + 1);
         },
         kClear + 1},
        {"password of a clear account",
         [&freshHash](cAccounts& a) { EXPECT_TRUE(a.ChangePasswordHashed(2, freshHash)); },
         [](const cAccounts& a) {
             EXPECT_EQ(a.Authenticate("clear2", "fresh-pw"), 2);
             EXPECT_EQ(a.Authenticate("clear2", ClearPassword(2)), -4);
         },
         kClear},
        {"password of a hashed account",
         [&freshHash](cAccounts& a) { EXPECT_TRUE(a.ChangePasswordHashed(0, freshHash)); },
         [](const cAccounts& a) {
             EXPECT_EQ(a.Authenticate("admin", "fresh-pw"), 0);
             EXPECT_EQ(a.Authenticate("admin", "adminpw"), -4);
         },
         kClear},
        {"last-use day",
         [](cAccounts& a) { a.SetLastUsed(4, 777); },
         [](const cAccounts& a) {
             ASSERT_NE(a.Find("clear4"), nullptr);
             EXPECT_EQ(a.Find("clear4")->lastused, 777);
         },
         kClear},
    };
    // Every change written at once, and gathered for a second as the server does.
    for (const uint32_t interval : {0u, kAccountWriteIntervalMs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", write interval " + std::to_string(interval));
            StartHeld(interval);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(WriteFileText(kAccountFile, WithClearAccounts()));
            ASSERT_TRUE(accountManager->Load());
            ASSERT_EQ(accountManager->PendingClearPasswords(), kClear);
            ASSERT_EQ(passwordWorker.QueuedBackground(), kClear);

            c.change(*accountManager);
            ASSERT_TRUE(accountManager->Load());
            c.check(*accountManager);
            // The first batch went; only this load's clear passwords wait.
            EXPECT_EQ(passwordWorker.QueuedBackground(), accountManager->PendingClearPasswords());
            EXPECT_LE(accountManager->PendingClearPasswords(), kClear);
            EXPECT_EQ(passwordWorker.Outstanding(), 1 + accountManager->PendingClearPasswords());

            ASSERT_TRUE(ReleaseAndFinish());
            accountManager->WriteIfDue(GetClock());
            EXPECT_EQ(accountManager->GetChangeCount(), 0u);
            c.check(*accountManager);
            for (const auto& [name, a] : accountManager->All()) EXPECT_TRUE(cAccounts::IsPasswordHash(a.pass)) << name;
            const std::string file = ReadFileText(kAccountFile);
            EXPECT_EQ(file.find("clear-pw-"), std::string::npos);
            cAccounts reread;
            ASSERT_TRUE(reread.Load());
            c.check(reread);
            EXPECT_EQ(reread.Count(), accountManager->Count());
            // The clear passwords kept through the reload open their accounts.
            EXPECT_EQ(reread.Authenticate("clear1", ClearPassword(1)), 1);

            // No number comes back, not even the erased newest one's.
            EXPECT_EQ(accountManager->CreateAccountHashed("later", freshHash), c.highestHandedOut + 1);
        }
    }
}

TEST_F(AccountReloadTest, ALoginCheckIsTakenBeforeTheReloadsHashes) {
    StartHeld(kAccountWriteIntervalMs);
    ASSERT_TRUE(WriteFileText(kAccountFile, WithClearAccounts()));
    ASSERT_TRUE(accountManager->Load());
    ASSERT_EQ(passwordWorker.QueuedBackground(), kClear);

    // Queued last, taken first: no hash of the reload was finished before it.
    static int32_t pendingAtLogin;
    static bool matched;
    pendingAtLogin = -1;
    matched = false;
    passwordWorker.Verify(adminHash_, "adminpw", [](const cPasswordResult& r) {
        matched = r.ok;
        pendingAtLogin = accountManager->PendingClearPasswords();
    });
    ASSERT_TRUE(ReleaseAndFinish());
    EXPECT_TRUE(matched);
    EXPECT_EQ(pendingAtLogin, kClear);
}

}  // namespace
