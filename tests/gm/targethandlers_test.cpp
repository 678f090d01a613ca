// The six handler targets: what each family accepts, and each action.
#include "gm/gm_fixture.h"
#include "net/prompts.h"

// Each test runs as one GM on one connection. A command or a direct cursor sets the awaited target
// number and its arguments, Answer plays the client's click, and the test then looks at the object
// and the texts.
class TargetHandlerTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        slot_ = Staff(1, 0, &gm_);
        s_ = static_cast<uint32_t>(slot_);
    }

    // Sends the cursor as its command would and answers it on `serial`.
    SlotOutput Target(int32_t number, uint32_t serial) {
        // Bypasses the command line, so nothing fills in the arguments: a test has to set addx,
        // addid1 or the stored text itself before calling.
        TargetCursor(slot_, number, "x");
        // Throws away the cursor and prompt, so what is returned comes from the answer alone.
        Output(slot_);
        Answer(slot_, serial);
        return Output(slot_);
    }

    // Gives an empty string when nothing was said, so a silent reply fails a comparison instead of
    // reading past an empty list.
    static std::string Last(const SlotOutput& out) { return out.messages.empty() ? "" : out.messages.back(); }

    cCharacter* gm_ = nullptr;
    int32_t slot_ = 0;
    // The same slot as slot_, unsigned for indexing the arrays kept per connection.
    uint32_t s_ = 0;
};

TEST_F(TargetHandlerTest, FamiliesRefuseWhatTheyDoNotTake) {
    cWorldItem* item = GroundItem();
    cCharacter* npc = Npc();
    // Arguments for whichever action gets through. The 5 serves as the height for target 5 and as
    // the amount for target 23, which the checks after the loop rely on.
    addx[s_] = 5;
    addid1[s_] = 1;
    StoreCommandText(slot_, "Name");
    // Serials from 0x40000000 up are items, so this one is looked up as an item and the next as a
    // character; neither exists. Serial 0 falls on the character side, hence the character text
    // for it in the object family.
    const uint32_t missingItem = 0x4FFFFFF0u;
    const uint32_t missingChar = 0x00FFFFF0u;
    const struct {
        int32_t number;
        // Used in the trace text only; the family itself follows from the number.
        const char* kind;
        uint32_t serial;
        const char* message;  // "" when the action ran
    } cases[] = {
        {1, "object", 0, "That is not a valid character."},
        {1, "object", missingChar, "That is not a valid character."},
        {1, "object", missingItem, "That is not a valid item."},
        {5, "object", static_cast<uint32_t>(item->serial), ""},
        {5, "object", static_cast<uint32_t>(npc->serial), ""},
        {22, "char", static_cast<uint32_t>(item->serial), "That is not a character."},
        {22, "char", 0, "That is not a character."},
        {23, "item", static_cast<uint32_t>(npc->serial), "That is not an item."},
        {23, "item", missingItem, "That is not an item."},
        {23, "item", static_cast<uint32_t>(item->serial), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + c.kind + " " + std::to_string(c.serial));
        const SlotOutput out = Target(c.number, c.serial);
        if (c.message[0] != 0) {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], c.message);
        } else {
            EXPECT_TRUE(out.messages.empty());
        }
    }
    // An empty answer alone could also mean that nothing happened. These values show that targets
    // 5 and 23 really ran.
    EXPECT_EQ(item->pos.z, 5);
    EXPECT_EQ(npc->pos.z, 5);
    EXPECT_EQ(item->amount, 5);
}

