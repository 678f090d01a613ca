// Target replies from their bytes: cancel, the checks every target passes,
// the number acted on, the last-target serial, the number registry and the
// cases handled by the reply dispatcher itself.
#include <set>

#include "gm/gm_fixture.h"
#include "net/prompts.h"

namespace {

TargetContext captured;
int captures = 0;
// Copies the context, so a test can read it after the reply has been handled. The counter tells a
// second call with equal contents from no call at all.
void Capture(const TargetContext& t) {
    captured = t;
    ++captures;
}

}  // namespace

class TargetReplyTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // Both live at namespace scope and would otherwise carry over from the test before.
        captures = 0;
        captured = TargetContext{};
    }
};

TEST_F(TargetReplyTest, RegistryHoldsExactlyTheNumbersWithACase) {
    std::set<int32_t> expected;
    // First and last number of each run, both included. The gaps matter as much as the runs: 58,
    // for instance, is used below as a number without a case.
    const int32_t ranges[][2] = {{0, 57},    {59, 72},   {75, 82},   {86, 90},   {100, 101}, {105, 124}, {126, 136},
                                 {150, 156}, {160, 160}, {162, 162}, {164, 167}, {170, 181}, {183, 186}, {198, 207},
                                 {209, 210}, {212, 215}, {220, 221}, {223, 237}, {240, 240}, {245, 245}, {247, 247},
                                 {249, 255}, {259, 262}, {299, 302}, {350, 351}};
    for (const auto& r : ranges)
        for (int32_t n = r[0]; n <= r[1]; ++n) expected.insert(n);
    // Checks the table itself before it is used: a mistyped bound would change the total of 200.
    ASSERT_EQ(expected.size(), 200u);
    // Goes past both ends, below 0 and beyond 351, so a lookup without bounds would show up.
    for (int32_t n = -2; n < 400; ++n) EXPECT_EQ(HasTargetCase(n), expected.count(n) == 1) << n;
}

