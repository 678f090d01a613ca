// Graphic and particle effects, read back as 2D and 3D clients read them.
#include <gtest/gtest.h>

#include "core/random.h"
#include "net/packets_fixture.h"

namespace {

// The fields that 0x70 and 0xC7 packets have in common, in wire order. Both Read and the expected
// values fill it by position, so moving a field changes the meaning of every initialiser below.
// Heights are unsigned here, so z -3 shows as 0xFD.
struct Effect70 {
    uint8_t kind;
    uint32_t source, target;
    uint16_t graphic;
    uint16_t sx, sy;
    uint8_t sz;
    uint16_t tx, ty;
    uint8_t tz;
    uint8_t speed, duration, b24, b25, fixed, explode;
    bool operator==(const Effect70&) const = default;
};

// Decodes bytes 1 to 27; byte 0 is the id and is checked apart. The 0xC7 starts with the same
// layout, so this reads either packet, and what follows from byte 28 on is checked field by field
// in the tests.
Effect70 Read(const SentPacket& p) {
    return {p.U8(1),  p.U32(2),  p.U32(6),  p.U16(10), p.U16(12), p.U16(14), p.U8(16), p.U16(17), p.U16(19),
            p.U8(21), p.U8(22), p.U8(23), p.U8(24),  p.U8(25),  p.U8(26),  p.U8(27)};
}

// Gives a failed comparison a readable text, since the struct has no printer of its own. Serials
// and graphic are in hex, the rest in decimal.
std::string Show(const Effect70& e) {
    char text[200];
    snprintf(text, sizeof text, "kind %u src %x tgt %x gfx %x (%u,%u,%u)->(%u,%u,%u) sp %u du %u %u %u fix %u ex %u",
             e.kind, e.source, e.target, e.graphic, e.sx, e.sy, e.sz, e.tx, e.ty, e.tz, e.speed, e.duration, e.b24,
             e.b25, e.fixed, e.explode);
    return text;
}

class EffectsTest : public PacketsTest {
protected:
    // Each sent packet is a whole effect of the client's length.
    std::vector<SentPacket> Effects(int32_t slot) {
        // The tests count on this taking the packets away: a second call for the same slot shows
        // what was sent since the first. A test that leaves packets unread will meet them in its
        // next call.
        std::vector<SentPacket> sent = Sent(slot);
        for (const SentPacket& p : sent) {
            // The cast makes a wrong id print as a number; a uint8_t would go to the stream as a
            // character.
            EXPECT_TRUE(p.id == 0x70 || p.id == 0xC7) << std::hex << int(p.id);
            ExpectClientLength(p);
        }
        return sent;
    }

    // Byte pairs come out joined, high byte first: 0x13 and 0x8A are read back as 0x138A at offset
    // 36, 0x00 and 0x11 as 0x0011 at offset 38. The layer word holds four layers of one byte, with
    // 0xFF for an empty one.
    static cCharParticle CharRecord(uint32_t layerWord) {
        return {0x37, 0x6A, 9, 32, 0x13, 0x8A, layerWord, 0x00, 0x11};
    }
};

TEST_F(EffectsTest, StaticEffectPerLayerTo3DAndOnceTo2D) {
    cCharacter* me = nullptr;
    const int32_t twoD = Player(100, 100, 2, &me);
    const int32_t threeD = Player(101, 100, 3);
    // 100 tiles away, so its client must get nothing although it is of the 3D kind.
    const int32_t far3D = Player(200, 100, 3);
    me->pos.z = 5;
    // From the lowest byte up the layers are 0x05, 0xFF, 0xFF and 0x1A. Two are in use, so a 3D
    // client gets two packets, 0x05 before 0x1A.
    const cCharParticle record = CharRecord(0x1AFFFF05);
    StaticEffect(me, 0x376A, 9, 32, true, &record, false);

    std::vector<SentPacket> flat = Effects(twoD);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].id, 0x70);
    const uint32_t serial = static_cast<uint32_t>(me->serial);
    // The effect stays on the character: source and target point are both its position, with z 5,
    // and the target serial is 0. The layers of the record leave no trace in the 0x70.
    const Effect70 expected{3, serial, 0, 0x376A, 100, 100, 5, 100, 100, 5, 9, 32, 0, 0, 1, 0};
    EXPECT_EQ(Read(flat[0]), expected) << Show(Read(flat[0]));

    std::vector<SentPacket> deep = Effects(threeD);
    ASSERT_EQ(deep.size(), 2u) << Ids(deep);
    const uint8_t layers[2] = {0x05, 0x1A};
    for (size_t i = 0; i < 2; ++i) {
        const SentPacket& p = deep[i];
        EXPECT_EQ(p.id, 0xC7);
        // The head of each 0xC7 equals the whole 0x70, so one expected value serves both; the two
        // packets differ in the layer at offset 46.
        EXPECT_EQ(Read(p), expected) << Show(Read(p));
        EXPECT_EQ(p.U32(28), 0u) << "colour";
        EXPECT_EQ(p.U32(32), 0u) << "render mode";
        EXPECT_EQ(p.U16(36), 0x138A) << "particle effect";
        EXPECT_EQ(p.U16(38), 0x0011) << "explosion effect";
        EXPECT_EQ(p.U16(40), 0u) << "explosion sound";
        EXPECT_EQ(p.U32(42), serial);
        EXPECT_EQ(p.U8(46), layers[i]) << "lowest layer byte first";
        EXPECT_EQ(p.U8(47), 0);
        EXPECT_EQ(p.U8(48), 0);
    }
    EXPECT_TRUE(Effects(far3D).empty());

    // A word of four empty layers draws nothing in 3D.
    const cCharParticle none = CharRecord(0xFFFFFFFF);
    // The 2D client must still get its one packet, as the layer word decides the number of 0xC7
    // packets and nothing else.
    StaticEffect(me, 0x376A, 9, 32, true, &none, false);
    EXPECT_TRUE(Effects(threeD).empty());
    EXPECT_EQ(Effects(twoD).size(), 1u);
}

