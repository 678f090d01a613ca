// The item and container packets, read back as the client reads them.
#include <gtest/gtest.h>

#include "net/game_fixture.h"
#include "net/itempackets.h"

namespace {

// A world item as the client reads 0x1A: the top bits of serial, x and y
// say which fields follow.
struct WorldItem {
    // Holds the values with the flag bits already stripped; a field whose flag is clear keeps its
    // zero default.
    uint32_t serial = 0;
    uint16_t graphic = 0, amount = 0, x = 0, y = 0, colour = 0;
    bool hasAmount = false, hasDir = false, hasColour = false, hasFlags = false;
    uint8_t dir = 0, flags = 0;
    int8_t z = 0;
};

// Walks the packet with a cursor, because each optional field shifts those after it. With amount,
// colour and flags but no direction the size is 3 + 4 + 2 + 2 + 2 + 2 + 1 + 2 + 1 = 19 bytes; a
// direction makes it 20.
WorldItem ReadWorldItem(const SentPacket& p) {
    WorldItem w;
    EXPECT_EQ(p.id, 0x1A);
    size_t at = 3;
    const uint32_t serial = p.U32(at);
    at += 4;
    w.serial = serial & 0x7FFFFFFF;
    w.hasAmount = (serial & 0x80000000u) != 0;
    w.graphic = p.U16(at);
    at += 2;
    if (w.hasAmount) {
        w.amount = p.U16(at);
        at += 2;
    }
    const uint16_t x = p.U16(at);
    at += 2;
    const uint16_t y = p.U16(at);
    at += 2;
    // x gives up one bit to a flag and y gives up two, so the masks differ: 15 bits of x remain,
    // but 14 of y.
    w.x = x & 0x7FFF;
    w.hasDir = (x & 0x8000) != 0;
    w.y = y & 0x3FFF;
    w.hasColour = (y & 0x8000) != 0;
    w.hasFlags = (y & 0x4000) != 0;
    if (w.hasDir) w.dir = p.U8(at++);
    w.z = static_cast<int8_t>(p.U8(at++));
    if (w.hasColour) {
        w.colour = p.U16(at);
        at += 2;
    }
    if (w.hasFlags) w.flags = p.U8(at++);
    EXPECT_EQ(at, p.Size()) << "every byte of the packet is a field";
    EXPECT_EQ(p.U16(1), p.Size());
    return w;
}

// One line of 0x3C or the body of 0x25.
struct ContentLine {
    uint32_t serial;
    uint16_t graphic, amount, x, y;
    uint32_t container;
    uint16_t colour;
};

// Reads 19 bytes from `at`, with a zero byte between graphic and amount. The line starts at 1 in
// 0x25, right after the id, and at 5 + 19 * i in 0x3C.
ContentLine ReadLine(const SentPacket& p, size_t at) {
    EXPECT_EQ(p.U8(at + 6), 0);
    return {p.U32(at), p.U16(at + 4), p.U16(at + 7), p.U16(at + 9), p.U16(at + 11), p.U32(at + 13), p.U16(at + 17)};
}

// The count comes from the packet itself, so the size is checked against it and the loop also
// stops where a full line no longer fits. A wrong count then fails the test without reading past
// the end.
std::vector<ContentLine> ReadContents(const SentPacket& p) {
    EXPECT_EQ(p.id, 0x3C);
    std::vector<ContentLine> out;
    const uint16_t n = p.U16(3);
    EXPECT_EQ(p.Size(), 5u + 19u * n);
    for (uint16_t i = 0; i < n && p.Has(5 + 19u * i, 19); ++i) out.push_back(ReadLine(p, 5 + 19u * i));
    return out;
}

class ItemPacketTest : public GameNetTest {
protected:
    // The base SetUp resets laterEntries, so the counting hook has to be installed after it. The
    // counter is static because the lambda captures nothing.
    void SetUp() override {
        GameNetTest::SetUp();
        weighed_ = 0;
        laterEntries.calcCharWeight = [](cCharacter*) { ++weighed_; };
    }