TEST_F(TargetReplyTest, CancelEndsSilentlyButAnObjectWithoutLocationIsDispatched) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    const uint32_t s = static_cast<uint32_t>(slot);
    // A value that neither reply would produce, to show that a cancel leaves the last target
    // untouched.
    gm->lastTargetSerial = 77;
    cWorldItem* item = GroundItem(3);
    Say(slot, "'NEWZ 9");
    Output(slot);
    // A cancel is serial 0 with both coordinates at 0xFFFF. It clears the wait, so the next NEWZ
    // has to send a new cursor.
    Dispatch(slot, Reply(5, 0, 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(targetok[s], 0) << "a cancel ends the wait";
    EXPECT_EQ(item->pos.z, 3);
    EXPECT_EQ(gm->lastTargetSerial, 77);
    EXPECT_TRUE(Output(slot).messages.empty());

    Say(slot, "'NEWZ 9");
    // The same coordinates but with a serial: an object was picked, so it is no cancel, and the
    // height goes from 3 to 9.
    Dispatch(slot, Reply(5, static_cast<uint32_t>(item->serial), 0xFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(item->pos.z, 9);
    EXPECT_EQ(gm->lastTargetSerial, item->serial);
}

TEST_F(TargetReplyTest, DeadRepliers) {
    struct Case {
        const char* who;
        uint8_t priv;
        int32_t account;
        uint8_t gmRegion;
        bool refused;
    };
    // Death stops a reply unless the replier is an unrestricted GM or is on account 0. A GM bound
    // to region 9 while standing in region 1 counts as an ordinary player here; gmRegion 0 means
    // no such bond.
    const Case cases[] = {
        {"dead player", 0, 5, 0, true},
        {"dead GM restricted to another region", 1, 5, 9, true},
        {"dead GM", 1, 5, 0, false},
        {"dead player on account 0", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        cCharacter* ch = nullptr;
        const int32_t slot = Staff(c.priv, c.account, &ch);
        ch->dead = 1;
        ch->gmRegion = c.gmRegion;
        ch->region = 1;
        // Lets the refused cases show that the check comes before the last target is recorded.
        ch->lastTargetSerial = 5;
        cWorldItem* item = GroundItem(0);
        TargetCursor(slot, 5, "Select item to reposition.");
        // Height for target 5, set by hand because the cursor was sent without a command.
        addx[static_cast<uint32_t>(slot)] = 4;
        Output(slot);
        Answer(slot, static_cast<uint32_t>(item->serial));
        const SlotOutput out = Output(slot);
        if (c.refused) {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], "You can't target while you are dead");
            EXPECT_EQ(item->pos.z, 0);
            EXPECT_EQ(ch->lastTargetSerial, 5);
        } else {
            EXPECT_EQ(item->pos.z, 4);
            EXPECT_EQ(ch->lastTargetSerial, item->serial);
        }
    }
}

TEST_F(TargetReplyTest, StabledPetIsIgnored) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    cCharacter* pet = Npc();
    // Any value other than 0 marks the pet as stabled. The reply is dropped before the case runs
    // and before the last target is recorded, so the 3 stays.
    pet->stableMaster = 1234;
    gm->lastTargetSerial = 3;
    Say(slot, "'FREEZE");
    Answer(slot, static_cast<uint32_t>(pet->serial));
    EXPECT_EQ(pet->priv2 & 0x02, 0);
    EXPECT_EQ(gm->lastTargetSerial, 3);
    // The same command on the same pet now works, so the stable was the reason for the refusal and
    // nothing else in the setup.
    pet->stableMaster = 0;
    Say(slot, "'FREEZE");
    Answer(slot, static_cast<uint32_t>(pet->serial));
    EXPECT_EQ(pet->priv2 & 0x02, 0x02);
}

// Whoever is in the world can be targeted: an NPC, a player on his
// connection, a player waiting out his delayed logout. A player who has left
// is a missing target, and so is what he wears or carries, whatever the
// number asks for.
TEST_F(TargetReplyTest, APlayerWhoIsNotThereIsAMissingTarget) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    enum Where { kNpc, kConnected, kDelayedLogout, kLeft };
    struct Case {
        const char* who;
        Where where;
        bool there;
    };
    const Case cases[] = {
        {"an NPC", kNpc, true},
        {"a player on his connection", kConnected, true},
        {"a player in his delayed logout", kDelayedLogout, true},
        {"a player who has left", kLeft, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        cCharacter* target = nullptr;
        if (c.where == kNpc) {
            target = Npc();
        } else if (c.where == kLeft) {
            // Created but given no connection, which is how a player who has left looks to the
            // server.
            target = NewChar(101, 100);
        } else {
            const int32_t other = Playing(101, 100, 2, &target);
            if (c.where == kDelayedLogout) {
                const uint32_t o = static_cast<uint32_t>(other);
                // The order matters: the list entry and the socket are both reached through
                // client[o], so they are dealt with before it is overwritten with the marker for a
                // delayed logout.
                connectionList.Remove(client[o]);
                CloseSocket(client[o]);
                client[o] = kDelayedLogoutSocket;
            }
        }
        // Two levels deep: the pack is worn by the target and the second item lies in the pack. To
        // judge the inner one, the server has to follow the containers up to the character.
        cWorldItem* pack = itemManager->NewItem(true);
        pack->layer = 21;
        pack->type = 1;
        pack->SetContSerial(target->serial);
        cWorldItem* inPack = itemManager->NewItem(true);
        inPack->SetContSerial(pack->serial);

        // Reset for each case, so a reply that counts as missing must leave exactly this value.
        gm->lastTargetSerial = 3;
        Say(slot, "'SETFONT 7");
        Answer(slot, static_cast<uint32_t>(target->serial));
        // Compares two truths: the font changes if and only if the character is there. Each round
        // has a new target, so no font is left over from the round before.
        EXPECT_EQ(target->font == 7, c.there);
        EXPECT_EQ(gm->lastTargetSerial, c.there ? target->serial : 3);
        Say(slot, "'FREEZE");
        Answer(slot, static_cast<uint32_t>(target->serial));
        EXPECT_EQ((target->priv2 & 0x02) != 0, c.there);
        // A case that answers in words answers nothing.
        Say(slot, "'CSTATS");
        Output(slot);
        Answer(slot, static_cast<uint32_t>(target->serial));
        EXPECT_EQ(Output(slot).messages.empty(), !c.there);
        for (cWorldItem* item : {pack, inPack}) {
            // Makes both items start from the same type, so a 12 can only come from the command
            // below.
            item->type = 1;
            Say(slot, "'SETTYPE 12");
            Answer(slot, static_cast<uint32_t>(item->serial));
            EXPECT_EQ(item->type == 12, c.there) << item->serial;
        }
    }
}

TEST_F(TargetReplyTest, LastTargetSerialAfterACaseAndAfterTheDefault) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    cCharacter* npc = Npc();
    Say(slot, "'TELESTUFF");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(gm->lastTargetSerial, npc->serial);

    LogCapture log;
    TargetCursor(slot, 58, "no case");
    Answer(slot, 0, 10, 20);
    // A number without a case is logged as an error, yet the reply still goes through to the end
    // and records the last target.
    EXPECT_TRUE(log.Contains('E', "Fallout of switch statement, multitarget(), value=(58)"));
    EXPECT_EQ(gm->lastTargetSerial, 0) << "ground targets leave 0";

    for (int32_t number : {352, 0x8001}) {
        log.Clear();
        TargetCursor(slot, number, "no case");
        Answer(slot, static_cast<uint32_t>(npc->serial));
        // The log shows the low 16 bits as a signed number: 0x8001 is 32769, and 32769 - 65536 =
        // -32767. 352 is shown unchanged.
        const int32_t shown = static_cast<int16_t>(number);
        EXPECT_TRUE(log.Contains('E', "value=(" + std::to_string(shown) + ")")) << number;
        EXPECT_EQ(gm->lastTargetSerial, npc->serial);
    }
}

