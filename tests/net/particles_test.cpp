// The class-based spells' particle effects: the three forms of message 0xC7
// read back as a client reads them, the cast start by client kind, and the
// order of the steps of a spell taking effect.
#include <vector>

#include "interact/interact_fixture.h"
#include "net/particles.h"
#include "support/support.h"

namespace {

// Puts a 2D client at (100, 100) and a 3D client at (103, 102), near enough to see each other's
// effects. The third argument of Playing sets the client kind, and the heights differ so that
// source and target positions can be told apart in a message.
class ParticlesTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        twoD_ = Playing(100, 100, 2, &caster_);
        threeD_ = Playing(103, 102, 3, &target_);
        caster_->pos.z = 5;
        // A negative height shows that the height byte is signed: -3 travels as 0xFD.
        target_->pos.z = -3;
        // Entering the world sends packets of its own; they are read away so that a test counts
        // what its own calls caused.
        Drain();
    }
    void Drain() {
        Sent(twoD_);
        Sent(threeD_);
    }
    // Reading empties the slot's record, so a second call returns just what was sent since, and
    // packets with other ids are lost with the first.
    std::vector<SentPacket> Particles(int32_t slot) { return OfId(Sent(slot), 0xC7); }

    int32_t twoD_ = -1, threeD_ = -1;
    cCharacter* caster_ = nullptr;
    cCharacter* target_ = nullptr;
};

// Byte 1 tells the forms apart: 3 on a character, 0 moving, 2 on an item. The same 49-byte layout
// is checked field by field in each, with source and target serials at 2 and 6, positions from 12
// and 17, and the effect number at 36.
TEST_F(ParticlesTest, TheThreeFormsReadBack) {
    cWorldItem* item = Ground(104, 99, 0x0EED, 7);

    // On a character, from an after-effect row with a colour and render mode.
    particleEffects.SpellEffect(105, nullptr, target_, nullptr, twoD_);
    auto sent = Particles(threeD_);
    ASSERT_EQ(sent.size(), 2u);  // 105, then 1050
    const SentPacket& on = sent[0];
    ASSERT_EQ(on.Size(), 49u);
    EXPECT_EQ(on.U8(1), 3);
    EXPECT_EQ(on.U32(2), static_cast<uint32_t>(target_->serial));
    // Nothing travels in this form, so there is no target serial and both positions are the
    // character's own.
    EXPECT_EQ(on.U32(6), 0u);
    EXPECT_EQ(on.U16(10), 0x3728);
    EXPECT_EQ(on.U16(12), 103);
    EXPECT_EQ(on.U16(14), 102);
    EXPECT_EQ(static_cast<int8_t>(on.U8(16)), -3);
    EXPECT_EQ(on.U16(17), 103);
    EXPECT_EQ(on.U16(19), 102);
    EXPECT_EQ(static_cast<int8_t>(on.U8(21)), -3);
    EXPECT_EQ(on.U8(22), 1);
    EXPECT_EQ(on.U8(23), 13);
    EXPECT_EQ(on.U16(24), 0);
    EXPECT_EQ(on.U8(26), 1);
    EXPECT_EQ(on.U8(27), 0);
    EXPECT_EQ(on.U32(28), 0x047Eu);
    EXPECT_EQ(on.U32(32), 7u);
    EXPECT_EQ(on.U16(36), 9912);
    EXPECT_EQ(on.U16(38), 1);
    EXPECT_EQ(on.U16(40), 0);
    EXPECT_EQ(on.U32(42), static_cast<uint32_t>(target_->serial));
    EXPECT_EQ(on.U8(46), 0);
    EXPECT_EQ(on.U8(47), 0);
    EXPECT_EQ(on.U8(48), 0);
    // The second row's key is the spell number times ten, 105 giving 1050.
    EXPECT_EQ(sent[1].U16(36), 9502);
    EXPECT_EQ(sent[1].U32(28), 0x0043u);

    // Moving, with its own fixed-direction, explode and trailing bytes.
    particleEffects.SpellEffect(55, caster_, target_, nullptr, twoD_);
    sent = Particles(threeD_);
    ASSERT_EQ(sent.size(), 2u);  // its after-effect on the target, then the moving one
    EXPECT_EQ(sent[0].U16(36), 5056);
    const SentPacket& mv = sent[1];
    EXPECT_EQ(mv.U8(1), 0);
    EXPECT_EQ(mv.U32(2), static_cast<uint32_t>(caster_->serial));
    EXPECT_EQ(mv.U32(6), static_cast<uint32_t>(target_->serial));
    EXPECT_EQ(mv.U16(10), 0x36D4);
    EXPECT_EQ(mv.U16(12), 100);
    EXPECT_EQ(mv.U16(14), 100);
    EXPECT_EQ(mv.U8(16), 5);
    EXPECT_EQ(mv.U16(17), 103);
    EXPECT_EQ(mv.U16(19), 102);
    EXPECT_EQ(mv.U8(22), 10);
    EXPECT_EQ(mv.U8(23), 7);
    EXPECT_EQ(mv.U8(26), 0);
    EXPECT_EQ(mv.U8(27), 1);
    EXPECT_EQ(mv.U16(36), 9501);
    EXPECT_EQ(mv.U16(38), 1);
    // The two standing forms repeat the source serial here; the moving form leaves it zero.
    EXPECT_EQ(mv.U32(42), 0u);
    EXPECT_EQ(mv.U8(46), 0xFF);
    EXPECT_EQ(mv.U8(47), 1);

    // On an item.
    particleEffects.SpellEffect(24, caster_, nullptr, item, twoD_);
    sent = Particles(threeD_);
    ASSERT_EQ(sent.size(), 1u);
    const SentPacket& it = sent[0];
    EXPECT_EQ(it.U8(1), 2);
    EXPECT_EQ(it.U32(2), static_cast<uint32_t>(item->serial));
    EXPECT_EQ(it.U32(6), 0u);
    EXPECT_EQ(it.U16(10), 0x376A);
    EXPECT_EQ(it.U16(12), 104);
    EXPECT_EQ(it.U16(14), 99);
    // The item's own height, 7 from the Ground call above, fills both height bytes.
    EXPECT_EQ(it.U8(16), 7);
    EXPECT_EQ(it.U16(17), 104);
    EXPECT_EQ(it.U16(19), 99);
    EXPECT_EQ(it.U8(21), 7);
    EXPECT_EQ(it.U8(22), 9);
    EXPECT_EQ(it.U8(23), 32);
    EXPECT_EQ(it.U8(26), 1);
    EXPECT_EQ(it.U32(28), 0u);
    EXPECT_EQ(it.U16(36), 5025);
    EXPECT_EQ(it.U16(38), 1);
    EXPECT_EQ(it.U32(42), static_cast<uint32_t>(item->serial));
    EXPECT_EQ(it.U8(46), 0xFF);
}

