/*
 * Checks path joining, file replacement, copying, permission bits and the directory sync that
 * follows a replacement. A cAtomicFile is opened on the target's name, written through Stream, and
 * takes the target's place only on Commit; until then, or if Commit fails, the old file stays. The
 * fixtures run inside a temporary directory, so bare names and the ls commands refer to it. The
 * sync tests swap in their own function and record its calls in globals that are cleared for each
 * test.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "support/support.h"

namespace {

// Backslashes become slashes in both parts, and exactly one slash joins them. An empty directory
// adds none, so the name stays relative, and a leading slash on the name is absorbed: "d" and "/x"
// give "d/x".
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
        // Leaving the block destroys f without a Commit, which must discard the new text and its
        // temporary file.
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
    // Commit after a failed Open returns false, and the two calls together log a single error.
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(log.Count('E'), 1);

    // A write error (device full) must not replace the old file.
    if (FileExists("/dev/full")) {
        ASSERT_TRUE(WriteFileText("g.txt", "old"));
        cAtomicFile g;
        ASSERT_TRUE(g.Open("g.txt"));
        // freopen keeps the same FILE object, so g still owns the stream, but its output now goes
        // to a device that refuses it.
        FILE* full = freopen("/dev/full", "w", g.Stream());
        ASSERT_NE(full, nullptr);
        // The text is larger than a usual stdio buffer, so the write can fail inside fputs
        // already. Commit has to notice that earlier error as well as one from its own flush.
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
    // A missing source must fail without creating an empty target.
    EXPECT_FALSE(CopyFile("nope", "c"));
    EXPECT_FALSE(FileExists("c"));
    EXPECT_TRUE(IsRegularFile("a"));
    EXPECT_FALSE(IsRegularFile("."));
}

// Returns the permission bits with set-id and sticky but without the file type. A missing file
// gives 0, which matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Rewrites keep what the operator set; new files get what their writer asks.
TEST_F(AtomicFileTest, PermissionBitsOfRewrittenAndNewFiles) {
    // The asked mode counts only when no file exists yet: 0600 asked to become 0644 stays 0600.
    struct Case {
        const char* what;
        int existing;  // mode of the file already there, -1 none
        int asked;     // mode the writer asks for, -1 the default
        mode_t after;
    } cases[] = {
        {"0600 rewrite keeps 0600", 0600, -1, 0600},
        {"0600 rewrite asked 0644 keeps 0600", 0600, 0644, 0600},
        {"0640 rewrite asked 0600 keeps 0640", 0640, 0600, 0640},
        {"new file, default", -1, -1, 0644},
        {"new file asks 0600", -1, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool copy : {false, true}) {
            // Without this the file from the previous pass would count as existing and pass on its
            // mode.
            remove("f.txt");
            if (c.existing >= 0) {
                ASSERT_TRUE(WriteFileText("f.txt", "old"));
                ASSERT_EQ(chmod("f.txt", static_cast<mode_t>(c.existing)), 0);
            }
            if (copy) {
                ASSERT_TRUE(WriteFileText("src.txt", "new"));
                // No case expects 0666, so a copy that took over the source's mode would be
                // caught.
                ASSERT_EQ(chmod("src.txt", 0666), 0);
                ASSERT_TRUE(c.asked < 0 ? CopyFile("src.txt", "f.txt")
                                        : CopyFile("src.txt", "f.txt", static_cast<mode_t>(c.asked)));
            } else {
                cAtomicFile f;
                ASSERT_TRUE(c.asked < 0 ? f.Open("f.txt") : f.Open("f.txt", static_cast<mode_t>(c.asked)));
                fputs("new", f.Stream());
                ASSERT_TRUE(f.Commit());
            }
            EXPECT_EQ(ReadFileText("f.txt"), "new") << (copy ? "copy" : "write");
            EXPECT_EQ(ModeOf("f.txt"), c.after) << (copy ? "copy" : "write");
        }
    }
}

std::vector<std::string> syncedDirectories;
int failedSyncs = 0;

// A sync function answers with an errno value, 0 for success. This one only notes the directory.
int RecordSync(const std::string& directory) {
    syncedDirectories.push_back(directory);
    return 0;
}

int FailSync(const std::string& directory) {
    syncedDirectories.push_back(directory);
    ++failedSyncs;
    return EIO;
}

class DirectorySyncTest : public AtomicFileTest {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        syncedDirectories.clear();
        failedSyncs = 0;
    }
    void TearDown() override {
        // The replacement outlives the test object, so it is taken out here or later tests would
        // still call it.
        SetDirectorySyncForTest(nullptr);
        AtomicFileTest::TearDown();
    }
};

TEST_F(DirectorySyncTest, TheDirectoryHoldingTheFileIsSyncedAfterTheRename) {
    SetDirectorySyncForTest(RecordSync);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    size_t commits = 0;
    // A bare name syncs ".", a relative path its own directory, and an absolute path the full
    // directory.
    for (const std::string& path : {std::string("f.txt"), std::string("sub/g.txt"), Path("h.txt")}) {
        cAtomicFile f;
        ASSERT_TRUE(f.Open(path));
        fputs("x", f.Stream());
        // Before the three commits the record holds 0, 1 and 2 entries, so neither Open nor
        // writing causes a sync.
        EXPECT_EQ(syncedDirectories.size(), commits) << "only after the rename";
        ASSERT_TRUE(f.Commit());
        ++commits;
    }
    EXPECT_EQ(syncedDirectories, (std::vector<std::string>{".", "sub", dir_}));

    // Nothing is synced when the old file is kept.
    syncedDirectories.clear();
    ASSERT_EQ(mkdir("adir", 0755), 0);
    ASSERT_TRUE(WriteFileText("adir/inner", "x"));
    LogCapture log;
    cAtomicFile h;
    ASSERT_TRUE(h.Open("adir"));
    EXPECT_FALSE(h.Commit());
    EXPECT_TRUE(syncedDirectories.empty());
}

TEST_F(DirectorySyncTest, FailedSyncIsLoggedAndTheNewFileStays) {
    ASSERT_TRUE(WriteFileText("f.txt", "old"));
    SetDirectorySyncForTest(FailSync);
    LogCapture log;
    cAtomicFile f;
    ASSERT_TRUE(f.Open("f.txt"));
    fputs("new", f.Stream());
    // The rename has already happened when the sync fails, so the old file cannot be kept. Commit
    // reports success and the failure appears only in the log.
    EXPECT_TRUE(f.Commit()) << "the new file is in place";
    EXPECT_EQ(failedSyncs, 1);
    EXPECT_EQ(ReadFileText("f.txt"), "new");
    EXPECT_EQ(log.Count('E'), 1);
    EXPECT_TRUE(log.Contains('E', "cannot sync the directory . after replacing f.txt: " + std::string(strerror(EIO))));
    // The pattern needs one more character after "f.txt", so the file itself does not match but a
    // temporary name built on it would.
    EXPECT_EQ(system("test -z \"$(ls | grep '^f.txt.')\""), 0) << "no temporary file is left behind";

    // The real sync succeeds on an ordinary directory.
    SetDirectorySyncForTest(nullptr);
    log.Clear();
    cAtomicFile g;
    ASSERT_TRUE(g.Open("f.txt"));
    fputs("newer", g.Stream());
    EXPECT_TRUE(g.Commit());
    EXPECT_EQ(log.Count('E'), 0);
    EXPECT_EQ(ReadFileText("f.txt"), "newer");
}

}  // namespace
