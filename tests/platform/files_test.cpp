#include <sys/stat.h>

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "support/support.h"

namespace {

TEST(PathsTest, JoinNeverDoublesOrDropsASeparator) {
    struct Case {
        const char* dir;
        const char* name;
        const char* out;
    } cases[] = {
        {"", "a.txt", "a.txt"},          {"logs", "a.txt", "logs/a.txt"},
        {"logs/", "a.txt", "logs/a.txt"}, {"logs\\", "a.txt", "logs/a.txt"},
        {"C:\\uo\\", "map0.mul", "C:/uo/map0.mul"}, {"/", "x", "/x"},
        {"d", "/x", "d/x"},              {"a\\b", "c\\d", "a/b/c/d"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.out) << c.dir << " + " << c.name;
}

class AtomicFileTest : public TempDirTest {};

TEST_F(AtomicFileTest, CommitReplacesWholeFile) {
    ASSERT_TRUE(WriteFileText("f.txt", "old contents that are longer"));
    cAtomicFile f;
    ASSERT_TRUE(f.Open("f.txt"));
    fputs("new", f.Stream());
    EXPECT_EQ(ReadFileText("f.txt"), "old contents that are longer") << "nothing changes before commit";
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadFileText("f.txt"), "new");
    EXPECT_EQ(system("test $(ls | wc -l) -eq 1"), 0) << "no temporary file is left behind";
}

TEST_F(AtomicFileTest, AbandonedWriteKeepsOldFile) {
    ASSERT_TRUE(WriteFileText("f.txt", "old"));
    {
        cAtomicFile f;
        ASSERT_TRUE(f.Open("f.txt"));
        fputs("half", f.Stream());
    }
    EXPECT_EQ(ReadFileText("f.txt"), "old");
    EXPECT_EQ(system("test $(ls | wc -l) -eq 1"), 0);
}

TEST_F(AtomicFileTest, FailuresAreReportedAndOldFileKept) {
    LogCapture log;
    ConsoleCapture con;
    cAtomicFile f;
    EXPECT_FALSE(f.Open("missing-dir/f.txt"));
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(log.Count('E'), 1);

    // A write error (device full) must not replace the old file.
    if (FileExists("/dev/full")) {
        ASSERT_TRUE(WriteFileText("g.txt", "old"));
        cAtomicFile g;
        ASSERT_TRUE(g.Open("g.txt"));
        FILE* full = freopen("/dev/full", "w", g.Stream());
        ASSERT_NE(full, nullptr);
        std::string big(100000, 'x');
        fputs(big.c_str(), full);
        EXPECT_FALSE(g.Commit());
        EXPECT_EQ(ReadFileText("g.txt"), "old");
    }
    // The target being a directory makes the rename fail.
    ASSERT_EQ(mkdir("adir", 0755), 0);
    ASSERT_TRUE(WriteFileText("adir/inner", "x"));
    cAtomicFile h;
    ASSERT_TRUE(h.Open("adir"));
    fputs("data", h.Stream());
    EXPECT_FALSE(h.Commit());
    EXPECT_TRUE(IsDirectory("adir"));
}

TEST_F(AtomicFileTest, CopyFile) {
    ASSERT_TRUE(WriteFileText("a", std::string(200000, 'q')));
    EXPECT_TRUE(CopyFile("a", "b"));
    EXPECT_EQ(ReadFileText("b"), ReadFileText("a"));
    EXPECT_FALSE(CopyFile("nope", "c"));
    EXPECT_FALSE(FileExists("c"));
    EXPECT_TRUE(IsRegularFile("a"));
    EXPECT_FALSE(IsRegularFile("."));
}

}  // namespace
