// The player-position file read back from disk: header and records byte for
// byte, backups by the update number, a folder that cannot be written.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "core/SrvParms.h"
#include "net/packets_fixture.h"
#include "server/notoriety.h"
#include "server/positionfile.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// Runs the player-position writer against a small world built in memory and compares what lands on
// disk with text built here. The writer takes its settings from the global srvParms and its update
// number from the global playerPositionUpdates, so the fixture sets both before a test and puts
// them back afterwards. Header supplies the expected opening of the file, and Written replaces the
// one part that changes from run to run, the date, so that a whole file can be compared as one
// string. The later tests cover the numbered backup copies and the warnings when nothing can be
// written.
class PositionFileTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        saved_ = srvParms;
        // The writer counts up before it prints, so starting from 0 makes the first file of a test
        // say "Update#: 1".
        playerPositionUpdates = 0;
        snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", Path("positions.txt").c_str());
        srvParms.BACKUPRATIO = 0;
        srvParms.AOSMODE = 0;
    }
    void TearDown() override {
        srvParms = saved_;
        playerPositionUpdates = 0;
        PacketsTest::TearDown();
    }

    // Containment is recorded through the container's serial. The new item is returned so that it
    // can serve as the container of a further call, which is how the pouch inside the pack is
    // filled.
    static cWorldItem* In(const cWorldItem* container, uint16_t id, uint16_t amount) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        EXPECT_TRUE(item->SetContSerial(container->serial));
        return item;
    }

    // DATE stands where the real file has its "Date: ..." text; Written puts the same word there,
    // so the two strings can be equal.
    static std::string Header(int32_t update, int32_t total, int32_t online) {
        return "\nKS Player position file version 4.0\n\nLayout:\nName\nOnline Account# Serial# Playertype Sex "
               "Guildnumber\nStr Dex Int HP Stamina Mana Karma Fame Kills Deaths Ghost War Hidden Invul OnHorse "
               "Hunger Flag Gold Bankgold\nSkillvector\n0\nX Y Z Map# Direction\n\nUpdate#: " +
               std::to_string(update) + "\nDATE\nTotal Players: " + std::to_string(total) +
               "\nOnline: " + std::to_string(online) + "\n\nDATA START\n\n";
    }

    // The file with its date line replaced, after checking that it holds
    // the time of the write.
    static std::string Written(const std::string& path, time_t before, time_t after) {
        std::string text = ReadFileText(path);
        const size_t at = text.find("Date: ");
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return text;
        const size_t end = text.find('\n', at);
        // The 6 skips "Date: ", and the end lies one past the line break, because ctime_r ends its
        // text with a newline and the comparison needs it too.
        const std::string date = text.substr(at + 6, end + 1 - at - 6);
        bool matches = false;
        // The clock may tick between the two time calls and the write, so the date may match any
        // second from before to after.
        for (time_t t = before; t <= after; ++t) {
            char expected[64];
            ctime_r(&t, expected);
            matches = matches || date == expected;
        }
        EXPECT_TRUE(matches) << date;
        // The range stops short of the line break, which leaves "DATE" followed by the original
        // newline, as in Header.
        return text.replace(at, end - at, "DATE");
    }

    cSrvParms saved_{};
};