    // The position is set before AddItem, which is given no coordinates of its own and has just
    // the item to go by.
    static cWorldItem* Ground(int x, int y, uint16_t id = 0x0EED, int8_t z = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, 0);
        mapRegions->AddItem(item);
        return item;
    }
    // Here x and y are places inside the container, and the item is not added to mapRegions. The
    // container may be an item, a character, or a serial that belongs to nothing, which is how the
    // broken chains below are made.
    static cWorldItem* Inside(int32_t container, int x, int y, uint16_t id = 0x0F0E) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
    // A backpack worn by the character.
    static cWorldItem* PackOf(cCharacter* ch) {
        cWorldItem* pack = Inside(ch->serial, 0, 0, 0x0E75);
        pack->layer = 21;
        return pack;
    }

    static inline int weighed_ = 0;
};

// In the flags 0x20 marks an item the viewer can move and 0x80 one that is hidden. Ownership alone
// does not reveal a hidden item: with visible 1 the owner without rights gets nothing. A GM who
// owns it sees 0x00, and another GM sees 0x80. With visible 2 even the owning GM gets the hidden
// mark, 0x80 + 0x20 = 0xA0.
TEST_F(ItemPacketTest, VisibilityAndFlagsOfAWorldItem) {
    struct Case {
        uint8_t visible;
        bool owner;
        int rights;  // 0 none, 1 GM bit, 2 account 0, 3 GM bit restricted to another region
        uint8_t priv2;
        uint8_t movable;
        bool sent;
        uint8_t flags;
    } cases[] = {
        {0, false, 0, 0, 0, true, 0x00},    {0, false, 0, 0, 1, true, 0x20},    {0, false, 0, 0x01, 0, true, 0x20},
        {0, true, 0, 0, 3, true, 0x20},     {0, false, 0, 0, 3, true, 0x00},    {0, false, 0, 0x04, 2, true, 0x00},
        {1, true, 0, 0, 1, false, 0},       {1, false, 0, 0, 0, false, 0},      {1, false, 1, 0, 0, true, 0x80},
        {1, true, 1, 0, 0, true, 0x00},     {1, false, 1, 0x01, 0, true, 0xA0}, {1, false, 3, 0, 0, false, 0},
        {2, true, 1, 0, 1, true, 0xA0},     {2, false, 0, 0, 0, false, 0},      {2, false, 2, 0, 0, true, 0x80},
        {3, false, 0, 0, 0, false, 0},      {3, true, 1, 0, 3, true, 0x20},
    };
    // A fresh connection and viewer for each row keep privileges and unread packets from carrying
    // over into the next one.
    for (const Case& c : cases) {
        cCharacter* viewer = nullptr;
        const int32_t slot = Playing(100, 100, 2, &viewer);
        viewer->priv2 = c.priv2;
        if (c.rights == 1 || c.rights == 3) viewer->priv = 0x01;
        if (c.rights == 2) viewer->account = 0;
        // With gmRegion 7 and region 8 the GM bit does not count, so the hidden item in that row
        // stays unsent.
        if (c.rights == 3) {
            viewer->gmRegion = 7;
            viewer->region = 8;
        }
        // The negative z shows that the sign survives the single byte. The direction is left
        // unset, which is why hasDir must be false below.
        cWorldItem* item = Ground(103, 98, 0x0EED, -5);
        item->visible = c.visible;
        item->movable = c.movable;
        item->amount = 250;
        item->SetColor(0x0455);
        if (c.owner) item->ownSerial = viewer->serial;
        SendItem(slot, item);
        std::vector<SentPacket> sent = Sent(slot);
        const std::string what = "visible " + std::to_string(c.visible) + " owner " + std::to_string(c.owner) +
                                 " rights " + std::to_string(c.rights) + " priv2 " + std::to_string(c.priv2) +
                                 " movable " + std::to_string(c.movable);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << what;
        if (!c.sent) continue;
        ASSERT_EQ(sent[0].Size(), 19u) << what;
        WorldItem w = ReadWorldItem(sent[0]);
        EXPECT_EQ(w.serial, static_cast<uint32_t>(item->serial)) << what;
        EXPECT_TRUE(w.hasAmount && w.hasColour && w.hasFlags && !w.hasDir) << what;
        EXPECT_EQ(w.graphic, 0x0EED) << what;
        EXPECT_EQ(w.amount, 250) << what;
        EXPECT_EQ(w.x, 103) << what;
        EXPECT_EQ(w.y, 98) << what;
        EXPECT_EQ(w.z, -5) << what;
        EXPECT_EQ(w.colour, 0x0455) << what;
        EXPECT_EQ(w.flags, c.flags) << what;
    }
}

