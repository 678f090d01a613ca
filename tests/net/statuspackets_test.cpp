// Status windows, bars, skills, actions and the death packets, read back as
// the client reads them.
#include <gtest/gtest.h>

#include "net/packets_fixture.h"

namespace {

class StatusTest : public PacketsTest {
protected:
    // Reads the slot, which also empties it, and checks the id and the length the client expects.
    // If nothing arrived it returns a default packet, so the caller's later checks fail without an
    // access to sent[0].
    SentPacket One(int32_t slot, uint8_t id) {
        std::vector<SentPacket> sent = Sent(slot);
        EXPECT_EQ(sent.size(), 1u) << Ids(sent);
        if (sent.empty()) return {};
        EXPECT_EQ(sent[0].id, id);
        ExpectClientLength(sent[0]);
        return sent[0];
    }
};

// The requested form decides the length: 0 gives 43 bytes and 1 gives 66. Form 4 gives 88 in AOS
// mode and 66 otherwise, and 7 falls back to 66. The rename byte is 0xFF for the owner of a living
// pet or for a viewer with the GM bit, and 0 for oneself, another's pet or an owned ghost.
TEST_F(StatusTest, StatusWindowByViewerViewedFormAndMode) {
    enum class Viewed { Self, OwnPet, OthersPet, AsGm, Ghost };
    struct Case {
        Viewed viewed;
        int32_t form;
        bool aos;
        size_t length;
        uint8_t formByte;
        uint8_t rename;
    } cases[] = {
        {Viewed::Self, 0, false, 43, 0, 0x00},      {Viewed::Self, 1, false, 66, 1, 0x00},
        {Viewed::Self, 4, false, 66, 1, 0x00},      {Viewed::Self, 4, true, 88, 4, 0x00},
        {Viewed::Self, 7, true, 66, 1, 0x00},       {Viewed::OwnPet, 1, false, 66, 1, 0xFF},
        {Viewed::OwnPet, 0, false, 43, 0, 0xFF},    {Viewed::OthersPet, 1, false, 66, 1, 0x00},
        {Viewed::OthersPet, 4, true, 88, 4, 0x00},  {Viewed::AsGm, 1, false, 66, 1, 0xFF},
        {Viewed::Ghost, 1, false, 66, 1, 0x00},     {Viewed::Ghost, 4, true, 88, 4, 0x00},
    };
    // Returns 37 for location 0 alone, so finding 37 in the packet also proves which location the
    // sender asked for.
    packetNeighbours.calcDefense = [](const cCharacter*, int32_t location) { return location == 0 ? 37 : -1; };
    for (const Case& c : cases) {
        srvParms.AOSMODE = c.aos ? 1 : 0;
        cCharacter* viewer = nullptr;
        const int32_t slot = Player(100, 100, 2, &viewer);
        cCharacter* shown = viewer;
        if (c.viewed != Viewed::Self) {
            shown = Npc(101, 100);
            if (c.viewed == Viewed::OwnPet || c.viewed == Viewed::Ghost) shown->ownSerial = viewer->serial;
            if (c.viewed == Viewed::OthersPet) shown->ownSerial = viewer->serial + 1000;
            if (c.viewed == Viewed::AsGm) viewer->priv = 0x01;
            // Body 0x193 makes the pet a ghost. Its current hit points, stamina and mana then go
            // out as 0 although they are set below, while the maximum values stay.
            if (c.viewed == Viewed::Ghost) shown->SetBody(0x193);
        }
        // This name is 39 characters long, so the 30-byte field has to cut it inside the last
        // word.
        strcpy(shown->name, "A name of exactly thirty-one characters");
        shown->strength = 80;
        shown->dexterity = 60;
        shown->intelligence = 40;
        shown->hp = 70;
        shown->stamina = 50;
        shown->mana = 30;
        shown->weight = 123;
        shown->tithingPoints = -5;
        cWorldItem* pack = Wear(shown, 0x0E75, 21);
        cWorldItem* gold = itemManager->NewItem(true);
        gold->SetId(0x0EED);
        gold->amount = 250;
        // The gold is tied to the backpack by serial; the sender has to look inside the pack to
        // find the amount.
        gold->SetContSerial(pack->serial);

        StatusWindow(slot, shown, c.form);
        const SentPacket p = One(slot, 0x11);
        const std::string at = "viewed " + std::to_string(int(c.viewed)) + " form " + std::to_string(c.form) +
                               " aos " + std::to_string(c.aos);
        ASSERT_EQ(p.Size(), c.length) << at;
        const bool ghost = c.viewed == Viewed::Ghost;
        EXPECT_EQ(p.U32(3), static_cast<uint32_t>(shown->serial)) << at;
        EXPECT_EQ(p.Text(7, 30), "A name of exactly thirty-one c") << at;
        EXPECT_EQ(p.U16(37), ghost ? 0 : 70) << at;
        EXPECT_EQ(p.U16(39), 80) << at;
        EXPECT_EQ(p.U8(41), c.rename) << at;
        EXPECT_EQ(p.U8(42), c.formByte) << at;
        // The short form ends with the form byte at offset 42, so the offsets below exist only in
        // the longer ones. Current values are followed by their maximum, and the maximum of
        // stamina is the dexterity and that of mana the intelligence.
        if (c.length >= 66) {
            EXPECT_EQ(p.U8(43), ghost ? 1 : 0) << at << ": sex of body 0x193";
            EXPECT_EQ(p.U16(44), 80) << at;
            EXPECT_EQ(p.U16(46), 60) << at;
            EXPECT_EQ(p.U16(48), 40) << at;
            EXPECT_EQ(p.U16(50), ghost ? 0 : 50) << at;
            EXPECT_EQ(p.U16(52), 60) << at;
            EXPECT_EQ(p.U16(54), ghost ? 0 : 30) << at;
            EXPECT_EQ(p.U16(56), 40) << at;
            EXPECT_EQ(p.U32(58), 250u) << at << ": gold in the backpack";
            EXPECT_EQ(p.U16(62), 37) << at;
            EXPECT_EQ(p.U16(64), 123) << at;
        }
        if (c.length == 88) {
            // 225 and 5 do not come from the values given to the character above; they are fixed
            // in the packet.
            EXPECT_EQ(p.U16(66), 225) << at;
            EXPECT_EQ(p.U8(68), 5) << at;
            EXPECT_EQ(p.U8(69), 0) << at;
            for (size_t i = 70; i < 84; ++i) EXPECT_EQ(p.U8(i), 0) << at << " byte " << i;
            EXPECT_EQ(p.U32(84), 0xFFFFFFFBu) << at << ": tithing sign-extended";
        }
    }
}

TEST_F(StatusTest, StatusWindowRefusals) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    StatusWindow(slot, nullptr, 1);
    StatusWindow(-1, me, 1);
    StatusWindow(129, me, 1);
    EXPECT_TRUE(Sent(slot).empty());
    // Without armour rules the armour is 0; without a backpack no gold.
    StatusWindow(slot, me, 1);
    const SentPacket p = One(slot, 0x11);
    EXPECT_EQ(p.U16(62), 0);
    EXPECT_EQ(p.U32(58), 0u);
    // A viewer that does not resolve is reported.
    currchar[static_cast<uint32_t>(slot)] = 99999;
    // The character to show is valid here. It is the viewer's own index that leads nowhere, which
    // must be logged and must stop the packet.
    StatusWindow(slot, me, 1);
    EXPECT_TRUE(Logged('C', "invalid char index <99999>"));
    EXPECT_TRUE(Sent(slot).empty());
}

