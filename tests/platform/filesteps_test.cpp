// The rewrite in two halves (sync, then publish) and the file-step seam.
#include <dirent.h>

#include "platform/atomicfile.h"
#include "platform/filesteps.h"
#include "support/support.h"

namespace {

class FileStepsTest : public TempDirTest {
protected:
    // The hook outlives a single test, so it is cleared here even when an ASSERT leaves the body
    // early; otherwise the next test would run with it.
    void TearDown() override {
        SetFileStepHook(nullptr);
        TempDirTest::TearDown();
    }
    // Looks in the working directory, the same place the tests' relative names such as "f.wsc"
    // resolve to.
    static std::vector<std::string> Temporaries(const std::string& of) {
        std::vector<std::string> out;
        if (DIR* d = opendir(".")) {
            while (dirent* e = readdir(d))
                if (IsTemporaryOf(e->d_name, of)) out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
};

TEST_F(FileStepsTest, SyncKeepsTheOldFileUntilPublish) {
    ASSERT_TRUE(WriteFileText("f.wsc", "old"));
    cAtomicFile f;
    ASSERT_TRUE(f.Open("f.wsc"));
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Sync());
    EXPECT_EQ(ReadFileText("f.wsc"), "old");
    ASSERT_EQ(Temporaries("f.wsc").size(), 1u);
    EXPECT_EQ(ReadFileText(f.TempPath()), "new") << "the synced temporary is complete";
    ASSERT_TRUE(f.Publish());
    EXPECT_EQ(ReadFileText("f.wsc"), "new");
    EXPECT_TRUE(Temporaries("f.wsc").empty());
}

TEST_F(FileStepsTest, AFailingStepFailsTheRewriteAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        eFileStep failing;
    } cases[] = {{"open", eFileStep::Open}, {"write", eFileStep::Write}, {"sync", eFileStep::Sync},
                 {"rename", eFileStep::Rename}};
    // Static, so the lambda below can read it without a capture.
    static eFileStep failing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileText("f.wsc", "old"));
        failing = c.failing;
        // A hook that returns false makes its step fail, so just the step named by this case is
        // refused and the others go on.
        SetFileStepHook([](eFileStep s, uint32_t) { return s != failing; });
        LogCapture log;
        {
            // The inner scope destroys the rewriter before the directory is checked, so leftovers
            // are judged after its destructor has run.
            cAtomicFile f;
            const bool ok = f.Open("f.wsc") && f.Write("new", 3) && f.Commit();
            EXPECT_FALSE(ok);
        }
        SetFileStepHook(nullptr);
        EXPECT_EQ(ReadFileText("f.wsc"), "old");
        EXPECT_GE(log.Count('E'), 1);
        EXPECT_TRUE(Temporaries("f.wsc").empty());
    }
}

TEST_F(FileStepsTest, StepsAreCountedInOrder) {
    static std::vector<eFileStep> seen;
    seen.clear();
    SetFileStepHook([](eFileStep s, uint32_t n) {
        // The count starts at 1 and this runs before the push, so the first step arrives as 1
        // while the list is still empty.
        EXPECT_EQ(n, seen.size() + 1);
        seen.push_back(s);
        return true;
    });
    ResetFileStepCount();
    cAtomicFile f;
    ASSERT_TRUE(f.Open("g.wsc"));
    ASSERT_TRUE(f.Write("x", 1));
    ASSERT_TRUE(f.Commit());
    ASSERT_TRUE(StepLink("g.wsc", "h.wsc"));
    ASSERT_TRUE(StepUnlink("h.wsc"));
    // Commit accounts for three steps, Sync, Rename and a second Sync after the rename; with one
    // each for Open, Write, Link and Unlink that makes seven.
    EXPECT_EQ(seen, (std::vector<eFileStep>{eFileStep::Open, eFileStep::Write, eFileStep::Sync, eFileStep::Rename,
                                            eFileStep::Sync, eFileStep::Link, eFileStep::Unlink}));
    EXPECT_EQ(FileStepCount(), 7u);
}

}  // namespace