// The GM bit swaps both graphic and colour of 0x1647. Bit 0x04 of priv2 turns graphics 0x4000 to
// 0x40FF into 0x14F0 and leaves the colour alone, with or without the GM bit. 0x3FFF and 0x4100
// lie just outside that range, and 0x4064 with priv2 0x01 shows that a different bit has no such
// effect.
TEST_F(ItemPacketTest, StaffOnlyGraphicAndHouseDeeds) {
    struct Case {
        uint16_t id;
        bool gm;
        uint8_t priv2;
        uint16_t graphic, colour;
    } cases[] = {
        {0x1647, false, 0, 0x1647, 0x0021}, {0x1647, true, 0, 0x0A0F, 0x00C6}, {0x4000, false, 0x04, 0x14F0, 0x0021},
        {0x40FF, true, 0x04, 0x14F0, 0x0021}, {0x4100, false, 0x04, 0x4100, 0x0021}, {0x3FFF, false, 0x04, 0x3FFF, 0x0021},
        {0x4064, false, 0x01, 0x4064, 0x0021},
    };
    for (const Case& c : cases) {
        cCharacter* viewer = nullptr;
        const int32_t slot = Playing(1000, 1000, 2, &viewer);
        viewer->priv = c.gm ? 0x01 : 0;
        viewer->priv2 = c.priv2;
        cWorldItem* item = Ground(1001, 1001, c.id);
        item->SetColor(0x0021);
        SendItem(slot, item);
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), 1u) << std::hex << c.id;
        WorldItem w = ReadWorldItem(sent[0]);
        EXPECT_EQ(w.graphic, c.graphic) << std::hex << c.id << " gm " << c.gm;
        EXPECT_EQ(w.colour, c.colour) << std::hex << c.id << " gm " << c.gm;
    }
}

// The direction byte comes before z, so a misplaced byte would show up as wrong values for both 5
// and 12.
TEST_F(ItemPacketTest, DirectionByteMakesTwentyBytes) {
    const int32_t slot = Playing(200, 200);
    cWorldItem* item = Ground(205, 207, 0x0E3C, 12);
    item->dir = 5;
    item->SetColor(0x0123);
    item->movable = 1;
    SendItem(slot, item);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].Size(), 20u);
    WorldItem w = ReadWorldItem(sent[0]);
    EXPECT_TRUE(w.hasDir);
    EXPECT_EQ(w.dir, 5);
    EXPECT_EQ(w.x, 205);
    EXPECT_EQ(w.y, 207);
    EXPECT_EQ(w.z, 12);
    EXPECT_EQ(w.colour, 0x0123);
    EXPECT_EQ(w.flags, 0x20);
}

// Ordinary items are sent up to 18 tiles away and dropped at 19. Graphics 0x407C and 0x407F are
// the large exceptions, reaching 31 tiles but not 32, while 0x407B at 25 follows the ordinary
// limit.
TEST_F(ItemPacketTest, WorldItemsOnlyWithinSight) {
    struct Case {
        int dx;
        uint16_t id;
        uint8_t plane;
        bool sent;
    } cases[] = {
        {18, 0x0EED, 0, true}, {19, 0x0EED, 0, false}, {31, 0x407C, 0, true}, {32, 0x407F, 0, false},
        {25, 0x407B, 0, false}, {3, 0x0EED, 1, false},
    };
    for (const Case& c : cases) {
        const int32_t slot = Playing(500, 500);
        cWorldItem* item = Ground(500 + c.dx, 500, c.id);
        // The last row is just 3 tiles away, so the differing plane alone keeps it from being
        // sent.
        item->pos.plane = c.plane;
        SendItem(slot, item);
        EXPECT_EQ(Sent(slot).size(), c.sent ? 1u : 0u) << c.dx << " " << std::hex << c.id;
    }
}

