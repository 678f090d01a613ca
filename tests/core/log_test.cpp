/*
 * Checks the logger from the call to the written file: which file a level goes to, the form of a
 * line, the header at the start of a run, the copy to the console and the cut of long or
 * multi-line text. The file name is built from srvParms, so each test starts from a fixed relay
 * address and an empty path. Levels differ in more than their file: 'M' lines carry no level or
 * place, and 'X' lines share the message counter. The last tests cover the console printer itself.
 */
#include <cstring>
#include <regex>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "support/support.h"

namespace {

class LogTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        srvParms.LOGGINGPATH[0] = 0;
        srvParms.ERRORS_TO_CONSOLE = 0;
        srvParms.CLIENTRELAYADDRESS = "192.168.1.20";
    }
    void TearDown() override {
        srvParms.CLIENTRELAYADDRESS.clear();
        srvParms.LOGGINGPATH[0] = 0;
        srvParms.ERRORS_TO_CONSOLE = 0;
        TempDirTest::TearDown();
    }
    ConsoleCapture con_;
    LogCapture log_;
};

const char* kHeader = "\nRunning Orvalde Version: 2.0\n\n";

TEST_F(LogTest, EachLevelGoesToItsOwnFile) {
    struct Case {
        char level;
        const char* file;
    } cases[] = {
        {'C', "critical_errors_log_192_168_1_20.txt"}, {'E', "errors_log_192_168_1_20.txt"},
        {'W', "warnings_log_192_168_1_20.txt"},        {'M', "messages_log_192_168_1_20.txt"},
        {'X', "Macroers_log_192_168_1_20.txt"},        {'Q', "192_168_1_20.txt"},
    };
    // The file name carries the relay address with its dots turned into underscores. A level
    // without a file of its own, here 'Q', gets the bare address as its name.
    for (const auto& c : cases) {
        LogMessage(c.level, 7, "accounts", "hello %d", 5);
        std::string text = ReadFileText(c.file);
        EXPECT_NE(text.find("hello 5\n"), std::string::npos) << c.level;
    }
}

TEST_F(LogTest, LineForms) {
    LogMessage('E', 212, "accounts", "bad %s", "thing");
    LogMessage('M', 212, "accounts", "note");
    LogMessage('X', -1, "Macroers.txt", "macro");
    ASSERT_EQ(log_.Lines().size(), 3u);
    std::regex stamp(R"(\[[ 0-9]\d\.\d\d\]\[[ 0-9]\d:\d\d:\d\d\])");
    // The first digit of the leading fields may be a blank, so " 5.03" matches as well as "15.03".
    EXPECT_TRUE(std::regex_match(log_.Lines()[0].text,
                                 std::regex(R"(E:\[[ 0-9]\d\.\d\d\]\[[ 0-9]\d:\d\d:\d\d\] accounts:212 bad thing\n)")));
    // A message line is the stamp directly followed by the text.
    EXPECT_TRUE(std::regex_match(log_.Lines()[1].text,
                                 std::regex(R"(\[[ 0-9]\d\.\d\d\]\[[ 0-9]\d:\d\d:\d\d\]note\n)")));
    EXPECT_NE(log_.Lines()[2].text.find(" Macroers.txt:-1 macro\n"), std::string::npos);
}

TEST_F(LogTest, HeaderOncePerRunAndXSharesTheMessageCount) {
    // Two lines per level show that the header comes with the first one only. The order matters
    // further down: 'X' has to be logged before 'M'.
    LOG('C', "first");
    LOG('C', "second");
    LOG('E', "e1");
    LOG('E', "e2");
    LOG('X', "macro");
    LOG('M', "after x");
    std::string crit = ReadFileText("critical_errors_log_192_168_1_20.txt");
    std::string stars(140, '*');
    ASSERT_EQ(crit.rfind(kHeader + stars + "\n*** to increase the stability", 0), 0u);
    // Searching from position 1 skips the header at the start and would find a second one.
    EXPECT_EQ(crit.find(kHeader, 1), std::string::npos);
    // The inner search finds the closing row of stars. That row, and not the opening one, must be
    // the first followed by an empty line.
    EXPECT_EQ(crit.find(stars + "\n\n"), crit.find(stars, crit.find(stars) + 1));
    std::string err = ReadFileText("errors_log_192_168_1_20.txt");
    EXPECT_EQ(err.rfind(kHeader, 0), 0u);
    EXPECT_EQ(err.find(kHeader, 1), std::string::npos);
    // The 'X' line took the message count to 1, so no header for the 'M' file.
    EXPECT_EQ(ReadFileText("messages_log_192_168_1_20.txt").find("Running"), std::string::npos);
    EXPECT_EQ(ReadFileText("Macroers_log_192_168_1_20.txt").find("Running"), std::string::npos);
    // The two are the 'X' line and the 'M' line.
    EXPECT_EQ(LogCounts().message, 2);
    EXPECT_EQ(LogCounts().critical, 2);
}

