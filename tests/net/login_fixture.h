/*
 * Gives login tests a complete server in the test process, together with the clients that talk to
 * it. SetUp resets the shared state, writes the script and account files, loads them and starts
 * the listener last, so that no client can connect to a half-prepared shard. Server and clients
 * share one thread of control: a client that waits calls back into server_.Step(), and Turn does
 * the same when no client is waiting. Tests usually take a client from NewClient and bring it to
 * the character list with AtCharList.
 */
#pragma once
// A small shard behind a real loopback listener: accounts, start locations,
// "misc.scp", the server's own packet routes and login handlers, and test
// clients whose waits turn the server's loop.
#include <memory>

#include "core/accounts.h"
#include "core/admin.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/game_fixture.h"
#include "net/login.h"
#include "net/prompts.h"
#include "server/newchar.h"
#include "support/loopbackserver.h"
#include "testclient.h"

class LoginTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        UseServerRoutes();
        InstallLoginHandlers();
        enterWorldEntries.Reset();
        newCharEntries.Reset();
        promptEntries = cPromptEntries{};
        ResetLoginRefusals();
        srvParms.CLIENTRELAYADDRESS = "127.0.0.1";
        srvParms.SHARDNAME = "Orvalde Test";
        srvParms.ALIASNAME = "NONE";
        srvParms.AUTO_CREATE_ACCTS = 0;
        srvParms.ALWAYSRELOGIN = 0;
        srvParms.JOINMSG = 0;
        srvParms.STARTGOLD = 0;
        srvParms.ANTIFASTWALKHACKTOOLS = 0;
        srvParms.ANTIINJECTION = 0;
        srvParms.SHOW_CVCS_INFO_AT_LOGIN = 0;
        srvParms.CHECKCHAR_AGE = 0;
        InitRelayKey();
        // The table holds text, coordinates included. Entry 3, for example, is "Town3", "Place3",
        // "1403", "1603", "3", so a mixed-up index or column shows in the result.
        for (int i = 0; i < kStartLocations; ++i) {
            snprintf(startlocations[i][0], kStartLocationCellSize, "Town%d", i);
            snprintf(startlocations[i][1], kStartLocationCellSize, "Place%d", i);
            snprintf(startlocations[i][2], kStartLocationCellSize, "%d", 1400 + i);
            snprintf(startlocations[i][3], kStartLocationCellSize, "%d", 1600 + i);
            snprintf(startlocations[i][4], kStartLocationCellSize, "%d", i);
        }
        // The tips are numbered 7 and 3, in that order, so a tip's number cannot be confused with
        // its position in the list.
        ASSERT_TRUE(WriteFileText("misc.scp", "SECTION MOTD\n{\na\nb\n}\n\nSECTION TIPS\n{\nTIP 7\nTIP 3\n}\n\n"
                                              "SECTION TIP 7\n{\nfirst tip\n}\n\nSECTION TIP 3\n{\nsecond tip\n}\n\nEOF\n"));
        ResetScriptManager();
        MarkScriptStartupComplete();
        scriptSlots[SLOT_MISC] = new cScript("misc.scp", 0);
        // Three accounts cover the usual cases: number 0, an ordinary one and a banned one. The
        // file must exist before Load is called below.
        ASSERT_TRUE(WriteFileText(kAccountFile, "SECTION ACCOUNT 0\n{\nNAME admin\nPASS adminpw\n}\n\n"
                                                "SECTION ACCOUNT 1\n{\nNAME alice\nPASS secret\n}\n\n"
                                                "SECTION ACCOUNT 2\n{\nNAME bob\nPASS hunter2\nBAN 1\n}\n\nEOF\n"));
        accountManager = new cAccounts();
        ConsoleCapture quiet;
        ASSERT_TRUE(accountManager->Load());
        accountManager->BuildShadow();
        ASSERT_TRUE(server_.Start());
    }

    void TearDown() override {
        // The clients go first because their wait callback steps server_, which is stopped next.
        clients_.clear();
        server_.Stop();
        delete accountManager;
        accountManager = nullptr;
        ResetScriptManager();
        laterEntries.Reset();
        enterWorldEntries.Reset();
        newCharEntries.Reset();
        ResetLoginRefusals();
        GameNetTest::TearDown();
    }

    testclient::Client& NewClient(uint32_t timeoutMs = 3000) {
        // The vector owns the clients through pointers, so a returned reference stays valid when
        // more are added, until TearDown clears them.
        clients_.push_back(std::make_unique<testclient::Client>([this] { server_.Step(); }, timeoutMs));
        return *clients_.back();
    }

    // Logged in and relayed, at the character list.
    bool AtCharList(testclient::Client& c, const std::string& name, const std::string& pw,
                    testclient::Packet* list = nullptr) {
        testclient::Relay relay;
        // Both logins use the same name and password; the relay data from SelectServer is what
        // ties the second to the first. The first step that fails ends the sequence with false.
        if (!c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), name, pw)) return false;
        if (!c.SelectServer(0, &relay)) return false;
        return c.GameLogin(relay, name, pw, nullptr, list);
    }

    // A player character of the account, not in the world.
    static cCharacter* StoredChar(int32_t account, const char* name, int x = 1500, int y = 1600) {
        cCharacter* ch = charManager->NewChar(true);
        ch->SetPosition(x, y, 0);
        ch->account = account;
        ch->npc = 0;
        CopyBounded(ch->name, sizeof ch->name, name);
        // Receives nothing but the character, so the account has to be set before this call.
        accountManager->AddPlayerToAccountShadow(ch);
        return ch;
    }

    // Runs the server loop for a while (for closes to be noticed).
    void Turn(int passes = 20) {
        for (int i = 0; i < passes; ++i) server_.Step();
    }

    LoopbackServer server_;
    std::vector<std::unique_ptr<testclient::Client>> clients_;
};
