// Character drawing, the view rules and the view refresh after a move, read
// back as 2D and 3D clients read them.
#include <gtest/gtest.h>

#include <set>

#include "core/random.h"
#include "net/packets_fixture.h"

namespace {

// One entry of the item list in a 0x78. The graphic keeps its top bit, so comparing two entries
// also checks whether a colour was sent with the item, and the defaulted equality lets whole lists
// be compared in one expectation.
struct Worn {
    uint32_t serial;
    uint16_t graphic;  // top bit included
    uint8_t layer;
    uint16_t colour;   // 0 when none follows
    bool operator==(const Worn&) const = default;
};

// The fields of a 0x78 in the order they are sent, so that ReadDraw can fill them by position.
// closed starts false and turns true only when the list ends where the packet ends.
struct Drawn {
    uint32_t serial;
    uint16_t body, x, y;
    int8_t z;
    uint8_t dir;
    uint16_t skin;
    uint8_t flags, notoriety;
    std::vector<Worn> items;
    bool closed = false;
};

// A 0x78 taken apart; the item list must end exactly at the closing zero serial.
Drawn ReadDraw(const SentPacket& p) {
    // Fixed header: serial at 3, body at 7, x at 9, y at 11, height at 13, direction at 14, skin
    // at 15, flags at 17 and notoriety at 18. The height goes through int8_t because it is signed;
    // a byte of 0xFF means -1.
    Drawn d{p.U32(3), p.U16(7), p.U16(9), p.U16(11), static_cast<int8_t>(p.U8(13)), p.U8(14), p.U16(15), p.U8(17),
            p.U8(18), {}, false};
    size_t at = 19;
    // Running out of bytes before a zero serial ends the loop with closed still false, so a
    // cut-off list shows up in the result.
    while (p.Has(at, 4)) {
        const uint32_t serial = p.U32(at);
        if (serial == 0) {
            // The zero serial must be the last four bytes. With nothing worn it stands at 19, so
            // the packet has to be 23 bytes long; extra bytes behind it leave closed false.
            d.closed = at + 4 == p.Size();
            break;
        }
        // An item without a colour takes 7 bytes: serial, graphic and layer. The colour stays 0
        // unless the top bit of the graphic announces one.
        Worn w{serial, p.U16(at + 4), p.U8(at + 6), 0};
        at += 7;
        // A coloured item takes 9 bytes. Its two colour bytes have to be stepped over, or the next
        // serial would be read from the wrong place.
        if (w.graphic & 0x8000) {
            w.colour = p.U16(at);
            at += 2;
        }
        d.items.push_back(w);
    }
    return d;
}

class DrawingTest : public PacketsTest {
protected:
    // Exactly one 0x78 was sent to the slot.
    Drawn OneDraw(int32_t slot) {
        // Sent hands out what was queued for the slot since the last call and empties the queue,
        // so it is called once and the result kept. A test that wants to look at a later draw
        // alone must first have read the earlier packets.
        const std::vector<SentPacket> sent = Sent(slot);
        EXPECT_EQ(sent.size(), 1u) << Ids(sent);
        // ASSERT_ macros can't be used in a function that returns a value, so the failure is
        // recorded by hand and an empty Drawn goes back. The caller runs on with serial 0 and no
        // items instead of indexing a missing packet.
        if (sent.size() != 1 || sent[0].id != 0x78) {
            ADD_FAILURE() << "no single 0x78: " << Ids(sent);
            return {};
        }
        ExpectClientLength(sent[0]);
        Drawn d = ReadDraw(sent[0]);
        EXPECT_TRUE(d.closed) << "the list closes with a zero serial at the end";
        return d;
    }