TEST_F(PositionFileTest, OnlinePlayerFirstThenOfflineOnesNpcsLeftOut) {
    cCharacter* bob = NewChar(300, 400, 1);  // offline, created first
    snprintf(bob->name, sizeof bob->name, "Bob");
    bob->account = 0;
    bob->SetBody(0x0190);
    bob->dir = 2;
    bob->pos.z = -5;
    // A murderer is written with Flag 2; Alice's criminal state below gives Flag 1.
    bob->notoriety = kNotoMurderer;
    bob->strength = 10;
    bob->dexterity = 11;
    bob->intelligence = 12;
    // Only skills with a value are listed, so with all of them at 0 Bob's skill line is expected
    // to be empty.
    for (uint16_t& s : bob->baseSkill) s = 0;

    cCharacter* alice = nullptr;
    Player(100, 200, 2, &alice);
    snprintf(alice->name, sizeof alice->name, "Alice");
    alice->SetBody(401);
    // With this value Alice's record shows Playertype 2 and Invul 1.
    alice->priv = 0x84;
    alice->guildNumber = 3;
    alice->strength = 60;
    // The bonus is added to the written strength: 60 + 5 gives the 65 that opens her second line.
    alice->strengthBonus = 5;
    alice->dexterity = 40;
    alice->intelligence = 30;
    alice->hp = 50;
    alice->stamina = 41;
    alice->mana = 31;
    alice->karma = 100;
    alice->fame = 200;
    alice->kills = 1;
    alice->deaths = 2;
    alice->war = 1;
    // The column holds 0 or 1 only, so a hidden value of 2 is expected as 1.
    alice->hidden = 2;
    alice->hunger = 6;
    alice->notoriety = kNotoCriminal;
    alice->dir = 4;
    alice->pos.z = 7;
    for (uint16_t& s : alice->baseSkill) s = 0;
    alice->baseSkill[0] = 500;
    alice->skill[0] = 520;
    // Index 48 is the last of the 49 skills, so it must still appear while 50 must not.
    alice->baseSkill[48] = 1000;
    alice->skill[48] = 990;
    alice->baseSkill[50] = 700;  // past the 49 skills without AOS
    cWorldItem* pack = Wear(alice, 0x0E75, 21);
    pack->type = 1;
    cWorldItem* pouch = In(pack, 0x0E79, 1);
    pouch->type = 1;
    In(pack, 3821, 100);
    // Gold is summed through nested containers: 100 in the pack and 50 in the pouch give 150. The
    // 1000 in the bank go to the separate Bankgold column.
    In(pouch, 3821, 50);
    cWorldItem* bank = Wear(alice, 0x09AB, 29);
    bank->type = 1;
    bank->morex = 1;
    In(bank, 3821, 1000);
    // The NPC must change neither the records nor the total, which stays at 2.
    Npc(101, 200);

    const time_t before = time(nullptr);
    WritePlayerPositionFile();
    const time_t after = time(nullptr);

    // Alice comes first although Bob was created first, so the order follows who is online and not
    // creation. Each skill entry is index, base value, current value and two spaces, as in "48
    // 1000 990  ". Body 401 gives Sex 0 and body 0x0190 gives Sex 1.
    const std::string expected =
        Header(1, 2, 1) + "Alice\n2 " + std::to_string(alice->account) + " " + std::to_string(alice->serial) +
        " 2 0 3\n65 40 30 50 41 31 100 200 1 2 0 1 1 1 0 6 1 150 1000\n0 500 520  48 1000 990  \n0\n100 200 7 0 4\n\n" +
        "Bob\n0 0 " + std::to_string(bob->serial) + " 1 1 0\n10 11 12 " + std::to_string(bob->hp) + " " +
        std::to_string(bob->stamina) + " " + std::to_string(bob->mana) + " " + std::to_string(bob->karma) + " " +
        std::to_string(bob->fame) + " 0 0 0 0 0 0 0 " + std::to_string(bob->hunger) +
        " 2 0 0\n\n0\n300 400 -5 1 2\n\n" + "\nDATA END\n\n";
    EXPECT_EQ(Written(srvParms.FILENAME, before, after), expected);

    // With AOS the last skills are written too.
    srvParms.AOSMODE = 1;
    WritePlayerPositionFile();
    // The search text stops after the base value 700, since the test never sets the current value
    // of skill 50.
    EXPECT_NE(ReadFileText(srvParms.FILENAME).find("48 1000 990  50 700 "), std::string::npos);
    EXPECT_NE(ReadFileText(srvParms.FILENAME).find("Update#: 2\n"), std::string::npos);
}

TEST_F(PositionFileTest, NoPlayersGivesHeaderAndEndLine) {
    Npc(10, 10);
    const time_t before = time(nullptr);
    WritePlayerPositionFile();
    const time_t after = time(nullptr);
    EXPECT_EQ(Written(srvParms.FILENAME, before, after), Header(1, 0, 0) + "\nDATA END\n\n");
}