TEST_F(TargetHandlerTest, SetZAndAddZKeepTheLowByteSigned) {
    // Heights are signed bytes, and a result outside -128 to 127 wraps. 200 becomes 200 - 256 =
    // -56; 10 + 255 = 265 becomes 9; 127 + 1 = 128 becomes -128. INCZ 255 therefore lowers by one.
    const struct {
        const char* line;
        int8_t start;
        int8_t expected;
    } cases[] = {
        {"'NEWZ 200", 10, -56}, {"'NEWZ 5", -20, 5},   {"'NEWZ -3", 0, -3},
        {"'INCZ 255", 10, 9},   {"'INCZ 1", 127, -128}, {"'INCZ 20", -30, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh object for each case, so every sum starts from the start value in the table.
        cWorldItem* item = GroundItem(c.start);
        Say(slot_, c.line);
        Answer(slot_, static_cast<uint32_t>(item->serial));
        EXPECT_EQ(item->pos.z, c.expected);

        cCharacter* npc = Npc(c.start);
        // A character holds its height twice. Both copies begin equal and must end equal, so a
        // handler that changed pos.z alone would fail here.
        npc->dispZ = c.start;
        Say(slot_, c.line);
        Output(slot_);
        Answer(slot_, static_cast<uint32_t>(npc->serial));
        EXPECT_EQ(npc->pos.z, c.expected);
        EXPECT_EQ(npc->dispZ, c.expected);
    }
}

TEST_F(TargetHandlerTest, NewZIsSeenByTheClient) {
    cCharacter* npc = Npc(0);
    Say(slot_, "'NEWZ 7");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(npc->serial));
    // The redraw carries the new z: a 0x77 or 0x78 with z at byte 11 or 13.
    bool seen = false;
    for (const SentPacket& p : Output(slot_).packets) {
        // The serial is compared first because the output may hold packets about others. In 0x77
        // it sits at byte 1; 0x78 carries a two-byte length before it, which moves serial and
        // height two bytes further on.
        if (p.id == 0x77 && p.U32(1) == static_cast<uint32_t>(npc->serial)) seen = seen || p.U8(11) == 7;
        if (p.id == 0x78 && p.U32(3) == static_cast<uint32_t>(npc->serial)) seen = seen || p.U8(13) == 7;
    }
    EXPECT_TRUE(seen);
}

TEST_F(TargetHandlerTest, RemoveDeletesNpcsAndItemsButNotPlayers) {
    cCharacter* player = NewChar(101, 101);
    Online(player);
    // Together with being online this makes the target a player and not an NPC, which is the
    // difference REMOVE has to notice.
    player->account = 7;
    cCharacter* npc = Npc();
    cWorldItem* item = GroundItem();
    // Serials are copied first because the objects are deleted below; afterwards they can be
    // looked up by serial but not read through the old pointers.
    const int32_t itemSerial = item->serial;
    const int32_t npcSerial = npc->serial;
    const int32_t playerSerial = player->serial;

    Say(slot_, "'REMOVE");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(playerSerial));
    EXPECT_EQ(Last(Output(slot_)), "You can't delete players");
    EXPECT_NE(FindCharBySerial(playerSerial), nullptr);

    Say(slot_, "'REMOVE");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(npcSerial));
    EXPECT_EQ(Output(slot_).messages.front(), "Removing character.");
    // The text is sent either way the deletion goes, so the lookup is what proves the character
    // has left the world.
    EXPECT_EQ(FindCharBySerial(npcSerial), nullptr);

    Say(slot_, "'REMOVE");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(itemSerial));
    EXPECT_EQ(Output(slot_).messages.front(), "Removing item.");
    EXPECT_EQ(FindItemBySerial(itemSerial), nullptr);
}

// The limit is 64000 although the field could hold up to 65535, so 64001 is refused by rule and
// not by overflow. A -1 must be refused as well: stored in 16 unsigned bits it would turn into
// 65535.
TEST_F(TargetHandlerTest, SetAmountLimits) {
    const struct {
        const char* line;
        uint16_t expected;
        const char* message;
    } cases[] = {
        {"'SETAMOUNT 64000", 64000, nullptr},
        {"'SETAMOUNT 64001", 3, "No amounts over 64k in a pile!"},
        {"'SETAMOUNT 1", 1, nullptr},
        {"'SETAMOUNT 0", 3, "Amounts must be at least 1."},
        {"'SETAMOUNT -1", 3, "Amounts must be at least 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        cWorldItem* item = GroundItem();
        // A starting amount that no line asks for, so a refused command can be told from one that
        // stored its value.
        item->amount = 3;
        Say(slot_, c.line);
        Output(slot_);
        Answer(slot_, static_cast<uint32_t>(item->serial));
        const SlotOutput out = Output(slot_);
        EXPECT_EQ(item->amount, c.expected);
        if (c.message) {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], c.message);
        } else {
            EXPECT_TRUE(out.messages.empty());
        }
    }
}