    // Checks a 0x20 against the character. Height, skin and flags are passed in because they
    // depend on the sender: DrawGamePlayer uses pos.z, a teleport uses dispZ, and the
    // hallucination sends skin and flags as 0.
    static void ExpectGamePlayer(const SentPacket& p, const cCharacter& c, int8_t z, uint16_t skin, uint8_t flags) {
        EXPECT_EQ(p.id, 0x20);
        ExpectClientLength(p);
        EXPECT_EQ(p.U32(1), static_cast<uint32_t>(c.serial));
        EXPECT_EQ(p.U16(5), c.GetBody());
        EXPECT_EQ(p.U8(7), 0);
        EXPECT_EQ(p.U16(8), skin);
        EXPECT_EQ(p.U8(10), flags);
        EXPECT_EQ(p.U16(11), c.pos.x);
        EXPECT_EQ(p.U16(13), c.pos.y);
        EXPECT_EQ(p.U16(15), 0);
        // The direction goes out with its top bit set: a dir of 2 is sent as 0x82.
        EXPECT_EQ(p.U8(17), c.dir | 0x80);
        EXPECT_EQ(static_cast<int8_t>(p.U8(18)), z);
    }

    static uint32_t Serial(const cCharacter* c) { return static_cast<uint32_t>(c->serial); }
    static uint32_t Serial(const cWorldItem* i) { return static_cast<uint32_t>(i->serial); }
};

// Checks the header fields, the item order and the difference between client kinds. The last
// argument of DrawChar picks the height: true sends dispZ, false sends pos.z.
TEST_F(DrawingTest, HeaderAndWornItems) {
    cCharacter* me = nullptr;
    const int32_t flat = Player(100, 100, 2, &me);
    const int32_t deep = Player(101, 100, 3);
    cCharacter* npc = Npc(103, 101);
    npc->SetBody(0x0190);
    npc->skin = 0x83EA;
    npc->pos.z = 12;
    // Differs from pos.z on purpose, so that the height byte tells which of the two was sent.
    npc->dispZ = 15;
    npc->dir = 3;
    // Poison is what sets flag 0x04 in the header expected below.
    npc->poisoned = 2;
    npc->notoriety = 1;
    cWorldItem* shirt = Wear(npc, 0x1517, 5);
    cWorldItem* second = Wear(npc, 0x1EFD, 5, 0x0021);  // same layer: left out
    cWorldItem* hat = Wear(npc, 0x1713, 6, 0x0455);
    cWorldItem* mount = Wear(npc, 0x3ECF, 25);
    // The mount's graphic on a neighbouring layer, to show that the 3D replacement depends on the
    // layer as well as the graphic.
    cWorldItem* notMount = Wear(npc, 0x3ECF, 24);
    (void)second;

    DrawChar(flat, npc, true);
    Drawn d = OneDraw(flat);
    EXPECT_EQ(d.serial, Serial(npc));
    EXPECT_EQ(d.body, 0x0190);
    EXPECT_EQ(d.x, 103);
    EXPECT_EQ(d.y, 101);
    EXPECT_EQ(d.z, 15) << "display height asked for";
    EXPECT_EQ(d.dir, 3);
    EXPECT_EQ(d.skin, 0x83EA);
    EXPECT_EQ(d.flags, 0x04);
    EXPECT_EQ(d.notoriety, 6);
    // Items come in the order they were put on, without the second one on layer 5. Only the hat
    // has a colour, so only its graphic carries the top bit: 0x1713 becomes 0x9713.
    const std::vector<Worn> items2D = {{Serial(shirt), 0x1517, 5, 0},
                                       {Serial(hat), 0x1713 | 0x8000, 6, 0x0455},
                                       {Serial(mount), 0x3ECF, 25, 0},
                                       {Serial(notMount), 0x3ECF, 24, 0}};
    EXPECT_EQ(d.items, items2D);

    DrawChar(deep, npc, false);
    d = OneDraw(deep);
    EXPECT_EQ(d.z, 12);
    std::vector<Worn> items3D = items2D;
    items3D[2].graphic = 0x3EBD;  // the mount on its own layer only
    EXPECT_EQ(d.items, items3D);

    // A character wearing nothing: header and closing serial only.
    cCharacter* bare = Npc(104, 100);
    DrawChar(flat, bare, false);
    EXPECT_TRUE(OneDraw(flat).items.empty());
    // A layer past the table reads as layer 0 and never marks it.
    cWorldItem* odd = Wear(bare, 0x2000, 60);
    cWorldItem* zero = Wear(bare, 0x2001, 0);
    DrawChar(flat, bare, false);
    d = OneDraw(flat);
    EXPECT_TRUE(Logged('E', "layers[60]"));
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].serial, Serial(odd));
    EXPECT_EQ(d.items[1].serial, Serial(zero));
    // The mark comes from the second item, whose layer really is 0.
    EXPECT_EQ(layers[0], 1);

    // An invalid slot or a null character must send nothing and must not crash.
    DrawChar(-1, npc, false);
    DrawChar(flat, nullptr, false);
    EXPECT_TRUE(Sent(flat).empty());
}