TEST_F(TargetReplyTest, NpcLocationCommandsAreNotSupported) {
    const int32_t slot = Staff(1, 0);
    for (const char* line : {"'SETHOME 1 2 3", "'SETWORK 1 2 3", "'SETFOOD 1 2 3"}) {
        LogCapture log;
        Say(slot, line);
        Output(slot);
        Answer(slot, 0, 10, 20);
        const SlotOutput out = Output(slot);
        ASSERT_EQ(out.messages.size(), 1u) << line;
        EXPECT_EQ(out.messages[0], "That command is not supported.");
        // These numbers do have a case, one that answers with the text, so the error for unknown
        // numbers must not appear.
        EXPECT_EQ(log.Count('E'), 0);
    }
}

TEST_F(TargetReplyTest, OnlyTheNumberSentIsTakenAndOnlyOnce) {
    const int32_t slot = Staff(1, 0);
    const uint32_t s = static_cast<uint32_t>(slot);
    cWorldItem* item = GroundItem(0);
    Say(slot, "'NEWZ 5");
    LogCapture log;
    // A forged reply naming the MAKEGM target and one for a number never sent.
    Dispatch(slot, Reply(14, static_cast<uint32_t>(item->serial), 1, 1, 0, 0));
    // Its low 16 bits are 5, the awaited number. The whole value has to be compared, or this reply
    // would be taken for the real one.
    Dispatch(slot, Reply(0x00010005, static_cast<uint32_t>(item->serial), 1, 1, 0, 0));
    EXPECT_EQ(targetok[s], 1) << "the real reply is still awaited";
    EXPECT_EQ(item->pos.z, 0);
    Answer(slot, static_cast<uint32_t>(item->serial));
    EXPECT_EQ(item->pos.z, 5);
    // The same reply again: nothing is awaited any more.
    addx[s] = 7;
    Dispatch(slot, Reply(5, static_cast<uint32_t>(item->serial), 1, 1, 0, 0));
    EXPECT_EQ(item->pos.z, 5);
    // Several replies were turned away above, but a client that keeps sending them adds no further
    // lines to the log.
    EXPECT_EQ(log.Count('W'), 1) << "one warning per connection";
}

