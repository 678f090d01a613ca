// The remote administration console served in the test's own thread over
// loopback: logins, the line editor, the commands that need no world, the
// login time-out and the refusal of an address that keeps guessing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "net/login.h"
#include "server/orvalde.h"
#include "server/remoteadmin.h"
#include "support/racclient.h"
#include "support/support.h"

namespace {

constexpr const char* kShard = "Testshard";
constexpr const char* kAdminPassword = "right-horse-7";

class RemoteAdminTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        savedParms_ = srvParms;
        LoadServerDefaults();
        srvParms.SHARDNAME = kShard;
        srvParms.ADDRESS = "127.0.0.1";
        srvParms.PORT = 0;
        now = 0;
        ASSERT_TRUE(WriteFileText(kAccountFile, Account(0, "admin", kAdminPassword, "REMOTEADMIN\n") +
                                                    Account(1, "plain", "plain-pass", "") +
                                                    Account(2, "banned", "banned-pass", "REMOTEADMIN\nBAN\n") +
                                                    "EOF\n"));
        accounts_ = std::make_unique<cAccounts>();
        accountManager = accounts_.get();
        ASSERT_TRUE(accounts_->Load());
        ASSERT_TRUE(RacStartListener());
        port_ = RacListenPort();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        RacCloseAll();
        accountManager = nullptr;
        accounts_.reset();
        srvParms = savedParms_;
        keepRunning = 1;
        TempDirTest::TearDown();
    }

    static std::string Account(int n, const std::string& name, const std::string& pass, const std::string& extra) {
        return "SECTION ACCOUNT " + std::to_string(n) + "\n{\nNAME " + name + "\nPASS " + pass + "\n" + extra + "}\n\n";
    }

    // The server's steps of a pass that concern the console.
    const std::function<void()> pump = [] {
        RacAccept();
        passwordWorker.RunFinished();
        RacPoll();
    };

    // Connected and shown the name prompt.
    void Open(RacClient& c) {
        ASSERT_TRUE(c.Connect(port_));
        ASSERT_TRUE(c.WaitFor("username : ", pump)) << c.Joined();
    }
    // Name and password given; what came back after the password line.
    std::string LogIn(RacClient& c, const std::string& name, const std::string& password) {
        c.Send(name + "\r");
        EXPECT_TRUE(c.WaitFor("password : ", pump)) << c.Joined();
        c.Take();
        c.Send(password + "\r");
        // The check runs on the password worker, which a busy machine may
        // hold up for seconds; a refusal closes the connection at once.
        c.WaitFor("$", pump, 4000);
        c.Settle(pump, 4);
        return c.Take();
    }
    void Admin(RacClient& c) {
        Open(c);
        if (HasFatalFailure()) return;
        ASSERT_NE(LogIn(c, "admin", kAdminPassword).find("Welcome to the Testshard administration console"),
                  std::string::npos);
    }
    // A command's answer, up to the next prompt.
    std::string Command(RacClient& c, const std::string& line) {
        c.Take();
        c.Send(line + "\r\n");
        c.WaitFor(std::string(kShard) + " $", pump);
        return c.Take();
    }

    cSrvParms savedParms_;
    std::unique_ptr<cAccounts> accounts_;
    uint16_t port_ = 0;
    ConsoleCapture console_;
};

TEST_F(RemoteAdminTest, BannerAndPromptsThenTheWelcome) {
    RacClient c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.WaitFor("username : ", pump));
    ASSERT_GE(c.Texts().size(), 2u);
    EXPECT_EQ(c.Texts()[0], "Remote Administration Console\r\n");
    EXPECT_EQ(c.Texts()[1], "username : ");
    c.Take();
    c.Send("admin\r");
    ASSERT_TRUE(c.WaitFor("password : ", pump));
    // The name is echoed byte by byte, each text ended by its zero byte.
    const std::vector<std::string> named(c.Texts());
    EXPECT_EQ(std::vector<std::string>(named.begin(), named.begin() + 5),
              (std::vector<std::string>{"a", "d", "m", "i", "n"}));
    c.Take();
    c.Send(std::string(kAdminPassword) + "\r");
    ASSERT_TRUE(c.WaitFor(std::string(kShard) + " $", pump));
    const std::string all = c.Joined();
    // One "*" per password character, never the password itself.
    EXPECT_EQ(all.rfind(std::string(strlen(kAdminPassword), '*'), 0), 0u) << all;
    EXPECT_EQ(all.find(kAdminPassword), std::string::npos);
    EXPECT_NE(all.find("\r\n------------------------------------------------------------------------\n\r"
                       "Welcome to the Testshard administration console\n\r"
                       "\r\nType HELP to receive help on commands.\r\n\n\r"),
              std::string::npos)
        << all;
    EXPECT_EQ(console_.Text().find(kAdminPassword), std::string::npos);
}

