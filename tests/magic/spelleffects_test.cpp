/*
 * Casts spell effects and compares what two clients receive: the 2D one gets packet 0x70, the 3D
 * one the particle packet 0xC7. Each test calls a cMagic effect function or BoltEffect, then takes
 * the packets of both clients and reads graphics, particle numbers and layers at fixed offsets.
 * Taking packets empties a client's queue, so each check covers only what was sent since the last
 * one, and a queue left unread carries over into the next check of that client.
 */
#include <algorithm>
#include <vector>

#include "interact/interact_fixture.h"
#include "magic/magic.h"
#include "net/effects.h"
#include "net/neighbours.h"
#include "support/support.h"
#include "world/pointer.h"

namespace {

// A caster watched by a 2D and a 3D client at the same spot.
class SpellEffectsTest : public InteractTest {
protected:
    // The third argument of Playing is the kind of client. Draining at the end removes what the
    // two logins sent.
    void SetUp() override {
        InteractTest::SetUp();
        twoD_ = Playing(100, 100, 2, &caster_);
        threeD_ = Playing(100, 101, 3, &other_);
        Drain();
    }
    // packetNeighbours is global, so it is reset to its default before the base class clears up;
    // otherwise a test's changes would reach the next one.
    void TearDown() override {
        packetNeighbours = cPacketNeighbours{};
        InteractTest::TearDown();
    }
    void Drain() {
        Sent(twoD_);
        Sent(threeD_);
    }
    // Keeps only the two effect packets, so sounds and other traffic do not disturb the counts.
    std::vector<SentPacket> Effects(int32_t slot) {
        std::vector<SentPacket> out;
        for (const auto& p : Sent(slot))
            if (p.id == 0x70 || p.id == 0xC7) out.push_back(p);
        return out;
    }
    // Byte 46 exists only in the 0xC7 packet, so this must not be given packets of the 2D client.
    static std::vector<int> Layers(const std::vector<SentPacket>& sent) {
        std::vector<int> out;
        for (const auto& p : sent) out.push_back(p.U8(46));
        return out;
    }

    int32_t twoD_ = -1, threeD_ = -1;
    cCharacter* caster_ = nullptr;
    cCharacter* other_ = nullptr;
};

TEST_F(SpellEffectsTest, StaticRowsGoToBothClientKinds) {
    // The list of layers also sets the number of 3D packets, as one is sent for each layer.
    struct Case {
        int32_t spell;
        uint16_t graphic2D;
        uint16_t particle;
        std::vector<int> layers;
    } cases[] = {
        {7, 0x373A, 5008, {3}},   // Reactive Armor
        {99, 0x3735, 4043, {1}},  // the fizzle
        {51, 0x3709, 5052, {5}},  // Flamestrike
    };
    for (const auto& c : cases) {
        cMagic::SpellEffect(caster_, c.spell);
        const auto flat = Effects(twoD_);
        ASSERT_EQ(flat.size(), 1u) << c.spell;
        EXPECT_EQ(flat[0].id, 0x70);
        EXPECT_EQ(flat[0].U16(10), c.graphic2D) << c.spell;
        const auto deep = Effects(threeD_);
        ASSERT_EQ(deep.size(), c.layers.size()) << c.spell;
        EXPECT_EQ(deep[0].id, 0xC7);
        EXPECT_EQ(deep[0].U16(36), c.particle) << c.spell;
        EXPECT_EQ(deep[0].U32(42), static_cast<uint32_t>(caster_->serial));
        EXPECT_EQ(Layers(deep), c.layers) << c.spell;
    }
}

TEST_F(SpellEffectsTest, SpellsWithoutARowShowNothing) {
    // 2 and 13 are real spells without a row, while 0 and 70 lie outside the magery numbers. All
    // of them must stay silent in each of the three effect functions.
    for (int32_t spell : {2, 13, 0, 70}) {
        cMagic::SpellEffect(caster_, spell);
        cMagic::SpellAfterEffect(spell, caster_);
        cMagic::SpellMovingEffect(caster_, other_, spell);
        EXPECT_TRUE(Effects(twoD_).empty()) << spell;
        EXPECT_TRUE(Effects(threeD_).empty()) << spell;
    }
    // A missing source or target also sends nothing, even though both spells have a row.
    cMagic::SpellEffect(nullptr, 7);
    cMagic::SpellMovingEffect(caster_, nullptr, 18);
    EXPECT_TRUE(Effects(threeD_).empty());
}

TEST_F(SpellEffectsTest, CastStartIsForThreeDClientsOnly) {
    cMagic::CastEffect(33, caster_);  // Blade Spirits: four layers
    EXPECT_TRUE(Effects(twoD_).empty());
    // One packet per layer, in the order of the row, and a layer may occur twice.
    auto deep = Effects(threeD_);
    EXPECT_EQ(Layers(deep), (std::vector<int>{2, 1, 1, 2}));
    for (const auto& p : deep) EXPECT_EQ(p.U16(36), 9040);
    cMagic::CastEffect(18, caster_);
    deep = Effects(threeD_);
    EXPECT_EQ(Layers(deep), (std::vector<int>{2, 1}));
    EXPECT_EQ(deep.at(0).U16(36), 9041);
    // 65 is one past the last magery spell and shows nothing.
    cMagic::CastEffect(65, caster_);
    EXPECT_TRUE(Effects(threeD_).empty());
}

TEST_F(SpellEffectsTest, AfterEffects) {
    cMagic::SpellAfterEffect(6, caster_);  // Night Sight: layers 3 and 0
    EXPECT_TRUE(Effects(twoD_).empty());
    auto deep = Effects(threeD_);
    EXPECT_EQ(Layers(deep), (std::vector<int>{3, 0}));
    EXPECT_EQ(deep.at(0).U16(36), 5007);
    cMagic::SpellAfterEffect(38, caster_);  // Paralyze: explode 9999
    deep = Effects(threeD_);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].U16(38), 9999);
}

