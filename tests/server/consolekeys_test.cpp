// The console keys, fed from a queue: what each key does to the server and
// what the operator reads on the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "core/accounts.h"
#include "core/scripts.h"
#include "net/Network.h"
#include "net/packets_fixture.h"
#include "server/consolekeys.h"
#include "server/mainloop.h"
#include "server/orvalde.h"
#include "server/passstate.h"
#include "support/support.h"
#include "world/worldmain.h"

namespace {

// Each string is what one read delivers. An escape sequence has to sit in one string, since a lone
// Esc shuts the server down while Esc with more bytes behind it does not.
std::deque<std::string> typed;

// Takes the place of the keyboard. It returns 0 when nothing is typed and otherwise hands out one
// queued string, cut to the buffer size; bytes beyond that are dropped. The third argument is
// ignored, so a read never waits.
size_t FromQueue(uint8_t* out, size_t size, int) {
    if (typed.empty()) return 0;
    std::string chunk = typed.front();
    typed.pop_front();
    const size_t n = std::min(size, chunk.size());
    chunk.copy(reinterpret_cast<char*>(out), n);
    return n;
}

// Replaces the real save, so the # key can be tested without writing world files. It counts the
// calls and returns the chosen result; on failure it logs an error first, which lets a test tell
// the save's own report from the console text.
class FakeWorld : public cWorldMain {
public:
    bool SaveWorld(int32_t) override {
        ++saves;
        if (!result) LOG('E', "the world files could not be written");
        return result;
    }
    int saves = 0;
    bool result = true;
};

// Fixture that feeds CheckConsoleKeys from the queue and points the global worldMain at its own
// FakeWorld. The keys act on globals such as keepRunning and shutdownTime, so these are set before
// and after each test.
class ConsoleKeysTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        typed.clear();
        SetConsoleKeySource(FromQueue);
        // Drops key state kept from earlier input, so a test starts with no half-read key.
        ResetConsoleKeys();
        keepRunning = 1;
        shutdownTime = 0;
        worldMain = &world_;
        ZeroLoopStats();
        // Keys are read once the server runs.
        MarkScriptStartupComplete();
    }
    void TearDown() override {
        // world_ is destroyed with the fixture, so the global pointer to it is cleared first.
        worldMain = nullptr;
        ResetScriptManager();
        SetConsoleKeySource(nullptr);
        ResetConsoleKeys();
        keepRunning = 1;
        shutdownTime = 0;
        PacketsTest::TearDown();
    }
    // The console text of one key (or sequence) typed.
    static std::string Press(const std::string& key) {
        // An empty string is queued too, but FromQueue then returns 0, the same as no key.
        // Press("") therefore shows whether anything is left over from the key before.
        typed.push_back(key);
        ConsoleCapture con;
        CheckConsoleKeys();
        return con.Text();
    }

public:
    // Public because the table's functions reach it through a ConsoleKeysTest reference; from
    // inside a test, which is a derived class, C++ does not allow that for a protected member.
    FakeWorld world_;
};

// The refusal for a key that secure mode blocks. S and ? still work there: S is the way out and ?
// lists the commands.
const std::string kSecure = "\nOrvalde: Secure mode prevents keyboard commands! Press 'S' to disable.\n";

// Builds the expected command list, where only the two switch states vary. It is compared byte for
// byte, so any change to the server's list, spelling included, has to be made here as well.
std::string Help(bool layers, bool secure) {
    return std::string("\nConsole commands:\n\t<Esc> or Q: Shutdown the server.\n") +
           "\tT - System Message: The server is shutting down in 10 minutes.\n\t# - Save world\n" +
           "\tL - Toggle layer Display" + (layers ? "[enabled]\n" : "[disabled]\n") +
           "\tD - Disconnect Account 0\n\t1 - Sysmessage: Attention Players Server being brought down!\n" +
           "\t2 - Broadcast Message 2\n\tP - Preformance Dump\n\tW - Display logged in characters\n" +
           "\tA - Reload accounts file\n\tR - Reload server, spawn, regions, and meta gm scripts.\n" +
           "\tS - Toggle Secure mode " + (secure ? "[enabled]\n" : "[disabled]\n") +
           "\t? - Commands list (this)\nEnd of commands list.\n";
}