// Hit points go to every client in range, while mana and stamina go to the character's own client
// alone. Each packet has the maximum first, taken from strength, intelligence or dexterity, and
// then the current value.
TEST_F(StatusTest, StatBarsReachTheirRecipients) {
    cCharacter* me = nullptr;
    const int32_t own = Player(100, 100, 2, &me);
    const int32_t near = Player(110, 100);
    const int32_t far = Player(130, 100);
    me->strength = 90;
    me->hp = 45;
    me->intelligence = 20;
    me->mana = 7;
    me->dexterity = 33;
    me->stamina = 11;
    struct Case {
        int32_t kind;
        uint8_t id;
        uint16_t max, current;
        bool toNear;
    } cases[] = {{0, 0xA1, 90, 45, true}, {1, 0xA2, 20, 7, false}, {2, 0xA3, 33, 11, false}};
    for (const Case& c : cases) {
        UpdateStatBar(me, c.kind);
        auto sent = SentAll({own, near, far});
        ASSERT_EQ(sent[0].size(), 1u) << c.kind;
        const SentPacket& p = sent[0][0];
        EXPECT_EQ(p.id, c.id);
        ExpectClientLength(p);
        EXPECT_EQ(p.U32(1), static_cast<uint32_t>(me->serial));
        EXPECT_EQ(p.U16(5), c.max);
        EXPECT_EQ(p.U16(7), c.current);
        EXPECT_EQ(sent[1].size(), c.toNear ? 1u : 0u) << c.kind;
        EXPECT_TRUE(sent[2].empty()) << c.kind;
    }
    // The world's hit-point changes go through the same sender.
    me->DecreaseHp(5);
    // DecreaseHp sends the bar without a further call: 45 - 5 gives the 40 that the neighbour
    // sees.
    auto sent = SentAll({own, near});
    ASSERT_EQ(sent[1].size(), 1u);
    EXPECT_EQ(sent[1][0].U16(7), 40);
    // A kind above 2 or a missing character sends nothing.
    UpdateStatBar(me, 3);
    UpdateStatBar(nullptr, 0);
    EXPECT_TRUE(Sent(own).empty());
    // An NPC has no own client for the other bars.
    cCharacter* npc = Npc(101, 100);
    UpdateStatBar(npc, 1);
    EXPECT_TRUE(Sent(own).empty());
}