// Distance is taken from whoever or whatever carries the item, not from its own 44, 65, which are
// places in the container. The near pack's wearer stands 10 tiles away and the far one 40; the
// bags lie 2 and 100 tiles away.
TEST_F(ItemPacketTest, ContainedItemsGoAs25WhenTheirCarrierIsInSight) {
    cCharacter* viewer = nullptr;
    const int32_t slot = Playing(300, 300, 2, &viewer);
    cCharacter* nearby = NewChar(310, 300);
    cCharacter* far = NewChar(340, 300);
    cWorldItem* nearPack = PackOf(nearby);
    cWorldItem* farPack = PackOf(far);
    cWorldItem* bagOnFloor = Ground(302, 300, 0x0E76);
    cWorldItem* bagFarAway = Ground(400, 300, 0x0E76);

    struct Case {
        cWorldItem* container;
        uint16_t id;
        bool sent;
    } cases[] = {
        {nearPack, 0x0F0E, true}, {farPack, 0x0F0E, false}, {bagOnFloor, 0x0F0E, true},
        {bagFarAway, 0x0F0E, false}, {nearPack, 0x4001, false},
    };
    for (const Case& c : cases) {
        cWorldItem* item = Inside(c.container->serial, 44, 65, c.id);
        item->amount = 3;
        item->SetColor(0x0099);
        // A nonzero decay time lets the check below see that SendItem clears it, even in the rows
        // where no packet goes out.
        item->decayTime = 99999;
        weighed_ = 0;
        SendItem(slot, item);
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.container->serial << " " << std::hex << c.id;
        // The 0x4001 item lies in the near pack, so its graphic and not its distance is what stops
        // it, and it stops before the weight is recomputed.
        if (c.id >= 0x4000) {
            EXPECT_EQ(weighed_, 0) << "multis inside containers are not shown at all";
            continue;
        }
        EXPECT_EQ(weighed_, 1) << "the viewer's weight is recomputed whether sent or not";
        EXPECT_EQ(item->decayTime, 0u);
        if (!c.sent) continue;
        ASSERT_EQ(sent[0].id, 0x25);
        ASSERT_EQ(sent[0].Size(), 20u);
        ContentLine l = ReadLine(sent[0], 1);
        EXPECT_EQ(l.serial, static_cast<uint32_t>(item->serial));
        EXPECT_EQ(l.graphic, 0x0F0E);
        EXPECT_EQ(l.amount, 3);
        EXPECT_EQ(l.x, 44);
        EXPECT_EQ(l.y, 65);
        EXPECT_EQ(l.container, static_cast<uint32_t>(c.container->serial));
        EXPECT_EQ(l.colour, 0x0099);
    }

    // Worn items are the wearer's business; a container chain that breaks shows nothing.
    cWorldItem* worn = Inside(nearby->serial, 0, 0, 0x1517);
    // This wearer is within sight, so being worn directly on a character is what silences SendItem
    // here. SendWornItem is the call that shows such items.
    worn->layer = 5;
    SendItem(slot, worn);
    EXPECT_TRUE(Sent(slot).empty());
    // No object has this serial, so the search for a carrier ends without a position to measure
    // from.
    cWorldItem* orphan = Inside(0x40FFFFF0, 10, 10);
    SendItemInContainer(slot, orphan);
    EXPECT_TRUE(Sent(slot).empty());
}

