// Spellbooks shown to their owner: the new-style content of the three kinds
// and the old-style container of scrolls, and the books that may be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "interact/interact_fixture.h"
#include "magic/spellmanager_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// The refusal tests compare the whole text, so any change of wording in the server has to be
// repeated here.
constexpr const char* kNotAtHand =
    "In order to open spellbook, it must be equipped in your hand or in the first layer of your backpack.";

// Reduces packets to their ids in sending order, so a test can check which of two packets went out
// first.
std::vector<uint8_t> Ids(const std::vector<SentPacket>& sent) {
    std::vector<uint8_t> out;
    for (const auto& p : sent) out.push_back(p.id);
    return out;
}

// One playing character with a backpack. Each test installs its own spell script and sets AOSMODE,
// which chooses between the new-style content packet and the old-style list of scrolls.
class SpellbookViewTest : public InteractTest {
protected:
    // The mode is saved before a test can change it. The last call takes the packets that setting
    // up the player and pack produced, so the first Open returns only its own.
    void SetUp() override {
        InteractTest::SetUp();
        savedAos_ = srvParms.AOSMODE;
        slot_ = Playing(100, 100, 2, &me_);
        pack_ = PackOf(me_);
        Sent(slot_);
    }
    // AOSMODE is a global server setting, so it is put back or later tests would run in the wrong
    // mode.
    void TearDown() override {
        srvParms.AOSMODE = savedAos_;
        InteractTest::TearDown();
    }
    // The type gives the kind of book: 9 magery, 35 necromancy, 36 chivalry. The two words hold
    // one bit per spell, counted from the book's first: more covers places 1 to 32 and more2
    // places 33 to 64, so spell 64 is 0x80000000 in more2.
    cWorldItem* Book(int32_t container, int32_t type, uint32_t more = 0, uint32_t more2 = 0) {
        cWorldItem* book = Inside(container, 0x0EFA);
        book->type = type;
        book->SetMore(more);
        book->SetMoreB(more2);
        return book;
    }
    // A null book leaves it to the manager to find one of the wanted kind on the character. The
    // packets are taken from the queue, so each call sees only its own answer.
    std::vector<SentPacket> Open(cWorldItem* book, int32_t kind) {
        SpellManager->OpenSpellbook(me_, book, kind);
        return Sent(slot_);
    }
    // Id 0xBF is shared by many subcommands, so the word at offset 3 must also be 0x1B. The result
    // points into the vector passed in, which has to outlive it; null means no content was sent.
    static const SentPacket* Content(const std::vector<SentPacket>& sent) {
        for (const auto& p : sent)
            if (p.id == 0xBF && p.U16(3) == 0x1B) return &p;
        return nullptr;
    }