TEST_F(RemoteAdminTest, RefusedLoginsAreDeniedAndClosed) {
    struct Case {
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"admin", "wrong-pass"},      // wrong password
        {"plain", "plain-pass"},      // right password, no remote-admin flag
        {"nobody", "whatever"},       // unknown name
        {"banned", "banned-pass"},    // banned, though flagged
    };
    LogCapture log;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RacClient c;
        Open(c);
        const std::string answer = LogIn(c, k.name, k.password);
        EXPECT_TRUE(c.WaitClosed(pump));
        EXPECT_NE(answer.find("\r\nAccess Denied."), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Welcome"), std::string::npos);
        EXPECT_EQ(answer.find(" $"), std::string::npos) << "a closed connection gets no prompt";
        bool logged = false;
        for (const LoggedLine& l : log.Lines()) {
            EXPECT_EQ(l.text.find(k.password), std::string::npos) << l.text;
            if (l.level == 'W' && l.text.find("127.0.0.1") != std::string::npos &&
                l.text.find(k.name) != std::string::npos)
                logged = true;
        }
        EXPECT_TRUE(logged) << "each failure is logged with address and name";
    }
    EXPECT_EQ(RacConnectionCount(), 0);
}

// A refused name reaches the log file with its control characters as
// blanks: no escape sequence or bell for whoever reads the file.
TEST_F(RemoteAdminTest, ARefusedNameIsLoggedWithoutControlCharacters) {
    struct Case {
        std::string typed;
        std::string logged;
    };
    const Case cases[] = {
        {"\x1b[2Jroot\x07", " [2Jroot "},
        {"ev\til\x7f", "ev il "},
        {"\x1b]0;owned\x07x", " ]0;owned x"},
    };
    const std::string file = LogFileName('W');
    for (const Case& k : cases) {
        SCOPED_TRACE(k.logged);
        std::filesystem::remove(file);
        RacClient c;
        Open(c);
        LogIn(c, k.typed, "whatever");
        EXPECT_TRUE(c.WaitClosed(pump));
        const std::string text = ReadFileText(file);
        EXPECT_NE(text.find("as " + k.logged + " refused"), std::string::npos) << text;
        for (char b : text) EXPECT_TRUE(b == '\n' || static_cast<unsigned char>(b) >= 0x20) << int(b);
    }
}

TEST_F(RemoteAdminTest, LineEditing) {
    RacClient c;
    Admin(c);
    ASSERT_FALSE(HasFatalFailure());
    // Backspaces edit the line before it is acted on; the echo shows them.
    std::string answer = Command(c, "whx\bo");
    EXPECT_NE(answer.find("\b"), std::string::npos);
    EXPECT_NE(answer.find("There are no users connected.\n\r"), std::string::npos) << answer;
    // A trailing blank makes another command.
    answer = Command(c, "who ");
    EXPECT_NE(answer.find("Command unknown. Please do not use spaces before/after the command.\r\n\n"),
              std::string::npos);
    // Two commands in one send: only the first runs.
    answer = Command(c, "?\r\nwho");
    c.Settle(pump);
    answer += c.Take();
    EXPECT_NE(answer.find("who                  - displays logon players\r\n"), std::string::npos);
    EXPECT_EQ(answer.find("There are no users"), std::string::npos);
    // An empty line only gets the prompt again.
    answer = Command(c, "");
    EXPECT_EQ(answer, std::string("\n\r") + kShard + " $");
}