TEST_F(DrawingTest, NotorietyColours) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    cCharacter* npc = Npc(101, 100);
    // With relation 0 the notoriety value alone decides, and values without a colour of their own,
    // here 0 and 32, give 3. Relation 1 turns the colour to 2 and relation 2 to 5 whatever the
    // notoriety; relation 3 changes nothing, so notoriety 4 still gives 1.
    struct Case {
        uint8_t notoriety;
        int32_t relation;
        uint8_t colour;
    } cases[] = {{1, 0, 6}, {2, 0, 3}, {4, 0, 1}, {8, 0, 2}, {16, 0, 5}, {0, 0, 3},
                 {32, 0, 3}, {1, 1, 2}, {4, 2, 5}, {4, 3, 1}};
    // Static because the hook below is a lambda without captures, which can't reach an ordinary
    // local variable. The loop sets it before each call.
    static int32_t relation = 0;
    packetNeighbours.guildRelation = [](const cCharacter*, const cCharacter*) { return relation; };
    for (const Case& c : cases) {
        relation = c.relation;
        npc->notoriety = c.notoriety;
        EXPECT_EQ(NotorietyColour(me, npc), c.colour) << int(c.notoriety) << " " << c.relation;
        // The byte in the packet has to agree with the function called directly.
        DrawChar(slot, npc, false);
        EXPECT_EQ(OneDraw(slot).notoriety, c.colour);
    }
}

// Runs each kind of character against each view depth. A deletion tells the client to drop the
// character, while nothing at all leaves the client as it was.
TEST_F(DrawingTest, ViewRulesByDepth) {
    enum Kind { Hidden, LoggedOut, Decoy, Stabled, HiddenSelf };
    // What a viewer of each view depth (0..3) gets: 'D' 0x78, 'X' 0x1D, '-' nothing.
    struct Case {
        // The position in byDepth is the viewer's depth: for LoggedOut, "XXDD" means a deletion at
        // depths 0 and 1 and a drawing at 2 and 3. flags is checked only where something is drawn.
        Kind kind;
        const char* byDepth;
        uint8_t flags;
    } cases[] = {
        {Hidden, "-DDD", 0x80},
        {LoggedOut, "XXDD", 0x80},
        {Decoy, "XXXD", 0x00},
        {Stabled, "----", 0x00},
        {HiddenSelf, "DDDD", 0x80},
    };
    for (const Case& c : cases) {
        for (int depth = 0; depth <= 3; ++depth) {
            cCharacter* viewer = nullptr;
            // A new viewer and a new character for each combination, so that no setting carries
            // over from the one before.
            const int32_t slot = Player(100, 100, 2, &viewer);
            if (depth > 0) viewer->priv = 0x01;  // only staff have a view depth
            viewer->SetViewDepth(static_cast<uint16_t>(depth));
            cCharacter* shown = nullptr;
            switch (c.kind) {
            case Hidden:
                shown = Npc(102, 100);
                shown->hidden = 1;
                break;
            case LoggedOut:
                shown = NewChar(102, 100);  // a player without a connection
                shown->account = 77;
                break;
            case Decoy:
                shown = Npc(102, 100);
                shown->doppelganger = -1;
                break;
            case Stabled:
                shown = Npc(102, 100);
                shown->stableMaster = 12345;
                break;
            case HiddenSelf:
                // The viewer looks at its own hidden character, which is drawn even at depth 0,
                // where another hidden character is not.
                shown = viewer;
                shown->hidden = 2;
                break;
            }
            DrawChar(slot, shown, false);
            const std::vector<SentPacket> sent = Sent(slot);
            const std::string at = "kind " + std::to_string(c.kind) + " depth " + std::to_string(depth);
            switch (c.byDepth[depth]) {
            case 'D':
                ASSERT_EQ(sent.size(), 1u) << at;
                EXPECT_EQ(sent[0].id, 0x78) << at;
                EXPECT_EQ(ReadDraw(sent[0]).flags, c.flags) << at;
                break;
            case 'X':
                ASSERT_EQ(sent.size(), 1u) << at;
                EXPECT_EQ(sent[0].id, 0x1D) << at;
                ExpectClientLength(sent[0]);
                EXPECT_EQ(sent[0].U32(1), Serial(shown)) << at;
                break;
            default: EXPECT_TRUE(sent.empty()) << at << ": " << Ids(sent);
            }
        }
    }
    // A logged-out player out of sight is not even deleted.
    cCharacter* viewer = nullptr;
    // The character stands 30 tiles away. In sight, a viewer of depth 0 would get a 0x1D for it.
    const int32_t slot = Player(300, 300, 2, &viewer);
    cCharacter* away = NewChar(330, 300);
    DrawChar(slot, away, false);
    EXPECT_TRUE(Sent(slot).empty());
}