// The list has 49 skills, or 52 in AOS mode, at 7 bytes each, between 4 bytes of header and a
// closing zero word: 4 + 7 * 49 + 2 is 349 and 4 + 7 * 52 + 2 is 370.
TEST_F(StatusTest, SkillListOfBothSizes) {
    for (bool aos : {false, true}) {
        srvParms.AOSMODE = aos ? 1 : 0;
        cCharacter* me = nullptr;
        const int32_t slot = Player(100, 100, 2, &me);
        for (int i = 0; i < kSkillSlots; ++i) {
            me->baseSkill[i] = static_cast<uint16_t>(100 + i);
            // A stored value of 1 can never be mistaken for the result of the update hook, which
            // sets 1000 above the base: skill 5 has base 105 and must go out as 1105.
            me->skill[i] = static_cast<uint16_t>(1);
            // Every fourth skill gets 7, which is not a lock state and must go out as 0; the
            // others run through 0, 1 and 2.
            me->skillLock[i] = static_cast<uint8_t>(i % 4 == 3 ? 7 : i % 3);
        }
        // The skills code recomputes each skill before it is sent.
        static std::vector<int32_t> asked;
        // The vector is static so that the lambda can reach it without a capture, which means it
        // also keeps the first round's entries unless it is cleared.
        asked.clear();
        packetNeighbours.updateSkillLevel = [](cCharacter* c, int32_t skill) {
            asked.push_back(skill);
            c->skill[skill] = static_cast<uint16_t>(c->baseSkill[skill] + 1000);
        };
        SendSkillList(slot);
        const SentPacket p = One(slot, 0x3A);
        const int count = aos ? 52 : 49;
        ASSERT_EQ(p.Size(), aos ? 370u : 349u);
        EXPECT_EQ(asked.size(), static_cast<size_t>(count));
        EXPECT_EQ(p.U8(3), 0x00);
        for (int i = 0; i < count; ++i) {
            const size_t at = 4 + 7 * static_cast<size_t>(i);
            // The full list counts skills from 1, because a 0 in this place marks the end of the
            // list.
            EXPECT_EQ(p.U16(at), i + 1);
            EXPECT_EQ(p.U16(at + 2), 1100 + i);
            EXPECT_EQ(p.U16(at + 4), 100 + i);
            EXPECT_EQ(p.U8(at + 6), i % 4 == 3 ? 0 : i % 3) << "skill " << i;
        }
        EXPECT_EQ(p.U16(p.Size() - 2), 0u);
    }
    // Without the skills code the stored effective value goes out.
    packetNeighbours.updateSkillLevel = nullptr;
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    me->skill[5] = 432;
    SendSkillList(slot);
    // Skill 5 begins at 4 + 7 * 5, and the effective value follows its two-byte id.
    EXPECT_EQ(One(slot, 0x3A).U16(4 + 7 * 5 + 2), 432);
}

