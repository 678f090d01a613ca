// What the creature and character code sends itself, read back from a
// socket-pair connection: ambient sounds (0x54) and actions (0x6E).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/random.h"
#include "net/net_fixture.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

namespace {

// Checks which sound and action packets reach a client when the world code runs for a character.
// The fixture builds the item, character and region managers and ties a player at (1000, 1000) to
// a socket-pair connection. Tests place creatures around the player, call PlayAmbientSounds or
// PlayAction, and decode the bytes at the other end into Sound and Action records. Sounds at the
// player's own spot count as ambient, those elsewhere as a creature's, so creatures that should be
// heard stand on other tiles.
struct Sound {
    uint16_t id;
    uint16_t x, y;
};
struct Action {
    uint32_t serial;
    uint16_t action;
};

class SentByWorldTest : public NetTest {
protected:
    void SetUp() override {
        LoadServerDefaults();  // first: the connection fixture then sets its send style
        NetTest::SetUp();
        SetWorldAllocLimit(-1);
        worldHooks = cWorldHooks{};
        ASSERT_TRUE(InitPointerTables());
        ConsoleCapture quiet;
        itemManager = new cItemStuff();
        charManager = new cCharStuff();
        mapRegions = new cMapRegions();
        ASSERT_TRUE(itemManager->AllocateMemory(0));
        ASSERT_TRUE(charManager->AllocateMemory(0));
        InitCreatures();
        slot_ = Connect(&peer_);
        player_ = Char(1000, 1000, false);
        Play(slot_, player_);
    }
    void TearDown() override {
        worldHooks = cWorldHooks{};
        delete mapRegions;
        delete charManager;
        delete itemManager;
        mapRegions = nullptr;
        charManager = nullptr;
        itemManager = nullptr;
        NetTest::TearDown();
    }

    static cCharacter* Char(int x, int y, bool npc, uint16_t body = 0x0190) {
        cCharacter* ch = charManager->NewChar(true);
        // The position must be set before AddChar, which is given only the character and files it
        // by where it stands.
        ch->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
        ch->npc = npc ? 1 : 0;
        ch->body1 = static_cast<uint8_t>(body >> 8);
        ch->body2 = static_cast<uint8_t>(body);
        mapRegions->AddChar(ch);
        return ch;
    }
    // Links the connection to the character by index. A character without this link is offline to
    // the sending code.
    static void Play(int32_t slot, const cCharacter* ch) {
        currchar[static_cast<uint32_t>(slot)] = ch->GetIndex();
        perm[static_cast<uint32_t>(slot)] = 1;
    }

    // Splits what the peer got into packets by the client's fixed lengths.
    void Decode(size_t peer, std::vector<Sound>* sounds, std::vector<Action>* actions) {
        const Bytes b = ReadAll(peer);
        size_t i = 0;
        while (i < b.size()) {
            if (b[i] == 0x54 && i + 12 <= b.size()) {
                EXPECT_EQ(b[i + 1], 1);  // mode
                EXPECT_EQ(b[i + 4] | b[i + 5] | b[i + 10] | b[i + 11], 0);
                // Numbers are big-endian: bytes 00 E6 give sound 230.
                if (sounds)
                    sounds->push_back({static_cast<uint16_t>(b[i + 2] << 8 | b[i + 3]),
                                       static_cast<uint16_t>(b[i + 6] << 8 | b[i + 7]),
                                       static_cast<uint16_t>(b[i + 8] << 8 | b[i + 9])});
                i += 12;
            } else if (b[i] == 0x6E && i + 14 <= b.size()) {
                if (actions)
                    actions->push_back({ReadU32BE(&b[i + 1]), static_cast<uint16_t>(b[i + 5] << 8 | b[i + 6])});
                i += 14;
            } else {
                ADD_FAILURE() << "unexpected byte 0x" << std::hex << int(b[i]) << " at " << std::dec << i;
                return;
            }
        }
    }

    // Many checks in a row; the sounds that reached the player.
    std::vector<Sound> Checks(int n) {
        std::vector<Sound> all;
        for (int i = 0; i < n; ++i) {
            PlayAmbientSounds(player_);
            // A local socket holds only a few hundred small packets: read as we go.
            if (i % 100 == 99) Decode(peer_, &all, nullptr);
        }
        // Picks up the rest; with n = 50 the read inside the loop never runs.
        Decode(peer_, &all, nullptr);
        return all;
    }