// The own client gets a 0x20 followed by a 0x78, other clients in sight only the 0x78. Notoriety
// is worked out anew first, and the walk sequence is reset.
TEST_F(DrawingTest, DrawGamePlayerToItselfAndEveryoneNear) {
    cCharacter* me = nullptr;
    const int32_t own = Player(100, 100, 2, &me);
    const int32_t near = Player(110, 100, 3);
    const int32_t far = Player(140, 100, 2);
    me->pos.z = 4;
    me->dispZ = 9;
    me->hidden = 1;
    me->poisoned = 1;
    me->skin = 0x0420;
    me->dir = 2;
    // Any value other than -1 will do; it makes the reset visible afterwards.
    walksequence[static_cast<uint32_t>(own)] = 17;
    static int recomputed = 0;
    // A static is initialised only once per process, so the count is cleared here in case the test
    // is run repeatedly.
    recomputed = 0;
    packetNeighbours.updateNotoriety = [](cCharacter* c) {
        ++recomputed;
        c->notoriety = 4;
    };
    DrawGamePlayer(me);
    EXPECT_EQ(recomputed, 1);
    std::vector<SentPacket> sent = Sent(own);
    ASSERT_EQ(sent.size(), 2u) << Ids(sent);
    // Flags 0x84 are hidden (0x80) and poisoned (0x04) together. The height is pos.z, 4, and not
    // the display height of 9.
    ExpectGamePlayer(sent[0], *me, 4, 0x0420, 0x84);
    ASSERT_EQ(sent[1].id, 0x78);
    const Drawn self = ReadDraw(sent[1]);
    EXPECT_EQ(self.z, 4);
    EXPECT_EQ(self.flags, 0x84);
    // The hook has just set notoriety 4, which is colour 1, so the drawing uses the value worked
    // out in this call.
    EXPECT_EQ(self.notoriety, 1);
    EXPECT_EQ(walksequence[static_cast<uint32_t>(own)], -1);
    EXPECT_TRUE(Sent(near).empty()) << "hidden from a normal viewer";
    EXPECT_TRUE(Sent(far).empty());
    me->hidden = 0;
    DrawGamePlayer(me);
    EXPECT_EQ(OneDraw(near).serial, Serial(me));
    EXPECT_EQ(Sent(own).size(), 2u);
    // The world's hook and the dispatcher's dead-at-war redraw are this sender.
    worldHooks.drawGamePlayer(me);
    EXPECT_EQ(Only(Sent(own), 0x20).size(), 1u);
    laterEntries.drawGamePlayer(me);
    EXPECT_EQ(Only(Sent(own), 0x20).size(), 1u);
    Sent(near);
    UseServerRoutes();
    me->dead = 1;
    // A war mode request from a dead player. The 0x72 reply has to come before the redraw; more
    // packets may follow, hence the check for at least two.
    Dispatch(own, {0x72, 0x01, 0x00, 0x32, 0x00});
    sent = Sent(own);
    ASSERT_GE(sent.size(), 2u) << Ids(sent);
    EXPECT_EQ(sent[0].id, 0x72);
    EXPECT_EQ(sent[1].id, 0x20);
}

