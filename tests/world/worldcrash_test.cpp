// A save killed at any file step: the next start finds exactly the previous
// world or the new one, and nothing of the save left behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "world/worldfiles_fixture.h"

namespace {

// A global because the hook receives just the step's kind and number. The child sets it after the
// fork, so it stays 0 in the parent.
uint32_t killAtStep = 0;
// Differs from the child's other exit codes, 0 for a finished save and 1 for a failed one, so the
// parent can tell a kill from a save that returned.
constexpr int kKilled = 77;

bool KillAtStep(eFileStep, uint32_t number) {
    // Ends the process at once, with no destructors, exit handlers or flushing of stdio buffers,
    // much as a crash would.
    if (number == killAtStep) _exit(kKilled);
    return true;
}

bool CountOnly(eFileStep, uint32_t) { return true; }

class WorldCrashTest : public WorldFilesTest {
protected:
    void BuildWorld(int items) {
        cCharacter* c = charManager->NewChar(true);
        c->pos = cCoord(20, 20, 0, 0);
        c->account = 1;
        mapRegions->AddChar(c);
        cWorldItem* pack = itemManager->NewItem(true);
        pack->type = 1;
        // A load computes a weight of 0 itself. With a weight set, a world that was loaded and
        // saved again gives the same text, which the comparison with the expected files needs.
        pack->weight = 1;
        pack->SetContSerial(c->serial);
        for (int i = 0; i < items; ++i) {
            cWorldItem* item = itemManager->NewItem(true);
            item->weight = 1;
            item->amount = static_cast<uint16_t>(i + 1);
            item->SetContSerial(pack->serial);
        }
        // Guilds are written to the item file, so this name shows which item file was loaded, as
        // the character's name does for the other file.
        guildManager->guilds[3].free = 0;
        strcpy(guildManager->guilds[3].name, "Old");
    }

    // The world changed after the first save, and its save made elsewhere.
    void ChangeWorld() {
        // Both files must change, or a new one beside an old one could not be told from a whole
        // world.
        strcpy(FindCharBySerial(1)->name, "Renamed");
        cWorldItem* more = itemManager->NewItem(true);
        more->pos = cCoord(30, 30, 0, 0);
        more->weight = 1;
        mapRegions->AddItem(more);
        strcpy(guildManager->guilds[3].name, "New");
    }

    struct Pair {
        std::string chars, items;
        bool operator==(const Pair&) const = default;
    };
    // The paths are relative, so this reads whichever directory is current; SaveIn relies on that.
    static Pair OnDisk() { return {Chars(), Items()}; }
    static void PutOnDisk(const Pair& p) {
        WriteFileText(kCharWorldFile, p.chars);
        WriteFileText(kItemWorldFile, p.items);
    }

    // Saves in a scratch directory: the files and the number of file steps.
    Pair SaveIn(const std::string& dir, const Pair& previous, uint32_t& steps) {
        mkdir(dir.c_str(), 0755);
        EXPECT_EQ(chdir(dir.c_str()), 0);
        // The save must find the same files to replace and back up as in the real directory, or
        // its number of steps could differ.
        PutOnDisk(previous);
        if (strlen(srvParms.ARCHIVEPATH) > 0) mkdir(srvParms.ARCHIVEPATH, 0755);
        SetFileStepHook(CountOnly);
        ResetFileStepCount();
        EXPECT_TRUE(Save());
        steps = FileStepCount();
        SetFileStepHook(nullptr);
        Pair out = OnDisk();
        EXPECT_EQ(chdir(dir_.c_str()), 0);
        return out;
    }

    void KillEveryStep(const char* archive) {
        strcpy(srvParms.ARCHIVEPATH, archive);
        srvParms.BACKUP_SAVE_RATIO = 1;
        if (archive[0] != 0) mkdir(archive, 0755);
        BuildWorld(40);
        ASSERT_TRUE(Save());
        const Pair before = OnDisk();
        ChangeWorld();
        uint32_t steps = 0;
        const Pair after = SaveIn("scratch", before, steps);
        ASSERT_NE(after, before);
        // Guards against a loop that tests next to nothing because the steps were not counted.
        ASSERT_GT(steps, 10u);

        int sawBefore = 0, sawAfter = 0;
        // Rounds 1 to steps each die before that step. The extra round has no step to die at, so
        // its save must finish and exit with 0.
        for (uint32_t k = 1; k <= steps + 1; ++k) {
            SCOPED_TRACE("killed before file step " + std::to_string(k) + " of " + std::to_string(steps));
            PutOnDisk(before);
            // Every round links its backups anew (same names within a second).
            if (archive[0] != 0)
                for (const std::string& e : Entries(archive)) unlink((std::string(archive) + "/" + e).c_str());
            // The child saves from its own copy of the world in memory, so the parent's objects
            // stay as they were whatever the child does.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ConsoleCapture quiet;
                killAtStep = k;
                SetFileStepHook(KillAtStep);
                ResetFileStepCount();
                const bool ok = worldMain->SaveWorld();
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), k <= steps ? kKilled : 0);