TEST_F(RemoteAdminTest, AnOverlongLineKeepsItsFirst126Bytes) {
    LogCapture log;
    RacClient c;
    Open(c);
    // The name of a failed login is logged: it shows what the line kept.
    const std::string name = std::string(120, 'n') + std::string(80, 'x');
    LogIn(c, name, "pw");
    ASSERT_TRUE(c.WaitClosed(pump));
    const std::string kept = std::string(120, 'n') + "xxxxxx";
    bool found = false;
    for (const LoggedLine& l : log.Lines())
        if (l.level == 'W' && l.text.find(kept) != std::string::npos) {
            found = true;
            EXPECT_EQ(l.text.find(kept + "x"), std::string::npos) << l.text;
        }
    EXPECT_TRUE(found);
}

TEST_F(RemoteAdminTest, HelpBroadcastSyntaxAndAccounts) {
    RacClient c;
    Admin(c);
    ASSERT_FALSE(HasFatalFailure());
    const std::string help = Command(c, "help");
    const char* const lines[] = {
        "! <msg>              - broadcasts <msg> to everyone\r\n",
        "addacct <name>,<pwd> - creates a new account\r\n",
        "broadcast <msg>      - broadcasts <msg> to everyone\r\n",
        "exit                 - close the connection\r\n",
        "pdump                - displays performance dump\r\n",
        "quit                 - close the connection\r\n",
        "save                 - saves the world\r\n",
        "shutdown             - shuts the server\r\n",
        "reload               - reloads server's scripts and ini file\r\n",
        "who                  - displays logon players\r\n",
    };
    std::string expected;
    for (const char* l : lines) expected += l;
    EXPECT_NE(help.find(expected), std::string::npos) << help;

    const std::string syntax = "Syntax is : BROADCAST <message>\r\nExample : BROADCAST Warning restarting server!\r\n\n";
    EXPECT_NE(Command(c, "!msg").find(syntax), std::string::npos);
    EXPECT_NE(Command(c, "broadcast").find(syntax), std::string::npos);
    EXPECT_EQ(Command(c, "! msg").find("Syntax"), std::string::npos);

    const std::string acctSyntax = "Syntax is : ADDACCT <name>,<password>\r\nExample : ADDACCT administrator,password\r\n";
    EXPECT_NE(Command(c, "addacct newbie").find(acctSyntax), std::string::npos);
    EXPECT_NE(Command(c, "addacct newbie,").find(acctSyntax), std::string::npos);
    const std::string made = Command(c, "addacct newbie,fresh-secret-9");
    EXPECT_NE(made.find("Account 3 created\r\n  Name : newbie\r\n\r\n"), std::string::npos) << made;
    EXPECT_GE(accounts_->Authenticate("newbie", "fresh-secret-9"), 0);
    // A taken name is refused, and said so.
    const std::string refused = Command(c, "addacct newbie,other");
    EXPECT_NE(refused.find("Account could not be created\r\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("created\r\n  Name"), std::string::npos);
    // Only a hash of the password reaches the file.
    ASSERT_TRUE(accounts_->Save());
    const std::string file = ReadFileText(kAccountFile);
    EXPECT_NE(file.find("NAME newbie"), std::string::npos);
    EXPECT_EQ(file.find("fresh-secret-9"), std::string::npos);
    EXPECT_EQ(console_.Text().find("fresh-secret-9"), std::string::npos);
}

TEST_F(RemoteAdminTest, QuitLeavesTheOtherConnectionAndShutdownStops) {
    RacClient first, second;
    Admin(first);
    Admin(second);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(RacConnectionCount(), 2);
    first.Take();
    first.Send("quit\r");
    ASSERT_TRUE(first.WaitClosed(pump));
    // Nothing after the line's echo: no prompt for a closed connection.
    EXPECT_EQ(first.Joined().find(" $"), std::string::npos) << first.Joined();
    EXPECT_EQ(RacConnectionCount(), 1);
    const std::string answer = Command(second, "shutdown");
    EXPECT_NE(answer.find("Bye! :)\r\n\r\n"), std::string::npos);
    EXPECT_EQ(keepRunning.load(), 0);
    EXPECT_NE(console_.Text().find("Immediate Shutdown initialized from RAC!\n"), std::string::npos);
}

TEST_F(RemoteAdminTest, ALoginMustComeWithinSixtySeconds) {
    ScopedClock clock(100000);
    RacClient waiting, admin;
    Open(waiting);
    Admin(admin);
    ASSERT_FALSE(HasFatalFailure());
    waiting.Send("admin\r");
    ASSERT_TRUE(waiting.WaitFor("password : ", pump));
    clock.Advance(kRacLoginTimeoutMs - 1);
    waiting.Settle(pump);
    EXPECT_FALSE(waiting.Closed());
    clock.Advance(1);
    EXPECT_TRUE(waiting.WaitClosed(pump));
    // The logged-in connection has no time limit.
    clock.Advance(10 * kRacLoginTimeoutMs);
    admin.Settle(pump);
    EXPECT_FALSE(admin.Closed());
    EXPECT_NE(Command(admin, "who").find("There are no users"), std::string::npos);
}

TEST_F(RemoteAdminTest, AnAddressThatKeepsGuessingIsRefusedUntilItsWindowEnds) {
    ScopedClock clock(100000);
    for (int32_t i = 0; i < kLoginRefusalLimit; ++i) {
        RacClient c;
        Open(c);
        EXPECT_NE(LogIn(c, "admin", "guess" + std::to_string(i)).find("Access Denied."), std::string::npos);
        c.WaitClosed(pump);
    }
    // The right password now gets no check.
    {
        RacClient c;
        Open(c);
        EXPECT_NE(LogIn(c, "admin", kAdminPassword).find("\r\nAccess Denied."), std::string::npos);
        EXPECT_TRUE(c.WaitClosed(pump));
    }
    clock.Advance(kLoginRefusalWindowMs - 1000);
    {
        RacClient c;
        Open(c);
        EXPECT_NE(LogIn(c, "admin", kAdminPassword).find("Access Denied."), std::string::npos);
        c.WaitClosed(pump);
    }
    clock.Advance(1000);
    RacClient c;
    Open(c);
    EXPECT_NE(LogIn(c, "admin", kAdminPassword).find("Welcome"), std::string::npos);
}

TEST_F(RemoteAdminTest, ListensOnTheConfiguredAddressOnly) {
    struct Case {
        const char* address;
        const char* other;
    };
    const Case cases[] = {{"127.0.0.1", "127.0.0.2"}, {"127.0.0.2", "127.0.0.1"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        srvParms.ADDRESS = k.address;
        // The same port on the other address is held here, so the refusal
        // below is the console's doing and never another process's listener;
        // a port some process has there already is traded for another.
        int held = -1;
        uint16_t port = 0;
        for (int attempt = 0; attempt < 20 && held < 0; ++attempt) {
            ASSERT_TRUE(RacStartListener());
            port = RacListenPort();
            held = BindTcp(k.other, port, false);
        }
        ASSERT_GE(held, 0) << "no port of the console was free on " << k.other;
        RacClient there, elsewhere;
        EXPECT_TRUE(there.Connect(port, k.address));
        EXPECT_TRUE(there.WaitFor("username : ", pump));
        EXPECT_FALSE(elsewhere.Connect(port, k.other));
        close(held);
    }
    // An address that is not a dotted IPv4 one opens nothing.
    RacCloseAll();
    srvParms.ADDRESS = "localhost";
    console_.Clear();
    EXPECT_FALSE(RacStartListener());
    EXPECT_EQ(RacListenPort(), 0);
    EXPECT_NE(console_.Text().find("[FAIL]\n"), std::string::npos);
}

TEST_F(RemoteAdminTest, SendsNothingToAnUnusedSlot) {
    RacSend(-1, "x");
    RacSend(0, "x");
    RacClose(5);
    EXPECT_EQ(RacConnectionCount(), 0);
}

}  // namespace