// This drawing is a variant with its own rules: flag 0x80 although the character isn't hidden,
// pos.z for the height, and notoriety 3 where value 1 would otherwise give 6.
TEST_F(DrawingTest, HiddenFlagDrawingOfALeavingCharacter) {
    cCharacter* me = nullptr;
    const int32_t deep = Player(100, 100, 3, &me);
    cCharacter* leaving = nullptr;
    Player(101, 100, 2, &leaving);
    leaving->pos.z = 3;
    leaving->dispZ = 8;
    leaving->notoriety = 1;
    cWorldItem* mount = Wear(leaving, 0x3ECF, 25, 0x0101);
    DrawCharWithHiddenFlag(deep, leaving);
    const Drawn d = OneDraw(deep);
    EXPECT_EQ(d.flags, 0x80);
    EXPECT_EQ(d.notoriety, 3);
    EXPECT_EQ(d.z, 3);
    ASSERT_EQ(d.items.size(), 1u);
    // This viewer is a 3D client, for which DrawChar would send 0x3EBD. Here the graphic stays and
    // only gains the colour bit: 0xBECF.
    EXPECT_EQ(d.items[0], (Worn{Serial(mount), 0x3ECF | 0x8000, 25, 0x0101})) << "no 3D mount change";
    // The disconnect code reaches it through its entry.
    laterEntries.drawCharWithHiddenFlag(deep, leaving);
    EXPECT_EQ(OneDraw(deep).flags, 0x80);
    // A stabled character is left out here too, as are the invalid slot and the null character
    // below.
    leaving->stableMaster = 5;
    DrawCharWithHiddenFlag(deep, leaving);
    DrawCharWithHiddenFlag(-1, me);
    DrawCharWithHiddenFlag(deep, nullptr);
    EXPECT_TRUE(Sent(deep).empty());
}