// The client kind of the casting slot decides, not that of the onlookers: the first call sends
// nothing even to the 3D client nearby, while a cast from the 3D slot reaches both.
TEST_F(ParticlesTest, CastStartGoesOutOnlyFromA3DClient) {
    particleEffects.CastStartEffect(33, caster_, twoD_);
    EXPECT_TRUE(Particles(twoD_).empty());
    EXPECT_TRUE(Particles(threeD_).empty());

    struct Case {
        int32_t spell;
        uint16_t effect;
        // Layer bytes in the order the messages go out; spell 33 has them the other way round from
        // the rest.
        std::vector<int> layers;
    } cases[] = {{33, 9040, {2, 1}}, {1, 9031, {1, 2}}, {210, 9002, {1, 2}}, {64, 9070, {1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        // Spell 33 left explode 1 in the buffer before; the form always says 1.
        particleEffects.buffer[38] = 0x55;
        // The buffer outlives a call. If the 0x55 planted at byte 38 were left in place, U16(38)
        // below could not read 1.
        particleEffects.CastStartEffect(c.spell, target_, threeD_);
        // Everyone near the caster sees it, the 2D client as well.
        for (int32_t slot : {threeD_, twoD_}) {
            const auto sent = Particles(slot);
            ASSERT_EQ(sent.size(), c.layers.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i].U8(1), 3);
                EXPECT_EQ(sent[i].U32(2), static_cast<uint32_t>(target_->serial));
                EXPECT_EQ(sent[i].U16(10), 0);
                EXPECT_EQ(sent[i].U8(22), 10);
                EXPECT_EQ(sent[i].U8(23), 5);
                EXPECT_EQ(sent[i].U32(28), 0u);
                EXPECT_EQ(sent[i].U32(32), 0u);
                EXPECT_EQ(sent[i].U16(36), c.effect);
                EXPECT_EQ(sent[i].U16(38), 1);
                EXPECT_EQ(sent[i].U8(46), c.layers[i]);
            }
            // The two differ in the layer byte alone.
            Bytes a = sent[0].bytes, b = sent[1].bytes;
            // With byte 46 levelled in both copies, comparing the whole packets catches a
            // difference in any other field, including those not checked above.
            a[46] = b[46] = 0;
            EXPECT_EQ(a, b);
        }
    }
}

TEST_F(ParticlesTest, CastStartOfASpellWithoutARow) {
    LogCapture logs;
    // The 3D slot is passed so that the client kind does not end the call first; the missing row
    // is then what stops it. Spell 80 lies in the gap between 64 and 101.
    particleEffects.CastStartEffect(80, caster_, threeD_);
    EXPECT_TRUE(Particles(threeD_).empty());
    EXPECT_TRUE(logs.Contains('E', "No Preparticle-table entry in Spell#80"));
}