// The limits are x 150 and y 140. The item at 200, 200 is pulled back to 150, 140, the one exactly
// on the limit stays put, and the one at 20, 30 is inside it. Both the packet and the stored
// position take the clamped values.
TEST_F(ItemPacketTest, OpeningAContainerClampsPositionsAndStopsDecay) {
    const int32_t slot = Playing(100, 100);
    cWorldItem* chest = Ground(101, 100, 0x0E40);
    cWorldItem* far = Inside(chest->serial, 200, 200);
    cWorldItem* edge = Inside(chest->serial, 150, 140, 0x0EED);
    cWorldItem* inner = Inside(chest->serial, 20, 30, 0x0E76);
    far->decayTime = 12345;
    far->SetColor(0x0481);
    far->amount = 7;
    Inside(inner->serial, 190, 190);  // one level down: not listed
    OpenContainer(slot, chest);
    std::vector<SentPacket> sent = Sent(slot);
    // The gump packet 0x24 has to come before the content list 0x3C.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].id, 0x24);
    EXPECT_EQ(sent[0].U32(1), static_cast<uint32_t>(chest->serial));
    EXPECT_EQ(sent[0].U16(5), 0x42);
    std::vector<ContentLine> lines = ReadContents(sent[1]);
    ASSERT_EQ(lines.size(), 3u);
    bool seenFar = false;
    // The lines are matched by serial, since the test does not rely on the order in which contents
    // are listed.
    for (const ContentLine& l : lines) {
        EXPECT_EQ(l.container, static_cast<uint32_t>(chest->serial));
        EXPECT_LE(l.x, 150);
        EXPECT_LE(l.y, 140);
        if (l.serial == static_cast<uint32_t>(far->serial)) {
            seenFar = true;
            EXPECT_EQ(l.x, 150);
            EXPECT_EQ(l.y, 140);
            EXPECT_EQ(l.graphic, 0x0F0E);
            EXPECT_EQ(l.amount, 7);
            EXPECT_EQ(l.colour, 0x0481);
        }
    }
    EXPECT_TRUE(seenFar);
    EXPECT_EQ(far->pos.x, 150) << "the record itself is clamped";
    EXPECT_EQ(far->pos.y, 140);
    EXPECT_EQ(edge->pos.x, 150);
    EXPECT_EQ(edge->pos.y, 140);
    EXPECT_EQ(far->decayTime, 0u);

    // Nothing inside: the list is the bare header.
    cWorldItem* empty = Ground(99, 100, 0x0E75);
    OpenContainer(slot, empty);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].U16(5), 0x3C);
    // Five bytes are the id, the two-byte length and the two-byte count.
    EXPECT_EQ(sent[1].Size(), 5u);
    EXPECT_EQ(sent[1].U16(3), 0);
    // A null container is accepted and sends neither the gump nor a list.
    OpenContainer(slot, nullptr);
    EXPECT_TRUE(Sent(slot).empty());
}

// Graphics without a gump of their own get 0x47, as 0x0E74 does. Several rows sit at the edges of
// ranges: 0x3EFF still gives 0x4C and 0x3F00 no longer does. For 0x0AB2 the graphic is not enough,
// as morex 1 gives 0x4A and morex 0 gives 0x47.
TEST_F(ItemPacketTest, ContainerGumpsByGraphic) {
    struct Case {
        uint16_t id;
        int32_t morex;
        uint16_t gump;
    } cases[] = {
        {0x0990, 0, 0x41}, {0x09AB, 0, 0x4A}, {0x0A35, 0, 0x51}, {0x0A38, 0, 0x48}, {0x0A51, 0, 0x4E},
        {0x0A4E, 0, 0x4F}, {0x0A97, 0, 0x4D}, {0x0A9E, 0, 0x4D}, {0x0A9F, 0, 0x47}, {0x0AB2, 1, 0x4A},
        {0x0AB2, 0, 0x47}, {0x0E3F, 0, 0x44}, {0x0E7E, 0, 0x44}, {0x0E43, 0, 0x49}, {0x0E79, 0, 0x3C},
        {0x0E7F, 0, 0x3E}, {0x0E80, 0, 0x4B}, {0x2006, 0, 0x09}, {0x3E00, 0, 0x4C}, {0x3EFF, 0, 0x4C},
        {0x3F00, 0, 0x47}, {0x0E74, 0, 0x47},
    };
    // One viewer serves every row because Sent empties the connection each time, so sent[0]
    // belongs to the box just opened.
    const int32_t slot = Playing(100, 100);
    for (const Case& c : cases) {
        cWorldItem* box = Ground(100, 101, c.id);
        box->morex = c.morex;
        OpenContainer(slot, box);
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_GE(sent.size(), 1u);
        ASSERT_EQ(sent[0].id, 0x24);
        EXPECT_EQ(sent[0].U16(5), c.gump) << std::hex << c.id << " morex " << c.morex;
    }
}