TEST_F(EffectsTest, DeliveryByClientKindAndFlags) {
    cCharacter* me = nullptr;
    const int32_t twoD = Player(100, 100, 2, &me);
    const int32_t threeD = Player(101, 100, 3);
    // Kind 4 is neither 2D nor 3D, which brings out the error path of the per-client branch.
    const int32_t odd = Player(102, 100, 4);
    // One layer in use, so a 3D client gets one packet per call and the counts in the table stay
    // at 0 or 1.
    const cCharParticle record = CharRecord(0xFFFFFF10);
    // With perClient set the kind of client picks the packet, and no2D then leaves the 2D client
    // out. Without it the record is not used and the 3D client gets the 0x70 too.
    struct Case {
        bool perClient, no2D;
        size_t to2D, to3D;
        uint8_t id3D;
    } cases[] = {
        {true, false, 1, 1, 0xC7},
        {true, true, 0, 1, 0xC7},
        {false, false, 1, 1, 0x70},
    };
    for (const Case& c : cases) {
        // The first two cases log the invalid kind and the third must not. Without clearing, their
        // lines would still be there and fail the third.
        lines_.clear();
        StaticEffect(me, 0x3709, 10, 30, c.perClient, &record, c.no2D);
        const std::vector<SentPacket> flat = Effects(twoD);
        const std::vector<SentPacket> deep = Effects(threeD);
        EXPECT_EQ(flat.size(), c.to2D) << c.perClient << c.no2D;
        // Must stop the test on a mismatch, because the next line reads deep[0].
        ASSERT_EQ(deep.size(), c.to3D) << c.perClient << c.no2D;
        EXPECT_EQ(deep[0].id, c.id3D);
        const std::vector<SentPacket> other = Effects(odd);
        if (c.perClient) {
            EXPECT_TRUE(other.empty()) << "an unknown client kind gets nothing";
            EXPECT_TRUE(Logged('E', "Invalid Client Dimension: 4"));
        } else {
            EXPECT_EQ(other.size(), 1u) << "without per-client treatment everyone gets the 0x70";
            EXPECT_FALSE(Logged('E', "Invalid Client Dimension"));
        }
    }
    // The world's effect hook sends the plain 0x70.
    worldHooks.staticEffect(me, 0x375A, 9, 30);
    EXPECT_EQ(Read(Effects(threeD).at(0)).graphic, 0x375A);
    EXPECT_EQ(Effects(twoD).size(), 1u);
    // A null character sends nothing, even with a valid record.
    StaticEffect(nullptr, 1, 1, 1, true, &record, false);
    EXPECT_TRUE(Effects(twoD).empty());
}