TEST_F(LogTest, MessageFirstGetsHeader) {
    LOG('M', "m");
    EXPECT_EQ(ReadFileText("messages_log_192_168_1_20.txt").rfind(kHeader, 0), 0u);
}

TEST_F(LogTest, ConsoleCopyFollowsSetting) {
    for (int on = 0; on < 2; ++on) {
        con_.Clear();
        srvParms.ERRORS_TO_CONSOLE = static_cast<uint8_t>(on);
        // The level is also put in the text, so each line can be found by itself in the console
        // output. 'M' is never copied there, whatever the setting.
        for (char level : {'C', 'E', 'W', 'X', 'M', 'Q'}) LogMessage(level, 1, "f", "lvl%c", level);
        std::string out = con_.Text();
        for (char level : {'C', 'E', 'W', 'X', 'Q'})
            EXPECT_EQ(out.find(std::string("lvl") + level) != std::string::npos, on == 1) << level;
        EXPECT_EQ(out.find("lvlM"), std::string::npos);
    }
}

TEST_F(LogTest, FileNamesFromSettings) {
    struct Case {
        const char* relay;
        const char* path;
        const char* expect;
    } cases[] = {
        {"10.0.0.200", "", "errors_log_10_0_0_200.txt"},
        {"shard.example.org", "", "errors_log_255_255_255_255.txt"},
        {"", "", "errors_log_255_255_255_255.txt"},
        {"1.2.3.4", "logs", "logs/errors_log_1_2_3_4.txt"},
        {"1.2.3.4", "logs\\", "logs/errors_log_1_2_3_4.txt"},
        {"1.2.3.4", "logs/", "logs/errors_log_1_2_3_4.txt"},
    };
    // A relay that is a host name or empty gives 255_255_255_255. A path gets one slash before the
    // file name, whether it ends with a backslash, a slash or neither.
    for (const auto& c : cases) {
        srvParms.CLIENTRELAYADDRESS = c.relay;
        strcpy(srvParms.LOGGINGPATH, c.path);
        EXPECT_EQ(LogFileName('E'), c.expect) << c.relay << " " << c.path;
    }
    strcpy(srvParms.LOGGINGPATH, "logs\\");
    ASSERT_EQ(system("mkdir -p logs"), 0);
    LOG('E', "inside");
    EXPECT_NE(ReadFileText("logs/errors_log_1_2_3_4.txt").find("inside"), std::string::npos);
}

TEST_F(LogTest, PlayerTextIsNeverAFormatAndNeverSpansLines) {
    // Used as a format, %s and %n would reach for arguments nobody passed. The line feed must
    // become a blank, so one call cannot produce two log lines.
    const char* evil = "100%s done %n\nforged line\r";
    LOG_TEXT('E', evil);
    ASSERT_EQ(log_.Lines().size(), 1u);
    const std::string& line = log_.Lines()[0].text;
    EXPECT_NE(line.find("100%s done %n forged line"), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(LogTest, LongMessageIsCutToTheLineLimit) {
    std::string big(2000, 'a');
    LOG_TEXT('W', big.c_str());
    ASSERT_EQ(log_.Lines().size(), 1u);
    // The limit of 511 includes the stamp and the place, and the line feed must survive the cut.
    EXPECT_LE(log_.Lines()[0].text.size(), 511u);
    EXPECT_EQ(log_.Lines()[0].text.back(), '\n');
}

TEST_F(LogTest, UnwritableFileStillCounts) {
    strcpy(srvParms.LOGGINGPATH, "no/such/dir");
    EXPECT_FALSE(ErrorsLogged());
    // Warnings, messages and macro lines must not set the error flag; the 'C' line below does so
    // although its file cannot be opened.
    LOG('W', "w");
    LOG('M', "m");
    LOG('X', "x");
    EXPECT_FALSE(ErrorsLogged());
    EXPECT_TRUE(WarningsLogged());
    LOG('C', "lost");
    EXPECT_TRUE(ErrorsLogged());
    EXPECT_NE(con_.Text().find("FATAL ERROR: CANT CREATE/OPEN ERROR LOGFILE, writing to stdout\n"),
              std::string::npos);
    // Copying to the console is switched off in SetUp, so this text can only come from the
    // fallback for a file that does not open.
    EXPECT_NE(con_.Text().find("lost\n"), std::string::npos);
}

TEST(ConsoleTest, PrintfCutsAt4095AndFlushes) {
    ConsoleCapture con;
    std::string big(5000, 'b');
    ConsolePrintf(console, "%s", big.c_str());
    EXPECT_EQ(con.Text().size(), 4095u);
    con.Clear();
    ConsolePrintf(console, "%d%%", 50);
    EXPECT_EQ(con.Text(), "50%");
}

TEST(ConsoleTest, NullOutputWritesNothing) {
    // SetOutput hands back the previous stream, which has to be put back for the tests that
    // follow.
    std::ostream* old = console.SetOutput(nullptr);
    console.Write("ignored");
    console.SetOutput(old);
}

}  // namespace