// 1790 items are one more than a list takes. The list is cut to 1789 lines, 5 + 19 * 1789 = 33996
// bytes, and a warning is logged.
TEST_F(ItemPacketTest, OverfullContainerListsWhatOnePacketHolds) {
    LogCapture log;
    const int32_t slot = Playing(100, 100);
    cWorldItem* chest = Ground(100, 100, 0x0E42);
    for (int i = 0; i < 1790; ++i) Inside(chest->serial, 10, 10);
    OpenContainer(slot, chest);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].U16(3), 1789);
    EXPECT_EQ(sent[1].Size(), 5u + 19u * 1789u);
    EXPECT_EQ(ReadContents(sent[1]).size(), 1789u);
    EXPECT_TRUE(log.Contains('W', "holds more than 1789 items"));
    EXPECT_GE(client[static_cast<uint32_t>(slot)], 0) << "the connection stays";

    // The corpse list is cut the same way.
    cWorldItem* corpse = Ground(101, 100, 0x2006);
    // The layer makes these count as clothing; without one they would be left out of both corpse
    // packets and the limit would not be reached.
    for (int i = 0; i < 1790; ++i) Inside(corpse->serial, 10, 10)->layer = 5;
    SendCorpseClothing(slot, corpse);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    // Both packets must stop at the same item count: 0x89 takes 5 bytes per item after its 7-byte
    // header, here 8952 in all.
    EXPECT_EQ(sent[0].Size(), 7u + 5u * 1789u);
    EXPECT_EQ(sent[1].U16(3), 1789);
}

// Sending a corpse as an ordinary world item brings its clothing along: 0x1A first, then 0x89 with
// the layers, then 0x3C with the same items as content lines. Loot without a layer appears in
// neither list.
TEST_F(ItemPacketTest, CorpseShowsItsClothing) {
    const int32_t slot = Playing(100, 100);
    cWorldItem* corpse = Ground(102, 100, 0x2006);
    cWorldItem* shirt = Inside(corpse->serial, 200, 200, 0x1517);
    shirt->layer = 5;
    cWorldItem* hair = Inside(corpse->serial, 30, 30, 0x203B);
    hair->layer = 11;
    shirt->decayTime = 777;
    Inside(corpse->serial, 40, 40, 0x0EED);  // loot without a layer

    SendItem(slot, corpse);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 0x1A);
    ASSERT_EQ(sent[1].id, 0x89);
    // The 7-byte header plus two entries of 5 bytes gives 17.
    ASSERT_EQ(sent[1].Size(), 17u);
    EXPECT_EQ(sent[1].U32(3), static_cast<uint32_t>(corpse->serial));
    // Each entry is a layer byte followed by a serial. Keying the map by serial makes the
    // comparison independent of the order of entries.
    std::map<uint32_t, uint8_t> layers;
    for (size_t at = 7; at + 5 <= sent[1].Size(); at += 5) layers[sent[1].U32(at + 1)] = sent[1].U8(at);
    EXPECT_EQ(layers, (std::map<uint32_t, uint8_t>{{static_cast<uint32_t>(shirt->serial), 5},
                                                    {static_cast<uint32_t>(hair->serial), 11}}));
    std::vector<ContentLine> lines = ReadContents(sent[2]);
    ASSERT_EQ(lines.size(), 2u);
    for (const ContentLine& l : lines) {
        if (l.serial == static_cast<uint32_t>(shirt->serial)) {
            EXPECT_EQ(l.x, 200) << "no clamping for clothing";
        }
        // An item named in the content list must also have a layer in 0x89, so the two packets
        // describe the same set.
        EXPECT_EQ(layers.count(l.serial), 1u);
    }
    EXPECT_EQ(shirt->decayTime, 0u);

    // A bare corpse: the header with the serial and an empty list.
    cWorldItem* bare = Ground(103, 100, 0x2006);
    Inside(bare->serial, 40, 40, 0x0EED);
    // Called directly, this sends no 0x1A, which leaves two packets where SendItem gave three.
    SendCorpseClothing(slot, bare);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0x89);
    EXPECT_EQ(sent[0].Size(), 7u);
    EXPECT_EQ(sent[0].U32(3), static_cast<uint32_t>(bare->serial));
    EXPECT_EQ(sent[1].Size(), 5u);
}