// The move goes 40 tiles east, so one viewer sees only the old place and another only the new one.
// Checks what the mover's own client gets and that each viewer gets exactly one packet.
TEST_F(DrawingTest, TeleportRedrawsEveryView) {
    cCharacter* mover = nullptr;
    const int32_t own = Player(1000, 1000, 2, &mover);
    const int32_t oldViewer = Player(990, 1000, 2);   // saw it at 1000,1000 only
    const int32_t newViewer = Player(1045, 1000, 3);  // sees it at 1040,1000 only
    // 20 tiles from the new place. It must still be drawn, so a range check added to the redraw of
    // characters would break this.
    cCharacter* npcSameCell = Npc(1060, 1000);          // beyond sight, drawn without a range check
    cCharacter* npcOtherPlane = Npc(1041, 1000, 1);     // same cell, other plane
    cCharacter* offline = NewChar(1042, 1001);          // a player without a connection
    offline->account = 99;
    cWorldItem* nearItem = Ground(1043, 1002);
    // 35 tiles from the new place: unlike characters, items are held to the sight range.
    cWorldItem* farItem = Ground(1075, 1000);
    (void)farItem;
    mover->fixedLight = 6;

    // Copied before the move, because the redraw needs the old place to find the clients that must
    // delete the character.
    const cCoord previous = mover->pos;
    mover->SetPosition(1040, 1000, 5);
    mover->dispZ = 7;
    walksequence[static_cast<uint32_t>(own)] = 4;
    TeleportRedraw(mover, previous, false);

    const std::vector<SentPacket> mine = Sent(own);
    ASSERT_FALSE(mine.empty());
    // The height here is dispZ, 7, whereas DrawGamePlayer sends pos.z.
    ExpectGamePlayer(mine[0], *mover, 7, mover->skin, 0);
    EXPECT_EQ(walksequence[static_cast<uint32_t>(own)], -1);
    for (const SentPacket& p : mine)
        if (p.id == 0x1D) {
            EXPECT_NE(p.U32(1), Serial(mover)) << "its own client never deletes its player";
        }
    EXPECT_EQ(Only(mine, 0x11).size(), 1u) << "its status window";
    std::set<uint32_t> drawnForMe;
    // Collected as a set, since the order of the drawings doesn't matter here.
    for (const SentPacket& p : Only(mine, 0x78)) drawnForMe.insert(ReadDraw(p).serial);
    EXPECT_TRUE(drawnForMe.count(Serial(mover))) << "itself, at its new place";
    EXPECT_TRUE(drawnForMe.count(Serial(npcSameCell)));
    EXPECT_TRUE(drawnForMe.count(Serial(CharOf(newViewer))));
    EXPECT_FALSE(drawnForMe.count(Serial(npcOtherPlane))) << "another map plane";
    EXPECT_FALSE(drawnForMe.count(Serial(offline))) << "logged out, no staff, no show-all";
    EXPECT_FALSE(drawnForMe.count(Serial(CharOf(oldViewer)))) << "50 tiles away";
    const std::vector<SentPacket> light = Only(mine, 0x4F);
    ASSERT_EQ(light.size(), 1u);
    EXPECT_EQ(light[0].U8(1), 6);
    const std::vector<SentPacket> items = Only(mine, 0x1A);
    ASSERT_EQ(items.size(), 1u) << "only the item in sight";
    // The top bit of the serial in a 0x1A is a flag and not part of the serial, so it is masked
    // off before comparing.
    EXPECT_EQ(items[0].U32(3) & 0x7FFFFFFF, Serial(nearItem));

    const std::vector<SentPacket> old = Sent(oldViewer);
    ASSERT_EQ(old.size(), 1u) << Ids(old);
    EXPECT_EQ(old[0].id, 0x1D);
    EXPECT_EQ(old[0].U32(1), Serial(mover));
    const std::vector<SentPacket> fresh = Sent(newViewer);
    ASSERT_EQ(fresh.size(), 1u) << Ids(fresh);
    const Drawn d = ReadDraw(fresh[0]);
    EXPECT_EQ(d.serial, Serial(mover));
    EXPECT_EQ(d.x, 1040);
    EXPECT_EQ(d.z, 7) << "display height";
    EXPECT_EQ(mover->pos, cCoord(1040, 1000, 5, 0)) << "the mover stays where it is";

    // Show-all lets logged-out players through to the view rules, which
    // delete them for a viewer without view depth; a redraw in place sends
    // the light only once.
    TeleportRedraw(mover, mover->pos, true);
    std::vector<SentPacket> again = Sent(own);
    bool deleted = false;
    for (const SentPacket& p : Only(again, 0x1D)) deleted = deleted || p.U32(1) == Serial(offline);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(Only(again, 0x4F).empty()) << "the level has not changed";
    // Staff with view depth 2 see them drawn.
    mover->priv = 0x01;
    mover->SetViewDepth(2);
    // Show-all is off again: the view depth of a staff member is enough to bring logged-out
    // players in, and at depth 2 they are drawn instead of deleted.
    TeleportRedraw(mover, mover->pos, false);
    std::set<uint32_t> second;
    again = Sent(own);
    for (const SentPacket& p : Only(again, 0x78)) second.insert(ReadDraw(p).serial);
    EXPECT_TRUE(second.count(Serial(offline)));
    EXPECT_TRUE(second.count(Serial(npcSameCell)));
    EXPECT_FALSE(second.count(Serial(npcOtherPlane)));
}