// Each case lists the messages in the order they must arrive, so a swapped step fails even when
// the same effects are sent.
TEST_F(ParticlesTest, StepsOfASpellTakingEffect) {
    struct Shown {
        int kind;
        uint32_t on;  // source serial
        uint16_t effect;
    };
    const uint32_t me = static_cast<uint32_t>(caster_->serial);
    const uint32_t him = static_cast<uint32_t>(target_->serial);
    struct Case {
        int32_t spell;
        // False passes a null caster. A moving effect then has no source, which is why spell 18
        // shows one message with a caster and none without.
        bool withCaster;
        std::vector<Shown> shown;
    } cases[] = {
        // Target row, the caster's row, then the second after-effect.
        {102, true, {{3, him, 9919}, {3, me, 9919}, {3, him, 9502}}},
        // 2222 on the caster; no row 2010.
        {201, true, {{3, him, 5012}, {3, me, 9934}}},
        {208, true, {{3, him, 9965}, {3, me, 5005}, {3, him, 9502}}},
        {18, true, {{0, me, 3019}}},
        {18, false, {}},
        {2, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        particleEffects.SpellEffect(c.spell, c.withCaster ? caster_ : nullptr, target_, nullptr, twoD_);
        // Read at the 2D client: unlike the cast start, these effects go out from a 2D slot too.
        const auto sent = Particles(twoD_);
        ASSERT_EQ(sent.size(), c.shown.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].U8(1), c.shown[i].kind) << i;
            EXPECT_EQ(sent[i].U32(2), c.shown[i].on) << i;
            EXPECT_EQ(sent[i].U16(36), c.shown[i].effect) << i;
        }
        // The 2D slot was emptied by the read above; this also clears the copies the 3D client
        // received.
        Drain();
    }
    // Spell 18's explosion.
    particleEffects.SpellEffect(18, caster_, target_, nullptr, twoD_);
    const auto bolt = Particles(twoD_);
    ASSERT_EQ(bolt.size(), 1u);
    EXPECT_EQ(bolt[0].U8(27), 1);
    EXPECT_EQ(bolt[0].U16(40), 0x0160);
}

TEST_F(ParticlesTest, ASelfTargetHasBothPositionsTheCasters) {
    particleEffects.SpellEffect(7, caster_, caster_, nullptr, twoD_);
    const auto sent = Particles(twoD_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U8(1), 3);
    EXPECT_EQ(sent[0].U32(2), static_cast<uint32_t>(caster_->serial));
    EXPECT_EQ(sent[0].U16(12), caster_->pos.x);
    EXPECT_EQ(sent[0].U16(14), caster_->pos.y);
    EXPECT_EQ(sent[0].U16(17), caster_->pos.x);
    EXPECT_EQ(sent[0].U16(19), caster_->pos.y);
    // The height bytes are compared with each other, so this holds whatever height the caster
    // stands at.
    EXPECT_EQ(sent[0].U8(16), sent[0].U8(21));
}

TEST_F(ParticlesTest, NoValidCharacterOnTheConnectionSendsNothing) {
    LogCapture logs;
    // Both characters passed in are valid; it is the character bound to the slot that is looked up
    // and found missing. The second call goes further and passes no slot at all.
    currchar[static_cast<uint32_t>(twoD_)] = -1;
    particleEffects.SpellEffect(7, caster_, caster_, nullptr, twoD_);
    particleEffects.SpellEffect(7, caster_, caster_, nullptr, -1);
    EXPECT_TRUE(Particles(twoD_).empty());
    EXPECT_TRUE(Particles(threeD_).empty());
    EXPECT_TRUE(logs.Contains('C', "invalid char index <-1>"));
}

// The cast start total follows from the families: 1 to 64 gives 64, 101 to 116 gives 16 and 201 to
// 210 gives 10, together 90. With the loop below finding all 90 in that range, no row can lie
// outside it.
TEST_F(ParticlesTest, TableSizes) {
    EXPECT_EQ(particleEffects.CastStartRows().size(), 90u);
    EXPECT_EQ(particleEffects.AfterEffectRows().size(), 74u);
    EXPECT_EQ(particleEffects.MovingRows().size(), 4u);
    EXPECT_EQ(particleEffects.ItemRows().size(), 15u);
    // Every spell of the three families has a cast start.
    for (int32_t n = 1; n <= 210; ++n) {
        const bool family = n <= 64 || (n >= 101 && n <= 116) || n >= 201;
        EXPECT_EQ(particleEffects.CastStartRows().count(n), family ? 1u : 0u) << n;
    }
    // Keys of second after-effects, for spells 114 and 102. A missing row makes at() throw, which
    // fails the test as well.
    EXPECT_EQ(particleEffects.AfterEffectRows().at(1140).explodeEffect, 0);
    EXPECT_EQ(particleEffects.AfterEffectRows().at(1020).explodeEffect, 1);
}

}  // namespace