TEST_F(SpellEffectsTest, FireballMovesFromCasterToTarget) {
    // The two clients get different graphics for the same spell, 0x36D5 flat and 0x36D4 in 3D, and
    // only the 3D packet carries the particle numbers.
    cMagic::SpellMovingEffect(caster_, other_, 18);
    const auto flat = Effects(twoD_);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].U16(10), 0x36D5);
    EXPECT_EQ(flat[0].U8(22), 7);   // speed
    EXPECT_EQ(flat[0].U8(27), 1);   // explode
    EXPECT_EQ(flat[0].U32(6), static_cast<uint32_t>(other_->serial));
    const auto deep = Effects(threeD_);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].id, 0xC7);
    EXPECT_EQ(deep[0].U16(10), 0x36D4);
    EXPECT_EQ(deep[0].U16(36), 3019);
    EXPECT_EQ(deep[0].U16(38), 4019);
    EXPECT_EQ(deep[0].U16(40), 0x0160);
    EXPECT_EQ(deep[0].U8(27), 1);
}

TEST_F(SpellEffectsTest, MeteorSwarmDrawsItsEffectNumber) {
    std::vector<int> seen;
    // A fixed seed makes the 30 draws the same on every run, so the check for variety below cannot
    // fail by chance.
    ScopedSeed seed(3);
    for (int i = 0; i < 30; ++i) {
        cMagic::SpellEffect(caster_, 55);
        seen.push_back(Effects(threeD_).at(0).U16(36));
    }
    for (int n : seen) EXPECT_TRUE(n == 5056 || n == 6056 || n == 144) << n;
    // If all draws were equal, the count of the first value would be 30; anything less proves that
    // at least two numbers came up.
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen[0]), static_cast<long>(seen.size()));
}

TEST_F(SpellEffectsTest, EffectAtLocationLeavesNoItem) {
    cMagic::EffectAtLocation(caster_, 19, 101, 101, 0);  // Magic Lock
    const auto deep = Effects(threeD_);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].U16(36), 5020);
    EXPECT_EQ(deep[0].U16(12), 101);
    // The effect hangs on a temporary item whose serial is in the packet. By the time the call
    // returns the item is deleted, so the serial is valid but finds nothing.
    const int32_t anchor = static_cast<int32_t>(deep[0].U32(42));
    EXPECT_GT(anchor, 0);
    EXPECT_EQ(FindItemBySerial(anchor), nullptr) << "the anchor is gone again";
    EXPECT_TRUE(Effects(twoD_).empty());
    // Reactive Armor has a row for characters but none for items, so at a location it stays
    // silent.
    cMagic::EffectAtLocation(caster_, 7, 101, 101, 0);  // no item row
    EXPECT_TRUE(Effects(threeD_).empty());
}

TEST_F(SpellEffectsTest, ThreeDLightningCarriesTheLightningRow) {
    InstallMagicEntries();
    // Each client gets a single packet. The 3D one names the character as its anchor and puts
    // effect 5031 on layer 3.
    BoltEffect(caster_, true);
    const auto flat = Effects(twoD_);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].id, 0x70);
    const auto deep = Effects(threeD_);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].id, 0xC7);
    EXPECT_EQ(deep[0].U16(36), 5031);
    EXPECT_EQ(deep[0].U8(46), 3);
    EXPECT_EQ(deep[0].U32(42), static_cast<uint32_t>(caster_->serial));
}

TEST_F(SpellEffectsTest, SpellSounds) {
    struct Case {
        // A sound of -1 means that none may be sent. 99 has a visual row, the fizzle, but no sound
        // here.
        int32_t spell;
        int sound;
    } cases[] = {{18, 0x015E}, {30, 0x0029}, {66, 0x0207}, {21, -1}, {99, -1}};
    for (const auto& c : cases) {
        cMagic::PlaySpellSound(caster_, c.spell);
        const auto sounds = OfId(Sent(twoD_), 0x54);
        if (c.sound < 0) {
            EXPECT_TRUE(sounds.empty()) << c.spell;
        } else {
            ASSERT_EQ(sounds.size(), 1u) << c.spell;
            EXPECT_EQ(sounds[0].U16(2), c.sound);
        }
    }
}

}  // namespace