    int32_t slot_ = 0;
    size_t peer_ = 0;
    cCharacter* player_ = nullptr;
};

// A sound counts as ambient only if its id is listed here and it comes from the player's tile.
const std::set<uint16_t> kAmbient = {595, 287, 288, 639, 179, 246, 253};

TEST_F(SentByWorldTest, CreatureSoundsComeFromTheFirstElevenWithin23Tiles) {
    ScopedSeed seed(77);
    // Twelve wolves (base 229, kind 0 plays base + 1) in the player's cell,
    // each on its own spot; the twelfth is never collected.
    std::vector<cCharacter*> wolves;
    // They stand at x 1001 to 1012, so the x of a sound tells which wolf made it.
    for (int i = 0; i < 12; ++i) wolves.push_back(Char(1001 + i, 1003, true, 225));
    std::map<uint16_t, int> heardAt;
    for (const Sound& s : Checks(2000)) {
        if (kAmbient.count(s.id) && s.x == 1000 && s.y == 1000) continue;
        EXPECT_EQ(s.id, 230);
        EXPECT_EQ(s.y, 1003);
        ++heardAt[s.x];
    }
    for (int i = 0; i < 11; ++i) EXPECT_GT(heardAt[static_cast<uint16_t>(1001 + i)], 0) << i;
    // Uses count because operator[] would insert the missing key.
    EXPECT_EQ(heardAt.count(1012), 0u);
}

TEST_F(SentByWorldTest, OnlyLivingPeacefulVisibleNpcsInRangeAreHeard) {
    ScopedSeed seed(5);
    // Each creature up to the edge one breaks a single condition, so any sound from another spot
    // points to the rule that failed.
    Char(1000 + 24, 1000, true, 225);  // one tile too far, in a neighbouring cell
    Char(1000, 1000 - 24, true, 225);
    Char(1001, 1001, false, 225)->account = 3;  // a player
    Char(1002, 1001, true, 225)->dead = 1;
    Char(1003, 1001, true, 225)->war = 1;
    Char(1004, 1001, true, 225)->doppelganger = -1;  // a hidden copy
    Char(1005, 1001, true, 225)->pos.plane = 1;     // another map
    // 23 tiles off on both axes is about 32.5 in a straight line, so the range is measured per
    // axis.
    cCharacter* edge = Char(1000 - 23, 1000 + 23, true, 225);
    std::vector<Sound> creature;
    for (const Sound& s : Checks(300))
        if (!(kAmbient.count(s.id) && s.x == 1000 && s.y == 1000)) creature.push_back(s);
    // With one creature to choose from, each of the 300 checks must give exactly one creature
    // sound.
    ASSERT_EQ(creature.size(), 300u);
    for (const Sound& s : creature) {
        EXPECT_EQ(s.x, edge->pos.x);
        EXPECT_EQ(s.y, edge->pos.y);
    }
}

TEST_F(SentByWorldTest, SoundKindChoosesTheAmbientCreatureSound) {
    const struct {
        uint16_t body;
        int expected;  // -1 none
    } cases[] = {{1, 428}, {6, 126}, {205, -1}, {8, -1}, {574, 512}, {32, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ScopedSeed seed(9);
        cCharacter* npc = Char(1002, 1002, true, c.body);
        int creature = 0;
        for (const Sound& s : Checks(50)) {
            if (s.x == 1000 && s.y == 1000) continue;
            // An id is unsigned and never equals -1, so any creature sound fails a case that
            // expects none.
            EXPECT_EQ(s.id, c.expected);
            ++creature;
        }
        EXPECT_EQ(creature, c.expected < 0 ? 0 : 50);
        // Otherwise the next case would hear this creature too.
        charManager->DeleteChar(npc);
    }
}

TEST_F(SentByWorldTest, AmbientSoundsAboutOnceIn1333AtThePlayersSpot) {
    ScopedSeed seed(2024);
    const std::vector<Sound> sounds = Checks(13330);
    // 13330 checks at 1 in 1333 give about 10 sounds; the limits of 3 and 25 leave room for
    // chance, and the fixed seed keeps the result repeatable.
    EXPECT_GE(sounds.size(), 3u);
    EXPECT_LE(sounds.size(), 25u);
    std::set<uint16_t> kinds;
    for (const Sound& s : sounds) {
        EXPECT_TRUE(kAmbient.count(s.id)) << s.id;
        EXPECT_EQ(s.x, 1000);
        EXPECT_EQ(s.y, 1000);
        kinds.insert(s.id);
    }
    EXPECT_GE(kinds.size(), 2u);
}

TEST_F(SentByWorldTest, ACreatureBeyondTheTableSilencesTheWholeCheck) {
    // Same seed and number of checks as the test above, which gets at least three ambient sounds
    // with no creature near. Here the one creature with body 3000 stops those as well.
    ScopedSeed seed(2024);
    Char(1001, 1001, true, 3000);
    EXPECT_TRUE(Checks(13330).empty());
}

TEST_F(SentByWorldTest, NoConnectionNoSounds) {
    ScopedSeed seed(1);
    cCharacter* offline = Char(1000, 1000, false);
    Char(1001, 1001, true, 225);
    // The connected player shares this tile and still gets nothing: the sounds are meant only for
    // the character being checked.
    for (int i = 0; i < 100; ++i) PlayAmbientSounds(offline);
    EXPECT_TRUE(ReadAll(peer_).empty());
}

TEST_F(SentByWorldTest, ActionGoesToEveryClientInRange) {
    size_t nearPeer = 0, farPeer = 0;
    const int32_t nearSlot = Connect(&nearPeer);
    const int32_t farSlot = Connect(&farPeer);
    // The creature is at x 1000, so this client is 18 tiles away and gets the action, while the
    // next, at 19, does not.
    Play(nearSlot, Char(1018, 1000, false));
    Play(farSlot, Char(1019, 1000, false));
    cCharacter* npc = Char(1000, 1001, true, 225);
    npc->PlayAction(0x0010);
    for (size_t peer : {peer_, nearPeer}) {
        std::vector<Action> actions;
        Decode(peer, nullptr, &actions);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].serial, static_cast<uint32_t>(npc->serial));
        EXPECT_EQ(actions[0].action, 0x0010);
    }
    EXPECT_TRUE(ReadAll(farPeer).empty());
}

}  // namespace