    int8_t savedAos_ = 0;
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

TEST_F(SpellbookViewTest, NewStyleContentByKind) {
    ScopedSpellManager spells(SpellSections({1}));
    srvParms.AOSMODE = 1;
    // The content bytes go out lowest first. For magery, 5 is binary 101, spells 1 and 3. For
    // chivalry, 0x0102 becomes the bytes 2 and 1: bit 1 is spell 202 and bit 8 is spell 209.
    struct Case {
        const char* what;
        int32_t type, kind;
        uint32_t more, more2;
        uint16_t graphic, first;
        std::vector<uint8_t> bits;  // bytes 15 to 22
    } cases[] = {
        {"magery, spells 1, 3 and 64", 9, 0, 5, 0x80000000u, 0x0EFA, 1, {5, 0, 0, 0, 0, 0, 0, 0x80}},
        {"necromancy, its first spell", 35, 1, 1, 0, 0x2253, 101, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"chivalry", 36, 2, 0x0102, 0, 0x2252, 201, {2, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        cWorldItem* book = Book(pack_->serial, c.type, c.more, c.more2);
        const auto sent = Open(book, c.kind);
        // The opening packet carries 0xFFFF where an ordinary container has its gump number, which
        // tells the client to show a spellbook.
        const auto opens = OfId(sent, 0x24);
        ASSERT_EQ(opens.size(), 1u) << c.what;
        EXPECT_EQ(opens[0].Size(), 7u) << c.what;
        EXPECT_EQ(opens[0].U32(1), static_cast<uint32_t>(book->serial)) << c.what;
        EXPECT_EQ(opens[0].U16(5), 0xFFFF) << c.what;
        const SentPacket* content = Content(sent);
        ASSERT_NE(content, nullptr) << c.what;
        EXPECT_EQ(content->Size(), 23u) << c.what;
        // The length field must match the real size: 15 bytes of header and 8 bytes of spell bits
        // make 23.
        EXPECT_EQ(content->U16(1), 23) << c.what;
        EXPECT_EQ(content->U16(5), 1) << c.what;
        EXPECT_EQ(content->U32(7), static_cast<uint32_t>(book->serial)) << c.what;
        EXPECT_EQ(content->U16(11), c.graphic) << c.what;
        EXPECT_EQ(content->U16(13), c.first) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(content->bytes.begin() + 15, content->bytes.end()), c.bits) << c.what;
        // Removed so that the next case starts without a spellbook in the pack.
        itemManager->DeleteItem(book);
    }
}

TEST_F(SpellbookViewTest, AChivalryBookShowsTheTithingStatusFirst) {
    ScopedSpellManager spells(SpellSections({201}));
    Book(pack_->serial, 36, 1);
    srvParms.AOSMODE = 1;
    std::vector<uint8_t> order;
    // No book is passed, so the one in the pack has to be found by its kind. Other packets sent
    // along the way are filtered out, and only the order of these three counts.
    for (uint8_t id : Ids(Open(nullptr, 2)))
        if (id == 0x24 || id == 0x11 || id == 0xBF) order.push_back(id);
    EXPECT_EQ(order, (std::vector<uint8_t>{0x24, 0x11, 0xBF}));

    srvParms.AOSMODE = 0;
    // There is no necromancy book in the pack, yet kind 1 gets the mode message and not the one
    // about a missing book: the mode is checked first.
    for (int32_t kind : {1, 2}) {
        const auto sent = Open(nullptr, kind);
        EXPECT_EQ(SysTexts(sent), Texts{"Server must run in AOS mode to open this spellbook"}) << kind;
        EXPECT_TRUE(OfId(sent, 0x24).empty()) << kind;
    }
}

TEST_F(SpellbookViewTest, WhichBooksOpen) {
    ScopedSpellManager spells(SpellSections({1}));
    cWorldItem* bag = Inside(pack_->serial, 0x0E76);
    bag->type = 1;
    // The book lies one level down, inside a bag in the backpack. New style still opens it, while
    // old style wants it directly in the pack.
    cWorldItem* inBag = Book(bag->serial, 9, 1);
    cWorldItem* ground = Ground(101, 100, 0x0EFA);
    ground->type = 9;
    struct Case {
        const char* what;
        cWorldItem* book;
        int8_t aos;
        bool opens;
    } cases[] = {
        {"in a bag, new style", inBag, 1, true},
        {"in a bag, old style", inBag, 0, false},
        {"on the ground, new style", ground, 1, false},
        {"on the ground, old style", ground, 0, false},
    };
    for (const Case& c : cases) {
        srvParms.AOSMODE = c.aos;
        const auto sent = Open(c.book, 0);
        // Each case has exactly one outcome: an opening packet and no message, or the refusal
        // alone.
        EXPECT_EQ(OfId(sent, 0x24).size(), c.opens ? 1u : 0u) << c.what;
        EXPECT_EQ(SysTexts(sent), c.opens ? Texts{} : Texts{kNotAtHand}) << c.what;
    }
}

TEST_F(SpellbookViewTest, WithoutABackpackOnlyAWornBookOpens) {
    ScopedSpellManager spells(SpellSections({1}));
    srvParms.AOSMODE = 1;
    // From here pack_ points to a deleted item and must not be used in this test.
    itemManager->DeleteItem(pack_);
    cWorldItem* ground = Ground(101, 100, 0x0EFA);
    ground->type = 9;
    EXPECT_EQ(SysTexts(Open(ground, 0)), Texts{kNotAtHand});
    // With the character itself as container and a hand layer, the book counts as worn and needs
    // no backpack.
    cWorldItem* held = Book(me_->serial, 9, 1);
    held->layer = 1;
    const auto sent = Open(held, 0);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_NE(Content(sent), nullptr);
    EXPECT_TRUE(OfId(sent, 0x1A).empty() && OfId(sent, 0x25).empty()) << "a book in the hand is not sent again";
}

TEST_F(SpellbookViewTest, TheActionPacketWithNoBookAnywhere) {
    ScopedSpellManager spells(SpellSections({1}));
    for (int8_t aos : {1, 0}) {
        srvParms.AOSMODE = aos;
        // Goes through the packet dispatcher instead of calling OpenSpellbook, to cover the
        // client's own request. The fixture makes no book, so both modes have to refuse.
        Dispatch(slot_, Variable(0x12, {0x43, '1', 0}));
        EXPECT_EQ(SysTexts(Sent(slot_)), Texts{kNotAtHand}) << static_cast<int>(aos);
    }
}

TEST_F(SpellbookViewTest, OldStyleScrollsOfKnownSpells) {
    // Spell 2 is in the book but not in the script: it is left out.
    ScopedSpellManager spells(SpellSections({1, 3, 64}));
    srvParms.AOSMODE = 0;
    // 0x7 sets spells 1, 2 and 3, and the top bit of the second word sets spell 64. With spell 2
    // missing from the script, three scrolls remain.
    cWorldItem* book = Book(pack_->serial, 9, 0x7, 0x80000000u);
    const auto sent = Open(book, 0);
    const auto lists = OfId(sent, 0x3C);
    ASSERT_EQ(lists.size(), 1u);
    const SentPacket& list = lists[0];
    // Five bytes of header (id, length, count) and 19 bytes for each scroll: 62 in all.
    ASSERT_EQ(list.Size(), 5u + 19u * 3u);
    EXPECT_EQ(list.U16(1), 5 + 19 * 3);
    EXPECT_EQ(list.U16(3), 3);
    const uint8_t spellsShown[] = {1, 3, 64};
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = 5 + 19 * i;
        // The scrolls are not real items. Their serials are built from the spell number, so spell
        // 64 is 0x41000040.
        EXPECT_EQ(list.U32(at), 0x41000000u | spellsShown[i]) << i;
        EXPECT_EQ(list.U16(at + 4), 0x1F2E) << i;
        EXPECT_EQ(list.U8(at + 6), 0) << i;
        // The amount field carries the spell number, which is what tells the scrolls apart, as
        // they all share one graphic.
        EXPECT_EQ(list.U16(at + 7), spellsShown[i]) << i;
        EXPECT_EQ(list.U16(at + 9), 0x48) << i;
        EXPECT_EQ(list.U16(at + 11), 0x7D) << i;
        EXPECT_EQ(list.U32(at + 13), static_cast<uint32_t>(book->serial)) << i;
        EXPECT_EQ(list.U16(at + 17), 0) << i;
    }
    std::vector<uint8_t> order;
    for (uint8_t id : Ids(sent))
        if (id == 0x24 || id == 0x3C) order.push_back(id);
    EXPECT_EQ(order, (std::vector<uint8_t>{0x24, 0x3C}));

    // An empty book, or one whose spells the script lacks: only the opening.
    for (uint32_t more : {0u, 0x2u}) {
        // 0x2 is spell 2 alone, which the script lacks. The second word has to be cleared as well,
        // or spell 64 would still be listed.
        book->SetMore(more);
        book->SetMoreB(0);
        const auto again = Open(book, 0);
        EXPECT_EQ(OfId(again, 0x24).size(), 1u) << more;
        EXPECT_TRUE(OfId(again, 0x3C).empty()) << more;
        EXPECT_TRUE(OfId(again, 0xBF).empty()) << more;
    }
}

}  // namespace