// The viewer is 5 tiles from the old place and 10 from the new one, so it sees both and gets the
// deletion first, then the drawing. In the other order the character would vanish from its screen.
TEST_F(DrawingTest, TeleportWithoutConnectionAndThroughTheDispatcher) {
    const int32_t viewer = Player(100, 100, 2);
    cCharacter* npc = Npc(105, 100);
    const cCoord previous = npc->pos;
    npc->SetPosition(110, 100, 0);
    TeleportRedraw(npc, previous, false);
    std::vector<SentPacket> sent = Sent(viewer);
    ASSERT_EQ(sent.size(), 2u) << Ids(sent);
    EXPECT_EQ(sent[0].id, 0x1D);
    EXPECT_EQ(sent[1].id, 0x78);
    // The world's moves redraw through the same code.
    npc->MoveTo(112, 100, 0, true);
    EXPECT_EQ(Only(Sent(viewer), 0x78).size(), 1u);

    UseServerRoutes();
    cCharacter* me = CharOf(viewer);
    // A resync request from the client. The answer starts with its own 0x20, and as the player
    // hasn't moved, nothing is deleted.
    Dispatch(viewer, {0x22, 0x00, 0x00});
    sent = Sent(viewer);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].id, 0x20);
    EXPECT_EQ(sent[0].U32(1), Serial(me));
    EXPECT_EQ(Only(sent, 0x1D).size(), 0u);
}

// Each call sends a deletion, a drawing in random colours and a 0x77 for the same character. The
// last two arguments are the high and low byte of a colour that some items get instead of a random
// one.
TEST_F(DrawingTest, HallucinationInRandomColours) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    cCharacter* npc = Npc(102, 100);
    npc->dir = 5;
    Wear(npc, 0x1517, 5);
    Wear(npc, 0x1713, 6, 0x0455);
    // A fixed seed keeps the random picks the same from run to run, so the checks on variety below
    // can't fail by chance.
    ScopedSeed seed(4242);
    std::set<uint8_t> notorieties;
    bool gaveColour = false, randomColour = false;
    // Many rounds, because the checks after the loop need several notorieties and both sorts of
    // item colour to have come up.
    for (int i = 0; i < 300; ++i) {
        SendHallucinationChar(slot, npc, 0x01, 0x23);
        const std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), 3u) << Ids(sent);
        EXPECT_EQ(sent[0].id, 0x1D);
        ASSERT_EQ(sent[1].id, 0x78);
        EXPECT_EQ(sent[2].id, 0x77);
        const Drawn d = ReadDraw(sent[1]);
        EXPECT_TRUE(d.closed);
        EXPECT_EQ(d.flags, 0);
        EXPECT_LE(d.notoriety, 5);
        notorieties.insert(d.notoriety);
        EXPECT_TRUE(d.skin >= 2 && d.skin <= 1001) << d.skin;
        ASSERT_EQ(d.items.size(), 2u);
        for (const Worn& w : d.items) {
            EXPECT_TRUE(w.graphic & 0x8000) << "every item is coloured";
            EXPECT_TRUE(w.colour >= 2 && w.colour <= 1001) << w.colour;
            // Bytes 0x01 and 0x23 make colour 0x0123, which is 291 and so also lies within the
            // range checked above.
            if (w.colour == 0x0123) gaveColour = true; else randomColour = true;
        }
        const SentPacket& u = sent[2];
        ExpectClientLength(u);
        EXPECT_EQ(u.U32(1), Serial(npc));
        EXPECT_EQ(u.U16(5), npc->GetBody());
        EXPECT_EQ(u.U16(7), 102);
        EXPECT_EQ(u.U16(9), 100);
        EXPECT_EQ(u.U8(12), 5 | 0x80);
        EXPECT_EQ(u.U16(13), 0);
        EXPECT_EQ(u.U8(15), 0);
        EXPECT_EQ(u.U8(16), 3);
    }
    EXPECT_GE(notorieties.size(), 4u);
    EXPECT_TRUE(notorieties.count(3));
    EXPECT_TRUE(gaveColour && randomColour);

    // Itself: 0x20 with skin and flags 0 first.
    SendHallucinationChar(slot, me, 0, 5);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 4u) << Ids(sent);
    EXPECT_EQ(sent[0].id, 0x1D);
    ExpectGamePlayer(sent[1], *me, me->pos.z, 0, 0);
    // A logged-out player is only deleted for a non-staff viewer.
    cCharacter* offline = NewChar(101, 101);
    offline->account = 88;
    SendHallucinationChar(slot, offline, 0, 5);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x1D);
    // A hidden one is not shown at all.
    npc->hidden = 1;
    SendHallucinationChar(slot, npc, 0, 5);
    EXPECT_TRUE(Sent(slot).empty());
}