// The graphic is replaced in one combination alone: 0x3ECF on layer 25 for a client of dimension 3
// goes out as 0x3EBD. The other rows change one condition at a time and keep the graphic.
TEST_F(ItemPacketTest, WornItemsAndTheMountGraphic) {
    struct Case {
        uint16_t id;
        uint8_t layer;
        uint8_t dimension;
        uint16_t graphic;
    } cases[] = {
        {0x3ECF, 25, 2, 0x3ECF}, {0x3ECF, 25, 3, 0x3EBD}, {0x3ECF, 24, 3, 0x3ECF}, {0x3EA2, 25, 3, 0x3EA2},
    };
    for (const Case& c : cases) {
        cCharacter* rider = nullptr;
        const int32_t slot = Playing(100, 100, c.dimension, &rider);
        cWorldItem* item = Inside(rider->serial, 0, 0, c.id);
        item->layer = c.layer;
        item->SetColor(0x0801);
        SendWornItem(slot, item);
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), 1u);
        const SentPacket& p = sent[0];
        ASSERT_EQ(p.id, 0x2E);
        EXPECT_EQ(p.U32(1), static_cast<uint32_t>(item->serial));
        EXPECT_EQ(p.U16(5), c.graphic) << std::hex << c.id << " layer " << int(c.layer) << " " << int(c.dimension);
        EXPECT_EQ(p.U8(7), 0);
        EXPECT_EQ(p.U8(8), c.layer);
        EXPECT_EQ(p.U32(9), static_cast<uint32_t>(rider->serial));
        EXPECT_EQ(p.U16(13), 0x0801);
    }
}

TEST_F(ItemPacketTest, DeletedObjectsLeaveTheViewOfNearClients) {
    // SetUp clears worldHooks, so without this call the deletions below would not be announced to
    // the clients.
    InstallItemPacketHooks();
    const int32_t near = Playing(110, 100);
    const int32_t edge = Playing(120, 100);
    const int32_t far = Playing(121, 100);
    const int32_t login = Open(true);  // connected, not playing
    cWorldItem* item = Ground(100, 100);
    // The serial is copied before the deletion, because the item must not be read afterwards. The
    // same holds for the character below.
    const uint32_t serial = static_cast<uint32_t>(item->serial);
    itemManager->DeleteItem(item);
    // The players stand 10, 20 and 21 tiles from the item, so 20 is the last distance that hears
    // of it. The login connection has no character and is left out.
    for (auto [slot, expected] : {std::pair{near, true}, {edge, true}, {far, false}, {login, false}}) {
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), expected ? 1u : 0u) << slot;
        if (!expected) continue;
        EXPECT_EQ(sent[0].id, 0x1D);
        EXPECT_EQ(sent[0].U32(1), serial);
    }

    // Without the near flag every playing client hears of it.
    cWorldItem* other = Ground(100, 100);
    // This call only takes the item out of view and does not delete it, and false lifts the
    // distance limit, so the player at 21 tiles is told as well.
    RemoveItemFromView(other, false);
    for (int32_t slot : {near, edge, far}) EXPECT_EQ(Sent(slot).size(), 1u) << slot;
    EXPECT_TRUE(Sent(login).empty());

    // A deleted character: the clients in visual range.
    cCharacter* npc = NewChar(102, 100);
    const uint32_t npcSerial = static_cast<uint32_t>(npc->serial);
    charManager->DeleteChar(npc);
    // Characters have a shorter reach than items. From x 102 the players are 8, 18 and 19 tiles
    // away, and 18 is the last distance told.
    for (auto [slot, expected] : {std::pair{near, true}, {edge, true}, {far, false}}) {
        std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), expected ? 1u : 0u) << slot;
        if (expected) {
            EXPECT_EQ(sent[0].U32(1), npcSerial);
        }
    }
}