TEST_F(ConsoleKeysTest, KeysBySecureModeAndState) {
    // One row per key: before prepares the state, key is typed, console is the exact text
    // expected, and after checks the effect. The functions get the fixture as an argument because
    // the table is built without access to a particular test object.
    struct Case {
        const char* what;
        std::string key;
        int32_t secure;
        std::function<void(ConsoleKeysTest&)> before;
        std::string console;  // exact; "*" skips the comparison
        std::function<void(ConsoleKeysTest&, const std::string&)> after;
    };
    auto none = [](ConsoleKeysTest&) {};
    // Used where a key must not stop the server.
    auto running = [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(keepRunning.load(), 1); };
    const Case cases[] = {
        {"S switches secure mode off", "S", 1, none,
         "\nOrvalde: Secure mode disabled. Press ? for a commands list.\n",
         [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(secureMode, 0); }},
        {"S switches it on again", "s", 0, none, "\nOrvalde: Secure mode re-enabled.\n",
         [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(secureMode, 1); }},
        {"? works in secure mode", "?", 1, none, Help(false, true), running},
        {"Q is blocked in secure mode", "Q", 1, none, kSecure, running},
        {"Esc is blocked in secure mode", "\x1b", 1, none, kSecure, running},
        {"Q shuts down", "Q", 0, none, "\nOrvalde: Immediate Shutdown initialized!\n",
         [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(keepRunning.load(), 0); }},
        {"lower-case q shuts down", "q", 0, none, "\nOrvalde: Immediate Shutdown initialized!\n",
         [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(keepRunning.load(), 0); }},
        {"a lone Esc shuts down", "\x1b", 0, none, "\n",
         [](ConsoleKeysTest&, const std::string&) { EXPECT_EQ(keepRunning.load(), 0); }},
        {"an arrow key does nothing", "\x1b[A", 0, none, "", running},
        {"T announces the shutdown in 10 minutes", "t", 0, none, "\nServer going down in 10 minutes.\n",
         [running](ConsoleKeysTest& t, const std::string&) {
             // 10 minutes * 60 * 1000 ms. The key only sets the time; the server keeps running
             // until then.
             EXPECT_EQ(shutdownTime, servertime + 600000u);
             running(t, "");
         }},
        {"# saves", "#", 0, none, "\nSaving worldfile...Done!\n",
         [](ConsoleKeysTest& t, const std::string&) { EXPECT_EQ(t.world_.saves, 1); }},
        {"# during a save does nothing", "#", 0, [](ConsoleKeysTest& t) { t.world_.saving = 1; }, "",
         [](ConsoleKeysTest& t, const std::string&) {
             // With a save under way, the key neither starts a second one nor prints anything. The
             // flag is put back for the rows that follow.
             EXPECT_EQ(t.world_.saves, 0);
             t.world_.saving = 0;
         }},
        {"# with a failing save", "#", 0, [](ConsoleKeysTest& t) { t.world_.result = false; },
         "\nSaving worldfile...Failed!\n",
         [](ConsoleKeysTest& t, const std::string&) {
             // The save was tried once and not repeated after the failure. The result goes back to
             // true, because the fake world is shared by all rows.
             EXPECT_EQ(t.world_.saves, 1);
             t.world_.result = true;
         }},
        {"L enables the layer display", "l", 0, none, "\nOrvalde: Layer display enabled.\n",
         [](ConsoleKeysTest&, const std::string&) {
             EXPECT_EQ(layerDisplay, 1);
             ConsoleCapture con;
             // Types the key a second time to show that it toggles: the display goes off again,
             // with its own text.
             typed.push_back("L");
             CheckConsoleKeys();
             EXPECT_EQ(con.Text(), "\nOrvalde: Layer display disabled.\n");
             EXPECT_EQ(layerDisplay, 0);
         }},
        {"D with nobody of account 0", "d", 0, none, "\n", running},
        {"P dumps the performance", "p", 0, none, "\nFirst measurementcycle not completed, plz retry later\n",
         running},
        {"W with nobody online", "w", 0, none, "\nCurrent Users in the World:\nTotal Users Online: 0\n", running},
        {"A reloads the accounts", "a", 0,
         [](ConsoleKeysTest&) {
             // This row alone has an accounts file. The loop deletes the file before calling
             // before, so the later A row finds none and reports a failure.
             ASSERT_TRUE(WriteFileText(kAccountFile, "SECTION ACCOUNT 1\n{\nNAME op\nPASS pw\n}\nEOF\n"));
         },
         "*",
         [](ConsoleKeysTest&, const std::string& text) {
             // The text between start and end is not fixed here, so only its two ends are
             // compared: rfind at position 0 tests the start, and the last six characters are
             // "Done!" and the line break.
             EXPECT_EQ(text.rfind("\nOrvalde: Reloading accounts file...", 0), 0u) << text;
             EXPECT_EQ(text.substr(text.size() - 6), "Done!\n") << text;
             EXPECT_NE(accountManager->Find("op"), nullptr);
         }},
        {"A without an accounts file fails", "a", 0, none, "\nOrvalde: Reloading accounts file...Failed!\n",
         running},
        {"R reloads the scripts", "r", 0, none,
         "\nOrvalde: Reloading Server.scp, Spawn.scp, and Regions.scp.... Failed!\n"
         "Orvalde: Reloading IP Blocking rules...Done\n",
         running},
        {"another key", "x", 0, none, "\nOrvalde: Key X [58] does not perform a function.\n", running},
        {"key 1 has no function", "1", 0, none, "\nOrvalde: Key 1 [31] does not perform a function.\n", running},
        {"key 2 has no function", "2", 0, none, "\nOrvalde: Key 2 [32] does not perform a function.\n", running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture, so what an earlier key changed is set back here; after a Q
        // row, keepRunning would otherwise still be 0.
        keepRunning = 1;
        secureMode = c.secure;
        layerDisplay = 0;
        world_.saves = 0;
        // Comes before the row's own preparation, which may write the file anew.
        std::remove(kAccountFile);
        c.before(*this);
        // The inner function limits LogCapture to the key press: log lines stay out of the
        // compared console text, and the capture has ended when the row's checks run.
        const std::string text = [&] {
            LogCapture log;
            return Press(c.key);
        }();
        if (c.console != "*") {
            EXPECT_EQ(text, c.console);
        }
        c.after(*this, text);
        // Nothing is typed now, so any output would come from a key handled twice or from bytes
        // left over.
        EXPECT_EQ(Press(""), "") << "one key per call";
    }
}

// The two reports go different ways: the reason ends up in the log, while the operator's line just
// says that the save failed.
TEST_F(ConsoleKeysTest, FailingSaveReportsItsOwnErrorFirst) {
    secureMode = 0;
    world_.result = false;
    LogCapture log;
    EXPECT_EQ(Press("#"), "\nSaving worldfile...Failed!\n");
    EXPECT_TRUE(log.Contains('E', "the world files could not be written"));
}

TEST_F(ConsoleKeysTest, DisconnectsOnlyTheLowerAccountZeroSlot) {
    secureMode = 0;
    cCharacter* first = nullptr;
    cCharacter* second = nullptr;
    const int32_t other = Player(100, 100);
    const int32_t lower = Player(101, 100, 2, &first);
    const int32_t higher = Player(102, 100, 2, &second);
    // Both players are moved to account 0, while the third keeps its own account. One press may
    // remove only the first match, the lower slot.
    acctno[static_cast<uint32_t>(lower)] = 0;
    acctno[static_cast<uint32_t>(higher)] = 0;
    (void)other;
    // Built before the key is pressed, because the disconnect changes the online count and the
    // socket entry. The total in the message is already one lower.
    const std::string expected = "\nOrvalde: Client " + std::to_string(lower) + " disconnected. [Total:" +
                                 std::to_string(now - 1) + "] sock:" +
                                 std::to_string(client[static_cast<uint32_t>(lower)]) + "\nAccount 0 disconnected\n";
    const std::string text = Press("D");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("Client " + std::to_string(higher)), std::string::npos);
    (void)first;
    (void)second;
}

TEST_F(ConsoleKeysTest, ListsThePlayersOnline) {
    secureMode = 0;
    cCharacter* a = nullptr;
    cCharacter* b = nullptr;
    Player(100, 100, 2, &a);
    Player(101, 100, 2, &b);
    snprintf(a->name, sizeof a->name, "Anna");
    snprintf(b->name, sizeof b->name, "Bert");
    // Formats a serial as the list does: four bytes in hex, highest first, without leading zeros,
    // so 0x01020A0B becomes [1 2 a b]. The cast to unsigned keeps the shifts free of sign bits.
    auto bytes = [](int32_t serial) {
        char text[32];
        const uint32_t v = static_cast<uint32_t>(serial);
        snprintf(text, sizeof text, "[%x %x %x %x]", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return std::string(text);
    };
    EXPECT_EQ(Press("W"), "\nCurrent Users in the World:\n0) Anna " + bytes(a->serial) + "\n1) Bert " +
                              bytes(b->serial) + "\nTotal Users Online: 2\n");
}

}  // namespace