// An observer needs both ends in range. The one at x 108 is 8 and 7 tiles from them and gets the
// effect; the one at x 125 is 10 from `to` but 25 from `from` and gets nothing.
TEST_F(EffectsTest, MovingEffectToWhoeverSeesBoth) {
    cCharacter* from = nullptr;
    cCharacter* to = nullptr;
    const int32_t a = Player(100, 100, 2, &from);
    const int32_t b = Player(115, 100, 3, &to);
    const int32_t sees = Player(108, 100, 3);
    const int32_t seesOne = Player(125, 100, 2);  // 25 from `from`
    const cMovingParticle record{0x36, 0xD4, 5, 0, 0x0F, 0xA0, 0x13, 0x8C, 0x01, 0x60, 1, 1, 0x2B};
    MovingEffect(from, to, 0x36, 0xD4, 5, 0, 1, true, &record, false);
    // The graphic is the two bytes joined, 0x36 and 0xD4 to 0x36D4. The final 1 is the explode
    // argument of the call; fixed stays 0 in the 2D packet.
    const Effect70 flat{0, static_cast<uint32_t>(from->serial), static_cast<uint32_t>(to->serial), 0x36D4, 100, 100,
                        0, 115, 100, 0, 5, 0, 0, 0, 0, 1};
    std::vector<SentPacket> got = Effects(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 0x70);
    EXPECT_EQ(Read(got[0]), flat) << Show(Read(got[0]));
    for (int32_t slot : {b, sees}) {
        got = Effects(slot);
        ASSERT_EQ(got.size(), 1u) << slot;
        const SentPacket& p = got[0];
        EXPECT_EQ(p.id, 0xC7);
        Effect70 deep = flat;
        deep.fixed = 1;  // from the record
        EXPECT_EQ(Read(p), deep) << Show(Read(p));
        // The next three values are pairs from the record: 0x0F and 0xA0, 0x13 and 0x8C, 0x01 and
        // 0x60.
        EXPECT_EQ(p.U16(36), 0x0FA0);
        EXPECT_EQ(p.U16(38), 0x138C);
        EXPECT_EQ(p.U16(40), 0x0160);
        EXPECT_EQ(p.U32(42), 0u);
        // A moving effect has no layer, so the byte that carries one in a static effect is 0xFF
        // here. The byte after it is the last value of the record.
        EXPECT_EQ(p.U8(46), 0xFF);
        EXPECT_EQ(p.U8(47), 0x2B);
    }
    EXPECT_TRUE(Effects(seesOne).empty());
    // Without per-client treatment 3D clients get the 0x70 as well.
    MovingEffect(from, to, 0x36, 0xD4, 5, 0, 1);
    // The earlier packet of this slot was read in the loop above, so the first one here belongs to
    // the second call.
    EXPECT_EQ(Effects(b).at(0).id, 0x70);
    EXPECT_TRUE(Effects(seesOne).empty());
}

TEST_F(EffectsTest, ItemEffectAndItsParticles) {
    const int32_t twoD = Player(100, 100, 2);
    const int32_t threeD = Player(101, 100, 3);
    // 30 tiles from the item, against 10 and 9 for the other two.
    const int32_t far = Player(140, 100, 3);
    cWorldItem* item = Ground(110, 102);
    item->pos.z = 7;
    const uint32_t serial = static_cast<uint32_t>(item->serial);
    // The last value of the record, when not 0, takes the item's serial out of the source field of
    // the 0xC7. The 0x70 is the same either way.
    for (int32_t suppress : {0, 1}) {
        const cItemParticle record{0x37, 0x28, 10, 15, 0x13, 0xAF, suppress};
        ItemEffect(item, 0x37, 0x28, 10, 15, 1, true, &record, false);
        std::vector<SentPacket> got = Effects(twoD);
        ASSERT_EQ(got.size(), 1u);
        // The 2D packet names the item as source and target and passes on the explode argument.
        const Effect70 flat{2, serial, serial, 0x3728, 110, 102, 7, 110, 102, 7, 10, 15, 0, 0, 1, 1};
        EXPECT_EQ(Read(got[0]), flat) << Show(Read(got[0]));
        got = Effects(threeD);
        ASSERT_EQ(got.size(), 1u);
        const SentPacket& p = got[0];
        // The 3D packet differs from the flat one in three places: the source follows the record,
        // the target is 0 and explode is 0 although the call passed 1.
        const Effect70 deep{2, suppress ? 0u : serial, 0, 0x3728, 110, 102, 7, 110, 102, 7, 10, 15, 0, 0, 1, 0};
        EXPECT_EQ(Read(p), deep) << Show(Read(p));
        EXPECT_EQ(p.U16(36), 0x13AF);
        EXPECT_EQ(p.U16(38), 0x0001);
        EXPECT_EQ(p.U16(40), 0u);
        // The serial stays at this offset even when the source field has been emptied.
        EXPECT_EQ(p.U32(42), serial);
        EXPECT_EQ(p.U8(46), 0xFF);
        EXPECT_TRUE(Effects(far).empty());
    }
}