// For a single slot the near limit is 19 tiles, and 20 is already too far, one less than
// RemoveItemFromView reaches in the test above. Without nearOnly even 300 tiles does not matter.
TEST_F(ItemPacketTest, DeleteNoticeToOneSlot) {
    struct Case {
        int dx;
        bool nearOnly;
        bool sent;
    } cases[] = {{19, true, true}, {20, true, false}, {300, false, true}};
    for (const Case& c : cases) {
        const int32_t slot = Playing(100, 100);
        cWorldItem* item = Ground(100 + c.dx, 100);
        SendDeleteItem(slot, item, c.nearOnly);
        EXPECT_EQ(Sent(slot).size(), c.sent ? 1u : 0u) << c.dx << " " << c.nearOnly;
    }
    // A container chain that cannot be followed cannot be measured: the notice goes.
    const int32_t slot = Playing(100, 100);
    SendDeleteItem(slot, Inside(0x40FFFFF0, 1, 1), true);
    EXPECT_EQ(Sent(slot).size(), 1u);

    cCharacter* seen = NewChar(110, 100);
    cCharacter* unseen = NewChar(130, 100);
    SendDeleteChar(slot, seen, true);
    SendDeleteChar(slot, unseen, true);
    // Of these three calls the second sends nothing, as the character is 30 tiles away. Without
    // the near flag the same character is announced, so two packets are expected.
    SendDeleteChar(slot, unseen, false);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].U32(1), static_cast<uint32_t>(seen->serial));
    EXPECT_EQ(sent[1].U32(1), static_cast<uint32_t>(unseen->serial));
}

// The two bytes after the item join into the colour, 0x04 and 0x55 giving 0x0455, and the last
// three arguments replace its position. The item's own colour 0x0001 and place must not appear in
// the packet.
TEST_F(ItemPacketTest, HallucinationShowsAnotherColourAndPlace) {
    cCharacter* viewer = nullptr;
    const int32_t slot = Playing(100, 100, 2, &viewer);
    cWorldItem* item = Ground(3000, 3000, 0x0EED);  // no range check
    item->SetColor(0x0001);
    item->movable = 1;
    SendHallucinationItem(slot, item, 0x04, 0x55, 101, 102, 3);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    WorldItem w = ReadWorldItem(sent[0]);
    EXPECT_EQ(w.colour, 0x0455);
    EXPECT_EQ(w.x, 101);
    EXPECT_EQ(w.y, 102);
    EXPECT_EQ(w.z, 3);
    EXPECT_EQ(w.flags, 0x20);

    // Hidden items only for staff, and then marked hidden for an invisible body.
    item->visible = 3;
    SendHallucinationItem(slot, item, 0, 0, 101, 102, 3);
    EXPECT_TRUE(Sent(slot).empty());
    viewer->priv = 0x01;
    SendHallucinationItem(slot, item, 0, 0, 101, 102, 3);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ReadWorldItem(sent[0]).flags, 0x20);
    // Body 0x03DB is what adds the hidden mark: the same item and GM viewer gave 0x20 just before,
    // and now 0x20 + 0x80 = 0xA0.
    viewer->SetBody(0x03DB);
    SendHallucinationItem(slot, item, 0, 0, 101, 102, 3);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ReadWorldItem(sent[0]).flags, 0xA0);

    // Only ground items.
    SendHallucinationItem(slot, Inside(item->serial, 1, 1), 0, 0, 101, 102, 3);
    EXPECT_TRUE(Sent(slot).empty());
}

// The slot is connected but its character index resolves to nothing. Each of the two send calls
// must log one critical entry and send nothing, hence the count of 2.
TEST_F(ItemPacketTest, UnresolvedViewerIsReportedAndGetsNothing) {
    LogCapture log;
    const int32_t slot = Playing(100, 100);
    currchar[static_cast<uint32_t>(slot)] = 99999;
    cWorldItem* item = Ground(100, 100);
    SendItem(slot, item);
    SendItemInContainer(slot, Inside(item->serial, 1, 1));
    EXPECT_TRUE(Sent(slot).empty());
    EXPECT_EQ(log.Count('C'), 2);
    EXPECT_TRUE(log.Contains('C', "invalid char index <99999>"));
    // Null objects and slot numbers outside the table, on both sides of it, must return without a
    // packet and without crashing. The log count is taken before these calls, so it says nothing
    // about them.
    SendItem(slot, nullptr);
    SendWornItem(slot, nullptr);
    SendDeleteChar(slot, nullptr, false);
    SendItem(-1, item);
    SendItem(129, item);
    EXPECT_TRUE(Sent(slot).empty());
}

}  // namespace