TEST_F(TargetReplyTest, ReplyIsDecodedAndTheLocationTakesTheRepliersPlane) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    // The reply has no plane in it. The location gets this 2 from the replier, while x, y and z
    // come from the bytes.
    gm->pos.plane = 2;
    SetTargetCallback(2, Capture);
    Say(slot, "'TELE");
    // The -7 checks that the height is read as a signed byte, and the differing x and y would
    // reveal a swap.
    Dispatch(slot, Reply(2, 0, 1234, 2345, -7, 0x0515));
    ASSERT_EQ(captures, 1);
    EXPECT_EQ(captured.reply.number, 2);
    EXPECT_EQ(captured.reply.serial, 0);
    EXPECT_EQ(captured.reply.x, 1234);
    EXPECT_EQ(captured.reply.y, 2345);
    EXPECT_EQ(captured.reply.z, -7);
    EXPECT_EQ(captured.reply.model, 0x0515);
    EXPECT_EQ(captured.location.x, 1234);
    EXPECT_EQ(captured.location.y, 2345);
    EXPECT_EQ(captured.location.z, -7);
    EXPECT_EQ(captured.location.plane, 2);
    EXPECT_EQ(captured.replier, gm);
    EXPECT_EQ(captured.character, nullptr);
    EXPECT_EQ(captured.item, nullptr);

    // Serials from 0x40000000 up are items, all others characters.
    cWorldItem* item = GroundItem();
    cCharacter* npc = Npc();
    Say(slot, "'TELE");
    Answer(slot, static_cast<uint32_t>(item->serial));
    EXPECT_EQ(captured.item, item);
    Say(slot, "'TELE");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(captured.character, npc);
    Say(slot, "'TELE");
    // Just below 0x40000000, so it is looked up as a character, and none has it. The callback runs
    // all the same with both pointers null, so a callback has to test them before use.
    Answer(slot, 0x3FFFFFF0u);
    EXPECT_EQ(captured.character, nullptr);
    EXPECT_EQ(captured.item, nullptr);
    // The ground reply and the three after it: each TELE led to exactly one call.
    EXPECT_EQ(captures, 4);
}

TEST_F(TargetReplyTest, StandInsAnswerNotAvailable) {
    const int32_t slot = Staff(1, 0);
    // Numbers that have a case but no action filled in, including the first and last of the
    // registry, 0 and 351. The player gets a text instead of silence.
    for (int32_t number : {0, 2, 14, 100, 225, 245, 351}) {
        TargetCursor(slot, number, "x");
        Output(slot);
        Answer(slot, 0, 10, 10);
        const SlotOutput out = Output(slot);
        ASSERT_EQ(out.messages.size(), 1u) << number;
        EXPECT_EQ(out.messages[0], "That is not available yet.") << number;
    }
}

