// The performance report built from the main loop's cycle figures, read
// back from the console, a file and what the player was sent.
#include <gtest/gtest.h>

#include <string>

#include "net/packets_fixture.h"
#include "server/mainloop.h"
#include "server/perfdump.h"
#include "support/support.h"

namespace {

// Loads the main loop's global counters with fixed figures, asks for the performance report in its
// various modes and compares the text with one built here from the same figures. The slot and mode
// choose the form: console, HTML or a bare number in a file, or messages to a player. The counters
// are shared by the whole process, so they are zeroed before and after each test. A test that
// wants a report must load the figures first, because without a closed cycle the answer is a
// request to retry.
class PerfDumpTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        ZeroLoopStats();
    }
    void TearDown() override {
        ZeroLoopStats();
        statsStartTime = 0;
        PacketsTest::TearDown();
    }
    // Two cycles closed: 300 passes in 500 ms, the last 100 in 250 ms, one
    // second after measuring began.
    static void Figures(int32_t lastTime = 250, uint32_t elapsed = 1000) {
        statsStartTime = 4000;
        SetClock(4000 + elapsed);
        totalLoops = 1000;
        totalCpuTime = 500;
        lastCycleTime = lastTime;
        lastCycleLoops = 100;
        measurementCycles = 2;
        cycleLoopsSum = 300;
        cycleClosed = 1;
    }
    // The rates follow from the loaded figures: 500 ms of 1000 is 50% CPU, 100 passes in 250 ms
    // are 400 a second, 300 in 500 ms are 600 a second, and 300 over two cycles are 150 each. The
    // flags drop the lines whose divisor is zero.
    static std::string Report(const std::string& sep, bool cpuLine, bool lastLines) {
        const std::string two = sep + sep;
        std::string r = sep + "Performance Dump:" + two;
        r += "Characters: " + std::to_string(charManager->GetCharCount()) + "/" +
             std::to_string(charManager->GetCapacity()) + " (Dynamic)" + sep;
        r += "Items: " + std::to_string(itemManager->GetItemCount()) + "/" + std::to_string(itemManager->GetCapacity()) +
             " (Dynamic)" + two;
        r += "Total loops:1000" + sep + "Total CPU time:500ms" + sep;
        if (cpuLine) r += "CPU usage:50.00%" + sep;
        r += "Measurementcycle triggertime:250 ms" + two + "Last measurementcycle stats:" + sep;
        if (lastLines) r += "Time:250 ms" + sep + "Loopcount: 100" + sep + "Simulationcycles per sec: 400.00" + two;
        r += "Average stats:" + sep + "Measurement cycles:2" + sep + "Loopcount:150.00" + sep +
             "Simulationcycles per sec: 600.00" + two;
        return r;
    }
    static std::string ToFile(int32_t mode) {
        FILE* f = tmpfile();
        EXPECT_NE(f, nullptr);
        PerformanceDump(-1, mode, f);
        // The stream was just written to, so it has to be repositioned before it may be read.
        rewind(f);
        std::string text;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        return text;
    }
    static std::string ToConsole() {
        ConsoleCapture con;
        PerformanceDump(-1, 0, nullptr);
        return con.Text();
    }
    std::vector<std::string> ToPlayer() {
        const int32_t slot = Player(100, 100);
        // Drops what the player's arrival sent, leaving only the report's messages.
        Sent(slot);
        PerformanceDump(slot, 1, nullptr);
        std::vector<std::string> texts;
        for (const auto& p : Sent(slot))
            if (p.id == 0x1C) texts.push_back(p.Text(44));
        return texts;
    }
};

TEST_F(PerfDumpTest, FullReportOnTheConsoleAndInHtml) {
    Figures();
    EXPECT_EQ(ToConsole(), Report("\n", true, true));
    EXPECT_EQ(ToFile(3), Report("<br>", true, true));
    EXPECT_EQ(ToFile(4), "600.00");
    EXPECT_EQ(ToPlayer(), (std::vector<std::string>{"Last Simulationcycles per sec: 400.00",
                                                    "Average Simulationcycles per sec: 600.00"}));
}

TEST_F(PerfDumpTest, ZeroTimesLeaveTheirLinesOut) {
    // With no time elapsed and an empty last cycle, the CPU and last-cycle rates would divide by
    // zero; the average uses the total of 500 ms and stays.
    Figures(0, 0);
    EXPECT_EQ(ToConsole(), Report("\n", false, false));
    EXPECT_EQ(ToPlayer(), std::vector<std::string>{"Average Simulationcycles per sec: 600.00"});
}

TEST_F(PerfDumpTest, BeforeTheFirstCycleEveryModeAsksToRetry) {
    EXPECT_EQ(ToConsole(), "First measurementcycle not completed, plz retry later\n");
    EXPECT_EQ(ToFile(3), "First measurementcycle not completed, plz retry later<br>");
    EXPECT_EQ(ToFile(4), "");
    EXPECT_EQ(ToPlayer(), std::vector<std::string>{"First measurementcycle not completed, plz retry later"});
    // With a cycle now closed, empty output means that modes 2 and 5 write nothing to a file, not
    // that figures are lacking.
    Figures();
    EXPECT_EQ(ToFile(2), "");
    EXPECT_EQ(ToFile(5), "");
}

}  // namespace