TEST_F(PositionFileTest, BackupsEveryThirdUpdateUnderTheDatedName) {
    srvParms.BACKUPRATIO = 3;
    // With a ratio of 3 only updates 3 and 6 of the seven are multiples, so two backups are due.
    for (int i = 1; i <= 7; ++i) WritePlayerPositionFile();
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, so this is a prefix test; the main
        // file itself is excluded by its full name.
        if (name != "positions.txt" && name.rfind("positions.txt", 0) == 0) backups.push_back(name);
    }
    // Directory order is unspecified. The date in the name starts with the day, so it does not
    // sort by time either; the update number after the last underscore does, and as a single digit
    // it compares correctly as text.
    std::sort(backups.begin(), backups.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind('_')) < b.substr(b.rfind('_'));
    });
    ASSERT_EQ(backups.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string& name = backups[i];
        // "positions.txt_" + twelve digits + "_" + update.
        ASSERT_EQ(name.size(), std::string("positions.txt_").size() + 12 + 2) << name;
        EXPECT_EQ(name.substr(name.size() - 2), i == 0 ? "_3" : "_6");
        // The prefix "positions.txt_" is 14 characters long, so twelve digits fill 14 to 25 and
        // the first non-digit must be the underscore at 26.
        EXPECT_EQ(name.find_first_not_of("0123456789", 14), 26u) << name;
        EXPECT_NE(ReadFileText(Path(name)).find(i == 0 ? "Update#: 3\n" : "Update#: 6\n"), std::string::npos);
    }
    const time_t when = 1700000000;
    tm local{};
    localtime_r(&when, &local);
    char expected[64];
    // The order is day, month, year, hour, minute, second in local time. In UTC this moment is 14
    // November 2023, 22:13:20, giving "f_141123221320_9"; building the text from localtime_r lets
    // the check hold in any time zone.
    snprintf(expected, sizeof expected, "f_%02d%02d%02d%02d%02d%02d_9", local.tm_mday, local.tm_mon + 1,
             local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(PlayerPositionBackupName("f", 9, when), expected);
}

TEST_F(PositionFileTest, MissingFolderWarns) {
    const std::string path = Path("missing") + "/positions.txt";
    snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", path.c_str());
    // A ratio of 1 makes every update a backup, so a single write tries both files and must warn
    // about each.
    srvParms.BACKUPRATIO = 1;
    LogCapture log;
    WritePlayerPositionFile();
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(log.Contains('W', "PlayerPosition file " + path + " couldn't be created"));
    // The text ends at the underscore because the date after it depends on the clock.
    EXPECT_TRUE(log.Contains('W', "PlayerPosition backup file " + path + "_"));
    // The update number advances even when nothing could be written.
    EXPECT_EQ(playerPositionUpdates, 1);
}

TEST_F(PositionFileTest, UnwritableFolderWarnsAndKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string folder = Path("ro");
    fs::create_directory(folder);
    const std::string path = folder + "/positions.txt";
    ASSERT_TRUE(WriteFileText(path, "old\n"));
    // Without write permission on the folder no file can be created or renamed in it, though the
    // old file itself could still be opened and overwritten. Finding "old" afterwards therefore
    // shows that the writer does not write straight into the existing file.
    chmod(folder.c_str(), 0555);
    snprintf(srvParms.FILENAME, sizeof srvParms.FILENAME, "%s", path.c_str());
    srvParms.BACKUPRATIO = 1;
    LogCapture log;
    WritePlayerPositionFile();
    // Permissions come back before the checks, so that the folder's contents can be deleted
    // whatever the outcome.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFileText(path), "old\n");
    EXPECT_TRUE(log.Contains('W', "PlayerPosition file " + path + " couldn't be created"));
    EXPECT_TRUE(log.Contains('W', "PlayerPosition backup file " + path + "_"));
}

}  // namespace