TEST_F(EffectsTest, BoltAsksTheMagicCodeFor3D) {
    cCharacter* me = nullptr;
    const int32_t twoD = Player(100, 100, 2, &me);
    const int32_t threeD = Player(101, 100, 3);
    BoltEffect(me, true, false);
    std::vector<SentPacket> got = Effects(twoD);
    ASSERT_EQ(got.size(), 1u);
    // A bolt has no graphic, speed or duration; it is told by kind 1, the serial and the position
    // given twice.
    const Effect70 flat{1, static_cast<uint32_t>(me->serial), 0, 0, 100, 100, 0, 100, 100, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(Read(got[0]), flat) << Show(Read(got[0]));
    EXPECT_TRUE(Effects(threeD).empty()) << "no magic code, no 3D bolt";

    // Static so that the lambda below can count without a capture. It is set to 0 apart from its
    // initialiser because a static keeps its value if the test is run again in the same process.
    static int asked = 0;
    asked = 0;
    // Plays the magic code: it leaves its packet in the shared particleEffects buffer, and the
    // bolt sends what it finds there. The mark at byte 36 shows that the packet came from that
    // buffer.
    packetNeighbours.spellEffect = [](int32_t spell, cCharacter*) {
        ++asked;
        EXPECT_EQ(spell, 30);
        particleEffects.buffer[0] = 0xC7;
        particleEffects.buffer[36] = 0x42;
    };
    // The last argument leaves out 2D clients, so the player standing on the spot gets nothing.
    BoltEffect(me, true, true);
    EXPECT_TRUE(Effects(twoD).empty());
    got = Effects(threeD);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].U8(36), 0x42);
    EXPECT_EQ(asked, 1);
    // The plain bolt goes to everyone in range.
    BoltEffect(me);
    EXPECT_EQ(Effects(threeD).at(0).id, 0x70);
}

TEST_F(EffectsTest, PointEffectsDifferInTargetAndExplode) {
    const int32_t near = Player(100, 100, 2);
    // 27 tiles from the point of the effects, so out of range of both.
    const int32_t far = Player(100, 130, 2);
    // Both calls are made before reading, so the packets come back in call order: the location
    // effect first, then the graphic effect.
    LocationEffect(105, 103, -3, 0x36, 0xB0, 4, 12, 1);
    SendGraphicEffect(105, 103, -3, 0x36, 0xB0, 4, 12);
    std::vector<SentPacket> got = Effects(near);
    ASSERT_EQ(got.size(), 2u);
    // The height -3 travels as the byte 256 - 3 = 253, or 0xFD. This effect repeats its point as
    // the target and carries the explode argument.
    const Effect70 location{2, 0, 0, 0x36B0, 105, 103, 0xFD, 105, 103, 0xFD, 4, 12, 0, 0, 1, 1};
    // Same input, but the target point stays (0,0,0) and explode is 0.
    const Effect70 graphic{2, 0, 0, 0x36B0, 105, 103, 0xFD, 0, 0, 0, 4, 12, 0, 0, 1, 0};
    EXPECT_EQ(Read(got[0]), location) << Show(Read(got[0]));
    EXPECT_EQ(Read(got[1]), graphic) << Show(Read(got[1]));
    EXPECT_TRUE(Effects(far).empty());
}