// The single update is the 4-byte header and one 7-byte entry, with 0xFF at offset 3 where the
// full list has 0. Its skill number counts from 0, unlike the list's, so 52 goes out as 52.
TEST_F(StatusTest, SingleSkillUpdate) {
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    me->skill[52] = 600;
    me->baseSkill[52] = 550;
    me->skillLock[52] = 7;
    me->skill[0] = 10;
    me->skillLock[0] = 2;
    UpdateSkill(slot, 52);
    SentPacket p = One(slot, 0x3A);
    ASSERT_EQ(p.Size(), 11u);
    EXPECT_EQ(p.U8(3), 0xFF);
    EXPECT_EQ(p.U16(4), 52);
    EXPECT_EQ(p.U16(6), 600);
    EXPECT_EQ(p.U16(8), 550);
    EXPECT_EQ(p.U8(10), 0) << "a lock of 7 goes out as 0";
    UpdateSkill(slot, 0);
    p = One(slot, 0x3A);
    EXPECT_EQ(p.U16(4), 0);
    EXPECT_EQ(p.U8(10), 2);
    // 52 is the last valid number; anything outside 0 to 52 is dropped without a packet.
    UpdateSkill(slot, 53);
    UpdateSkill(slot, -1);
    EXPECT_TRUE(Sent(slot).empty());
}

TEST_F(StatusTest, DispatcherStatusAndSkillRequests) {
    UseServerRoutes();
    cCharacter* me = nullptr;
    const int32_t slot = Player(100, 100, 2, &me);
    // Builds the 10-byte request: the type at offset 5 and the character's serial at 6, high byte
    // first. Type 4 asks for the status window and type 5 for the skill list.
    auto request = [](uint8_t type, const cCharacter* c) {
        Bytes p(10, 0);
        p[0] = 0x34;
        p[5] = type;
        Bytes s = Be32(static_cast<uint32_t>(c->serial));
        std::copy(s.begin(), s.end(), p.begin() + 6);
        return p;
    };
    Dispatch(slot, request(4, me));
    SentPacket p = One(slot, 0x11);
    EXPECT_EQ(p.Size(), 66u);
    Dispatch(slot, request(5, me));
    EXPECT_EQ(One(slot, 0x3A).Size(), 349u);
}

// An action is shown to the character's own client as well as to those in range. Only the serial
// and the action number vary by call here; the test pins the remaining fields to constants.
TEST_F(StatusTest, ActionsAttackReplyAndDeathPackets) {
    cCharacter* me = nullptr;
    const int32_t own = Player(100, 100, 2, &me);
    const int32_t near = Player(105, 100);
    const int32_t far = Player(200, 100);

    SendCharAction(me, 0x0110);
    auto sent = SentAll({own, near, far});
    ASSERT_EQ(sent[0].size(), 1u);
    ASSERT_EQ(sent[1].size(), 1u);
    EXPECT_TRUE(sent[2].empty());
    const SentPacket& a = sent[1][0];
    EXPECT_EQ(a.id, 0x6E);
    ExpectClientLength(a);
    EXPECT_EQ(a.U32(1), static_cast<uint32_t>(me->serial));
    EXPECT_EQ(a.U16(5), 0x0110);
    EXPECT_EQ(a.U16(7), 5);
    EXPECT_EQ(a.U16(9), 1);
    EXPECT_EQ(a.U8(11), 0);
    EXPECT_EQ(a.U8(12), 0);
    EXPECT_EQ(a.U8(13), 1);

    SendAttackReply(own, 0x00ABCDEF);
    SentPacket r = One(own, 0xAA);
    EXPECT_EQ(r.U32(1), 0x00ABCDEFu);

    cWorldItem* corpse = Ground(100, 100, 0x2006);
    SendDeathAnimation(me, corpse);
    // Reading all three slots together also shows that the attack reply left nothing behind for
    // the neighbour.
    sent = SentAll({own, near, far});
    EXPECT_TRUE(sent[0].empty()) << "the dead character's own client sees no death animation";
    ASSERT_EQ(sent[1].size(), 1u);
    EXPECT_TRUE(sent[2].empty());
    const SentPacket& d = sent[1][0];
    EXPECT_EQ(d.id, 0xAF);
    ExpectClientLength(d);
    EXPECT_EQ(d.U32(1), static_cast<uint32_t>(me->serial));
    EXPECT_EQ(d.U32(5), static_cast<uint32_t>(corpse->serial));
    EXPECT_EQ(d.U32(9), 0u);

    // The menu is sent with 0 in its single data byte.
    SendResurrectMenu(own);
    EXPECT_EQ(One(own, 0x2C).U8(1), 0);
}

}  // namespace