TEST_F(TargetReplyTest, InlineCases) {
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    const uint32_t s = static_cast<uint32_t>(slot);
    cCharacter* npc = Npc();
    cWorldItem* item = GroundItem();

    Say(slot, "'SETTYPE 12");
    Answer(slot, static_cast<uint32_t>(item->serial));
    EXPECT_EQ(item->type, 12);
    Say(slot, "'SETTYPE 13");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(item->type, 12) << "an item case ignores characters";

    Say(slot, "'SETFONT 3");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(npc->font, 3);

    Say(slot, "'FREEZE");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(npc->priv2 & 0x02, 0x02);
    Say(slot, "'UNFREEZE");
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(npc->priv2 & 0x02, 0);
    Say(slot, "'FREEZE");
    // The bit was cleared just before, so a ground click that reached the previous target after
    // all would set it again.
    Answer(slot, 0, 10, 10);
    EXPECT_EQ(npc->priv2 & 0x02, 0) << "a ground target reaches no character";

    // Titles: the text argument, refused over 49 characters.
    const struct {
        std::string text;
        bool taken;
        const char* message;
    } titles[] = {{"the Brave", true, nullptr},
                  {std::string(49, 't'), true, nullptr},
                  {std::string(50, 'u'), false, "That text is too long."},
                  {"bad\ttitle", false, "That text is not allowed."}};
    for (const auto& t : titles) {
        // Put back for each title, so a refusal is recognised by the old text still being there.
        snprintf(npc->title, sizeof npc->title, "old");
        // Storing succeeds even for the 50 characters and the tab; the refusal comes later, when
        // the target is answered.
        ASSERT_TRUE(StoreCommandText(slot, t.text.c_str()));
        TargetCursor(slot, 47, "Select character to entitle.");
        Output(slot);
        Answer(slot, static_cast<uint32_t>(npc->serial));
        EXPECT_EQ(std::string(npc->title), t.taken ? t.text : "old") << t.text;
        const SlotOutput out = Output(slot);
        if (t.message) {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], t.message);
        }
    }

    // The first half of a two-step action: the answer to 155 does not finish but sends cursor 156
    // with its own prompt. The connection then waits for 156, so targetNumber and targetok must
    // describe the new cursor and not be cleared by the end of the old one.
    TargetCursor(slot, 155, "What do you want to use?");
    Output(slot);
    Answer(slot, static_cast<uint32_t>(item->serial));
    const SlotOutput out = Output(slot);
    EXPECT_EQ(out.cursors, std::vector<int32_t>{156});
    EXPECT_EQ(targetNumber[s], 156);
    EXPECT_EQ(out.messages.back(), "What item do you want to poison?");
    EXPECT_EQ(targetok[s], 1);
}

TEST_F(TargetReplyTest, LayerDeletionTakesOnlyThatLayer) {
    const int32_t slot = Staff(1, 0);
    cCharacter* npc = Npc();
    // Returns the serial and not the pointer, because the item may be deleted and is looked up
    // again afterwards.
    auto wear = [&](uint8_t layer) {
        cWorldItem* it = itemManager->NewItem(true);
        it->layer = layer;
        it->SetContSerial(npc->serial);
        return it->serial;
    };
    const int32_t hair = wear(11);
    const int32_t beard = wear(16);
    const int32_t pack = wear(21);
    const struct {
        const char* line;
        int32_t gone;
    } cases[] = {{"'KILLHAIR", hair}, {"'KILLBEARD", beard}, {"'KILLPACK", pack}};
    // Grows with each command. All three items are checked every time, so deleting too much, or
    // bringing back an earlier one, fails as well: after KILLBEARD hair and beard are gone and the
    // pack is still there.
    std::set<int32_t> goneSoFar;
    for (const auto& c : cases) {
        Say(slot, c.line);
        Answer(slot, static_cast<uint32_t>(npc->serial));
        goneSoFar.insert(c.gone);
        for (int32_t serial : {hair, beard, pack})
            EXPECT_EQ(FindItemBySerial(serial) == nullptr, goneSoFar.count(serial) == 1) << c.line << " " << serial;
    }
}

TEST_F(TargetReplyTest, OnlyNumbersWithACaseCanBeFilled) {
    LogCapture log;
    // Neither number has a case, so each attempt logs one error and stores nothing.
    SetTargetCallback(58, Capture);
    SetTargetCallback(352, Capture);
    EXPECT_EQ(log.Count('E'), 2);
    EXPECT_FALSE(HasTargetCase(58));
    const int32_t slot = Staff(1, 0);
    TargetCursor(slot, 58, "x");
    Answer(slot, 0, 10, 10);
    // The refused callback must not be reached through the reply either; 58 still ends as an
    // unknown number in the log.
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(log.Contains('E', "Fallout of switch statement, multitarget(), value=(58)"));
}