TEST_F(TargetHandlerTest, RenameCharactersItemsAndTheSecondName) {
    cCharacter* npc = Npc();
    snprintf(npc->name, sizeof npc->name, "old");
    cWorldItem* item = GroundItem();
    snprintf(item->name, sizeof item->name, "old");
    snprintf(item->name2, sizeof item->name2, "old2");
    // 49 characters are accepted and 50 refused, for the name and the second name alike: a longer
    // text is turned down whole, not cut to fit. Control characters such as a line break are
    // refused too.
    const struct {
        std::string text;
        int32_t second;  // addx: 1 for RENAME2
        bool item;
        const char* message;
    } cases[] = {
        {"Grimbold", 0, false, nullptr},
        {std::string(49, 'n'), 0, false, nullptr},
        {std::string(50, 'm'), 0, false, "That text is too long."},
        {"Sword", 0, true, nullptr},
        {"Blade of Night", 1, true, nullptr},
        {std::string(50, 'z'), 1, true, "That text is too long."},
        {"line\nbreak", 0, true, "That text is not allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Read anew in each round, since earlier cases have already renamed the objects. When the
        // second name is set, for example, the first still holds Sword from the case before.
        const std::string nameBefore = c.item ? item->name : npc->name;
        const std::string name2Before = item->name2;
        // Stored directly and accepted even when too long or malformed, so the refusal under test
        // comes from the target's handler.
        ASSERT_TRUE(StoreCommandText(slot_, c.text.c_str()));
        addx[s_] = c.second;
        const SlotOutput out =
            Target(1, static_cast<uint32_t>(c.item ? item->serial : npc->serial));
        if (c.message) {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], c.message);
            EXPECT_EQ(std::string(c.item ? item->name : npc->name), nameBefore);
            // A refusal must leave both names alone, not just the one that was asked for.
            EXPECT_EQ(std::string(item->name2), name2Before);
        } else if (!c.item) {
            EXPECT_EQ(std::string(npc->name), c.text);
        } else if (c.second == 1) {
            EXPECT_EQ(std::string(item->name2), c.text);
            // With addx at 1 the text goes to name2, and the name has to stay as it was.
            EXPECT_EQ(std::string(item->name), nameBefore);
        } else {
            EXPECT_EQ(std::string(item->name), c.text);
        }
    }
}

TEST_F(TargetHandlerTest, BoltUsesTheTypedValuesOrTheGlobalAnimation) {
    ScopedSeed seed(7);  // the lightning's random points
    cCharacter* npc = Npc();
    npc->hp = 50;
    // Counts packets by their first byte; each comparison adds 0 or 1.
    auto count = [](const SlotOutput& out, uint8_t id) {
        size_t n = 0;
        for (const SentPacket& p : out.packets) n += p.id == id;
        return n;
    };
    // One value: the global animation, which is unset: one bolt and its thunder.
    Say(slot_, "'BOLT 10");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(npc->serial));
    SlotOutput out = Output(slot_);
    EXPECT_EQ(count(out, 0x70), 1u);
    ASSERT_EQ(count(out, 0x54), 1u);
    for (const SentPacket& p : out.packets) {
        if (p.id == 0x54) {
            // The sound number follows the id and a mode byte, so it is read at byte 2.
            EXPECT_EQ(p.U16(2), 0x29);
        }
    }
    EXPECT_EQ(npc->hp, 50) << "the bolt harms nothing";
    EXPECT_EQ(npc->dead, 0);

    // Two values: 334 strikes to random points with them, not the global pair
    // (the watcher sees the ones that land within its sight).
    Say(slot_, "'BOLT 12 34");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(npc->serial));
    out = Output(slot_);
    // A range and not an exact count, because how many of the 334 strikes fall within sight
    // depends on the random points.
    EXPECT_GT(count(out, 0x70), 100u);
    EXPECT_LE(count(out, 0x70), 334u);
    // The thunder belongs to the single bolt; the lightning form sends none.
    EXPECT_EQ(count(out, 0x54), 0u);
    for (const SentPacket& p : out.packets) {
        if (p.id == 0x70) {
            // The two typed values are hexadecimal bytes joined high first: 12 and 34 give 0x1234.
            EXPECT_EQ(p.U16(10), 0x1234);
        }
    }

    // One value with a global pair set: lightning with the pair.
    boltAnimation[0] = 0x05;
    boltAnimation[1] = 0x06;
    // The single typed value is not used as an animation. The global pair decides both the form
    // and the graphic: 05 and 06 give 0x0506.
    Say(slot_, "'BOLT 12");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(npc->serial));
    out = Output(slot_);
    EXPECT_GT(count(out, 0x70), 100u);
    EXPECT_LE(count(out, 0x70), 334u);
    for (const SentPacket& p : out.packets) {
        if (p.id == 0x70) {
            EXPECT_EQ(p.U16(10), 0x0506);
        }
    }
}