// A character that comes into the world is drawn once, at the end of the
// pass, to every client that sees it then, as its maker left it; not to one
// that was drawn it meanwhile, nor to one far off or on another plane.
TEST_F(DrawingTest, ANewCharacterIsDrawnOnceToEveryClientThatSeesIt) {
    const int32_t near = Player(100, 100, 2);
    const int32_t drawnMeanwhile = Player(104, 100, 2);
    const int32_t far = Player(140, 100, 2);
    cCharacter* elsewhere = nullptr;
    const int32_t otherPlane = Player(101, 100, 2, &elsewhere);
    elsewhere->pos.plane = 1;
    const int32_t slots[] = {near, drawnMeanwhile, far, otherPlane};

    cCharacter* npc = Npc(102, 100);
    // Only notes the character as new. The drawing waits for DrawNewChars, so that its maker can
    // finish setting it up.
    worldHooks.charEntersWorld(npc);
    for (int32_t s : slots) EXPECT_TRUE(Sent(s).empty()) << "nothing before the pass ends";
    // A drawing by any other route counts for that client, which is then passed over at the end of
    // the pass.
    DrawChar(drawnMeanwhile, npc, true);  // it came into that view on its own
    // Throws that drawing away, so that the check for silence below sees only what DrawNewChars
    // sends.
    Sent(drawnMeanwhile);
    npc->SetBody(0x00E1);  // what its maker set after making it
    npc->pos.z = 3;
    npc->dispZ = 7;
    DrawNewChars();
    const Drawn d = OneDraw(near);
    EXPECT_EQ(d.serial, Serial(npc));
    EXPECT_EQ(d.body, 0x00E1);
    EXPECT_EQ(d.z, 7) << "the display height, as when it walks into view";
    for (int32_t s : {drawnMeanwhile, far, otherPlane}) EXPECT_TRUE(Sent(s).empty()) << s;
    // The first call used up the list of new characters, so a second one finds nothing to draw.
    DrawNewChars();
    for (int32_t s : slots) EXPECT_TRUE(Sent(s).empty()) << "drawn once: " << s;

    // Drawn at once by its maker: the end of the pass adds nothing.
    cCharacter* guard = Npc(101, 101);
    worldHooks.charEntersWorld(guard);
    // Draws to the clients in sight right away and settles the pending entry, or the guard would
    // be drawn twice.
    DrawNewChar(guard);
    EXPECT_EQ(OneDraw(near).serial, Serial(guard));
    EXPECT_EQ(OneDraw(drawnMeanwhile).serial, Serial(guard));
    DrawNewChars();
    for (int32_t s : slots) EXPECT_TRUE(Sent(s).empty()) << s;

    // Gone again before the pass ended: nothing is drawn of it.
    cCharacter* gone = Npc(103, 100);
    worldHooks.charEntersWorld(gone);
    // The pending entry must not outlive the character, or DrawNewChars would work on a deleted
    // object.
    charManager->DeleteChar(gone);
    // Drops whatever the deletion itself sent, so that only the end of the pass is looked at.
    Sent(near);
    DrawNewChars();
    EXPECT_TRUE(Only(Sent(near), 0x78).empty());
}

}  // namespace