            // The next start: fresh managers and a load.
            const uint32_t keepTime = servertime;
            Restart();
            LogCapture log;
            Load();
            const Pair found = OnDisk();
            EXPECT_TRUE(found == before || found == after) << "a mixed or damaged world";
            // The files are one whole pair by now; the names checked below show that the load also
            // took its data from that pair.
            if (found == before) {
                ++sawBefore;
                EXPECT_STREQ(guildManager->guilds[3].name, "Old");
            } else {
                ++sawAfter;
                EXPECT_STREQ(guildManager->guilds[3].name, "New");
                EXPECT_STREQ(FindCharBySerial(1)->name, "Renamed");
            }
            EXPECT_EQ(Leftovers(), std::vector<std::string>{});
            EXPECT_EQ(log.Count('E'), 0);

            // Back to the changed world for the next round.
            Restart();
            // After an early kill the load has brought back the old world. Without this second
            // load the next child would save that one, and its files could never equal the
            // expected new pair.
            PutOnDisk(after);
            Load();
            SetTime(keepTime);
            strcpy(srvParms.ARCHIVEPATH, archive);
        }
        // Both outcomes must occur, which shows that the kills fell on either side of the point
        // where the new world takes over.
        EXPECT_GT(sawBefore, 0);
        EXPECT_GT(sawAfter, 0);
    }
};

TEST_F(WorldCrashTest, SaveKilledAtAnyStepLeavesOneWholeWorld) { KillEveryStep(""); }

// With a backup on every save, the kills also fall among the steps that make the copies.
TEST_F(WorldCrashTest, SaveWithBackupKilledAtAnyStepLeavesOneWholeWorld) { KillEveryStep("arch"); }

TEST_F(WorldCrashTest, StartFinishesASaveCommittedBeforeTheCrash) {
    // Both temporaries and the marker naming them: the renames are redone.
    WriteFileText(kCharWorldFile, "old chars");
    WriteFileText(kItemWorldFile, "old items");
    WriteFileText("orvpcs.wsc.AAAAAA", "new chars");
    WriteFileText("orvitems.wsc.BBBBBB", "new items");
    WriteFileText(kWorldCommitMarker, "orvpcs.wsc.AAAAAA\norvitems.wsc.BBBBBB\nEND\n");
    // The marker does not name this one, so it must be removed and not renamed into place.
    WriteFileText("orvitems.wsc.CCCCCC", "an older unfinished one");
    RecoverWorldFiles(kCharWorldFile, kItemWorldFile);
    EXPECT_EQ(Chars(), "new chars");
    EXPECT_EQ(Items(), "new items");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    // A marker cut short is no commit: the previous files stay.
    WriteFileText("orvpcs.wsc.DDDDDD", "newer chars");
    WriteFileText("orvitems.wsc.EEEEEE", "newer items");
    // The second name is cut off and the closing END is missing. The world files keep the text
    // from the first recovery, and both new temporaries are removed.
    WriteFileText(kWorldCommitMarker, "orvpcs.wsc.DDDDDD\norvitems.wsc.EE");
    RecoverWorldFiles(kCharWorldFile, kItemWorldFile);
    EXPECT_EQ(Chars(), "new chars");
    EXPECT_EQ(Items(), "new items");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    // A marker naming other files is not followed.
    WriteFileText("victim", "keep");
    WriteFileText(kWorldCommitMarker, "victim\n../x\nEND\n");
    RecoverWorldFiles(kCharWorldFile, kItemWorldFile);
    EXPECT_EQ(ReadFileText("victim"), "keep");
    EXPECT_EQ(Chars(), "new chars");
}

}  // namespace
