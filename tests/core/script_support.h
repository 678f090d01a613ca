#pragma once
// Shared set-up of the script reader tests: a fresh reader state in a fresh
// temporary directory, with console and log captured.
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include "core/scripts.h"
#include "server/orvalde.h"
#include "support/support.h"

class ScriptTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ResetScriptManager();
        keepRunning = 1;
        startupError = 0;
    }
    void TearDown() override {
        ResetScriptManager();
        keepRunning = 1;
        startupError = 0;
        TempDirTest::TearDown();
    }
    // Moves a file's modification time by the given seconds.
    static void ShiftModificationTime(const std::string& path, long seconds) {
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        struct timespec times[2];
        times[0].tv_sec = st.st_atime;
        times[0].tv_nsec = 0;
        times[1].tv_sec = st.st_mtime + seconds;
        times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Writes every slot file (custom slots excepted) with one section named
    // after its slot number: "SLOT <n>".
    static void WriteAllSlotFiles() {
        for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
            if (scriptNames[i][0] == 0) continue;
            std::string body = "SECTION SLOT " + std::to_string(i) + "\n{\nNAME " + scriptNames[i] + "\n}\n";
            ASSERT_TRUE(WriteFileText(scriptNames[i], body));
        }
    }

    ConsoleCapture con_;
    LogCapture log_;
};