TEST_F(EffectsTest, ProjectilesAndMovesToPointsAndItems) {
    cCharacter* from = nullptr;
    cCharacter* to = nullptr;
    const int32_t a = Player(100, 100, 2, &from);
    const int32_t b = Player(110, 100, 2, &to);
    const int32_t onlyTo = Player(125, 100, 3);  // sees `to` but not `from`
    const uint32_t fs = static_cast<uint32_t>(from->serial);
    const uint32_t ts = static_cast<uint32_t>(to->serial);

    // 0x11 and 0x22 must land unchanged in bytes 24 and 25, which the other effects in these tests
    // leave at 0.
    ProjectileEffect(from, to, 0x0F, 0x42, 7, 8, 0x11, 0x22, 1, 1, 0);
    const Effect70 projectile{0, fs, ts, 0x0F42, 100, 100, 0, 110, 100, 0, 7, 8, 0x11, 0x22, 1, 1};
    for (int32_t slot : {a, b}) EXPECT_EQ(Read(Effects(slot).at(0)), projectile);
    EXPECT_TRUE(Effects(onlyTo).empty());

    // Range is counted from the character that sends it: `onlyTo` stands 5 tiles from the end
    // point but 25 from `from`, and is left out.
    MovingEffectToPoint(from, 120, 95, 9, 0x36, 0xE4, 3, 4, 1);
    const Effect70 toPoint{0, fs, 0, 0x36E4, 100, 100, 0, 120, 95, 9, 3, 4, 0, 0, 0, 1};
    for (int32_t slot : {a, b}) EXPECT_EQ(Read(Effects(slot).at(0)), toPoint);
    EXPECT_TRUE(Effects(onlyTo).empty());

    cWorldItem* target = Ground(130, 100);
    // Here being near one end is enough. The item is 30 tiles from `a`, which is close to `from`;
    // `onlyTo` is 25 from `from` but 5 from the item, and both get the packet.
    MovingEffectToItem(from, target, 0x1B, 0xFE, 2, 3, 0);
    const Effect70 toItem{0, fs, static_cast<uint32_t>(target->serial), 0x1BFE, 100, 100, 0, 130, 100, 0, 2, 3, 0, 0,
                          0, 0};
    EXPECT_EQ(Read(Effects(a).at(0)), toItem);
    EXPECT_EQ(Effects(b).size(), 1u);
    EXPECT_EQ(Effects(onlyTo).size(), 1u) << "the item is in its sight";
}

TEST_F(EffectsTest, RandomLightningStaysOnTheMap) {
    cCharacter* me = nullptr;
    // Near a corner of the map, so that offsets of up to 35 cross the left edge, 2 - 35 = -33, and
    // the bottom one, 4090 + 35 = 4125. They must come out as 0 and 4096.
    const int32_t slot = Player(2, 4090, 2, &me);
    me->pos.z = 20;
    // A fixed seed makes the 400 draws the same in every run, so the three flags cannot fail by
    // chance.
    ScopedSeed seed(77);
    bool wentLeft = false, wentRight = false, wentDown = false;
    for (int i = 0; i < 400; ++i) {
        RandomLightningEffect(me, 0x00, 0x1A);
        const std::vector<SentPacket> got = Effects(slot);
        ASSERT_EQ(got.size(), 1u);
        const Effect70 e = Read(got[0]);
        EXPECT_EQ(e.kind, 0);
        EXPECT_EQ(e.source, static_cast<uint32_t>(me->serial));
        EXPECT_EQ(e.target, 0u);
        EXPECT_EQ(e.graphic, 0x001A);
        // The character stands at z 20, so this shows that its height is not used.
        EXPECT_EQ(e.sz, 0) << "lightning starts at z 0";
        EXPECT_EQ(e.tz, 127);
        EXPECT_EQ(e.fixed, 1);
        // Read as signed: a negative x would show as a huge number.
        EXPECT_LE(e.tx, 2 + 35);
        EXPECT_GE(e.ty, 4090 - 35);
        EXPECT_LE(e.ty, 4096);
        // Offsets of -2 and below all end at x 0.
        if (e.tx == 0) wentLeft = true;
        if (e.tx > 2) wentRight = true;
        if (e.ty == 4096) wentDown = true;
    }
    EXPECT_TRUE(wentLeft && wentRight && wentDown) << "both signs are drawn and clamped";
    // The same seed draws the same bolt.
    ScopedSeed again(5);
    RandomLightningEffect(me, 0, 1);
    const Effect70 first = Read(Effects(slot).at(0));
    // Sets the generator back to the same start; the draws for the first bolt would otherwise have
    // moved it on.
    ScopedSeed replay(5);
    RandomLightningEffect(me, 0, 1);
    EXPECT_EQ(Read(Effects(slot).at(0)), first);
}

}  // namespace
