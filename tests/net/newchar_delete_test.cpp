// New characters from packet bytes, deleting characters, and the prompts.
#include "support/riders.h"
#include "net/chardelete.h"
#include "net/login_fixture.h"
#include "world/items.h"

namespace {

using testclient::NewCharacter;

// Adds to the login fixture a slot bound to an account and lookups of what a character wears. The
// tests send client packets with Dispatch, read the answers with Sent, and then look at the
// character, the account and the per-slot arrays directly.
class SelectTest : public LoginTest {
protected:
    // A game connection of the account at the character list.
    int32_t Selecting(int32_t account) {
        const int32_t slot = Open(true);
        // The account number is written straight into the slot, so no login exchange is needed;
        // the create and delete requests that follow act for this account.
        acctno[static_cast<uint32_t>(slot)] = account;
        return slot;
    }
    // The cursor starts at 0 and carries the position from one NextItemInContainer call to the
    // next; a null result ends the walk. Items flagged as deleted are not filtered here, OnLayer
    // does that.
    static std::vector<cWorldItem*> Worn(const cCharacter* ch) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* it = NextItemInContainer(ch->serial, cursor)) out.push_back(it);
        return out;
    }
    // Gives the first item on the layer that is not flagged as deleted, or nullptr when the layer
    // is empty, so a check has to test the result before it reads through it.
    static cWorldItem* OnLayer(const cCharacter* ch, uint8_t layer) {
        for (cWorldItem* it : Worn(ch))
            if (it->layer == layer && !it->deleted) return it;
        return nullptr;
    }
};

// Each row changes a default NewCharacter, sends it as a creation packet and checks the character
// that comes out. Out-of-range input is corrected rather than refused: in every row a character
// named "Tester" has to exist afterwards.
TEST_F(SelectTest, CreationTable) {
    struct Case {
        const char* what;
        // Edits the packet fields before the packet is built, so the server sees the odd values as
        // a client would send them.
        std::function<void(NewCharacter&)> change;
        int32_t account;
        int32_t startGold;
        // A failed ASSERT inside a check leaves just that lambda; the loop goes on to disconnect
        // the slot and delete the character, so the next row still starts clean.
        std::function<void(const cCharacter*)> check;
    } cases[] = {
        {"60/60/60", [](NewCharacter& n) { n.strength = n.dexterity = n.intelligence = 60; }, 1, 0,
         [](const cCharacter* c) {
             // Strength keeps its 60 and the other two end at 10, a sum of 80 instead of the 180
             // asked for. Hit points and mana follow the corrected values, not the ones sent.
             EXPECT_EQ(c->strength, 60);
             EXPECT_EQ(c->dexterity, 10);
             EXPECT_EQ(c->intelligence, 10);
             EXPECT_EQ(c->hp, 60);
             EXPECT_EQ(c->mana, 10);
         }},
        {"5/5/5", [](NewCharacter& n) { n.strength = n.dexterity = n.intelligence = 5; }, 1, 0,
         [](const cCharacter* c) {
             // A request that adds up to 15 is raised to 30. Strength and intelligence are pinned
             // by the sum, not one by one.
             EXPECT_EQ(c->strength + c->dexterity + c->intelligence, 30);
             EXPECT_EQ(c->dexterity, 10);
         }},
        {"skills 50/50/50",
         [](NewCharacter& n) {
             // In a skills entry, [0] is the skill number and [1] the points. The numbers stay at
             // their defaults here, and the check reads skills 0, 1 and 2.
             n.skills[0][1] = n.skills[1][1] = n.skills[2][1] = 50;
         },
         1, 0,
         [](const cCharacter* c) {
             // Points are stored times ten. The first two entries use up 100 points, so the third
             // gets nothing: order in the packet decides who loses.
             EXPECT_EQ(c->baseSkill[0], 500);
             EXPECT_EQ(c->baseSkill[1], 500);
             EXPECT_EQ(c->baseSkill[2], 0);
         }},
        {"skills 200/10/10",
         [](NewCharacter& n) {
             n.skills[0][1] = 200;
             n.skills[1][1] = n.skills[2][1] = 10;
         },
         1, 0,
         [](const cCharacter* c) {
             // The 200 is cut to 50 points, stored as 500. The two tens still fit, since 50 + 10 +
             // 10 is 70.
             EXPECT_EQ(c->baseSkill[0], 500);
             EXPECT_EQ(c->baseSkill[1], 100);
             EXPECT_EQ(c->baseSkill[2], 100);
         }},
        {"one skill chosen twice",
         [](NewCharacter& n) {
             // Entries 0 and 2 both name skill 7. The later one replaces the earlier: 20 points
             // give 200, not 400 and not the sum of 600.
             n.skills[0][0] = 7;
             n.skills[0][1] = 40;
             n.skills[2][0] = 7;
             n.skills[2][1] = 20;
         },
         1, 0, [](const cCharacter* c) { EXPECT_EQ(c->baseSkill[7], 200); }},
        {"start index 200", [](NewCharacter& n) { n.startIndex = 200; }, 1, 0,
         [](const cCharacter* c) {
             // The index comes from the client and may be too large; the character is still made
             // and gets a valid start position and direction.
             EXPECT_EQ(c->pos.x, 1000);
             EXPECT_EQ(c->pos.y, 100);
             EXPECT_EQ(c->pos.z, 0);
             EXPECT_EQ(c->dir, 4);
         }},
        {"female with a beard style",
         [](NewCharacter& n) {
             n.female = true;
             n.beardStyle = 8254;
         },
         1, 0,
         [](const cCharacter* c) {
             // The beard style is ignored for a female: layer 16 stays empty although the packet
             // names style 8254. Both body fields have to agree on 401.
             EXPECT_EQ(c->GetBody(), 401);
             EXPECT_EQ(c->trueBody, 401);
             EXPECT_EQ(OnLayer(c, 16), nullptr);
             ASSERT_NE(OnLayer(c, 23), nullptr) << "a skirt or kilt";
         }},
        {"male with a beard style", [](NewCharacter& n) { n.beardStyle = 8254; }, 1, 0,
         [](const cCharacter* c) {
             // The same style number sent for a male becomes the item id on layer 16.
             ASSERT_NE(OnLayer(c, 16), nullptr);
             EXPECT_EQ(OnLayer(c, 16)->GetId(), 8254);
             ASSERT_NE(OnLayer(c, 4), nullptr) << "pants";
         }},
        {"hair colour 0x0002", [](NewCharacter& n) { n.hairColour = 0x0002; }, 1, 0,
         [](const cCharacter* c) {
             ASSERT_NE(OnLayer(c, 11), nullptr);
             // A hair colour of 0x0002 is replaced by 0x044E, while the next row shows that 0x0450
             // passes unchanged.
             EXPECT_EQ(OnLayer(c, 11)->GetColor(), 0x044E);
             EXPECT_EQ(OnLayer(c, 11)->movable, 2);
         }},
        {"hair colour 0x0450", [](NewCharacter& n) { n.hairColour = 0x0450; }, 1, 0,
         [](const cCharacter* c) { EXPECT_EQ(OnLayer(c, 11)->GetColor(), 0x0450); }},
        {"account 0", [](NewCharacter&) {}, 0, 0,
         [](const cCharacter* c) {
             // The first account gets its own privileges: a fixed priv value, and every priv3 word
             // at -1, which has all its bits set.
             EXPECT_EQ(c->priv, 0xE7);
             for (int32_t w : c->priv3) EXPECT_EQ(w, -1);
         }},
        {"STARTGOLD 100", [](NewCharacter&) {}, 1, 100,
         [](const cCharacter* c) {
             // The gold is counted inside the pack on layer 21, so the pack is asserted first. The
             // last row checks the other end: STARTGOLD 0 still gives a pack, with none of item
             // 3821 in it.
             const cWorldItem* pack = OnLayer(c, 21);
             ASSERT_NE(pack, nullptr);
             EXPECT_EQ(pack->CountItems(3821, -1, -1), 100);
             const cWorldItem* dagger = OnLayer(c, 1);
             ASSERT_NE(dagger, nullptr);
             EXPECT_EQ(dagger->GetId(), 3921);
             EXPECT_EQ(dagger->hiDamage, 15);
             ASSERT_NE(OnLayer(c, 3), nullptr);
             EXPECT_EQ(OnLayer(c, 3)->GetColor(), 647);
         }},
        {"STARTGOLD 0", [](NewCharacter&) {}, 1, 0,
         [](const cCharacter* c) { EXPECT_EQ(OnLayer(c, 21)->CountItems(3821, -1, -1), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the packet is dispatched, because the starting gold is handed out while the
        // character is created.
        srvParms.STARTGOLD = c.startGold;
        NewCharacter nc;
        c.change(nc);
        const int32_t slot = Selecting(c.account);
        Dispatch(slot, testclient::CreateCharPacket(nc));
        cCharacter* ch = CharOf(slot);
        // Must hold before the row's check runs, since the checks read through this pointer.
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->account, c.account);
        EXPECT_STREQ(ch->name, "Tester");
        // perm goes to 1 with a successful creation; the refusal tests below expect it to stay 0.
        EXPECT_EQ(perm[static_cast<uint32_t>(slot)], 1);
        c.check(ch);
        Sent(slot);
        // The slot still plays ch, so the connection ends before the character is deleted. Nearly
        // all rows share account 1, which therefore has to be offline and empty again for the next
        // one.
        ASSERT_TRUE(Network->Disconnect(slot, true));
        accountManager->SetOffline(c.account);
        // Each case starts from an account without characters.
        accountManager->RemovePlayerToAccountShadow(ch);
        // Comes last, because the account call before it still needs ch.
        charManager->DeleteChar(ch);
    }
}

// Both refusals use one slot: a refused creation leaves the connection open, so the client can try
// again.
TEST_F(SelectTest, CreationRefusals) {
    LogCapture log;
    // A name the name rules refuse, and a name cut to its 30-byte field.
    int32_t slot = Selecting(1);
    NewCharacter nc;
    nc.name = " Edgy";
    Dispatch(slot, testclient::CreateCharPacket(nc));
    std::vector<SentPacket> sent = Sent(slot);
    // The refusal is a single 0x53 packet with reason 2, and exactly one warning goes to the log.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x53);
    EXPECT_EQ(sent[0].U8(1), 2);
    EXPECT_EQ(log.Count('W'), 1);

    // A sixth character.
    for (int i = 0; i < 5; ++i) StoredChar(1, "Stored");
    // Only the name changes; the account already has five characters, so this request fails on the
    // count.
    nc.name = "Sixth";
    Dispatch(slot, testclient::CreateCharPacket(nc));
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U8(1), 2);
    // With a null array and size 0 the function merely counts. Five means that the refused sixth
    // was not added to the account.
    EXPECT_EQ(AccountCharacters(1, false, nullptr, 0), 5);
    EXPECT_EQ(perm[static_cast<uint32_t>(slot)], 0);
}

TEST_F(SelectTest, FailedItemLeavesNoHalfBuiltCharacter) {
    // Makes the backpack step fail in the middle of creation, after the hair has been made.
    // Everything built up to then has to be undone.
    newCharEntries.createBackpack = [](cCharacter*) -> cWorldItem* { return nullptr; };
    const int32_t slot = Selecting(1);
    // Taken before the request, so the comparison does not depend on how many characters the
    // account starts with.
    const int32_t before = AccountCharacters(1, false, nullptr, 0);
    Dispatch(slot, testclient::CreateCharPacket(NewCharacter{}));
    EXPECT_EQ(AccountCharacters(1, false, nullptr, 0), before);
    EXPECT_EQ(perm[static_cast<uint32_t>(slot)], 0);
    // The hair made before the failure went with it.
    for (cAllItemsIterator it; it.Current() != nullptr; it.Next()) ADD_FAILURE() << "item left: " << it.Current()->GetId();
}

// Each row stores three characters on one account and asks to delete one by its place in the list.
// The answer, the order of the remaining names and the account's shadow list then have to agree.
TEST_F(SelectTest, DeletionTable) {
    // Turns on the minimum age for deletion: with it, six days is refused and thirty days is
    // accepted.
    srvParms.CHECKCHAR_AGE = 1;
    struct Case {
        const char* what;
        // Applies to all three characters of the row, not just the one to be deleted.
        int ageDays;
        int32_t index;
        bool inWorld;
        // There is a third value: -1 expects no answer whatsoever, while 0 expects the new list in
        // an 0x86 packet.
        int refusal;  // 0x85 reason, 0 none
        std::vector<std::string> remaining;
    } cases[] = {
        {"six days old", 6, 0, false, 3, {"One", "Two", "Three"}},
        {"the middle of three", 30, 1, false, 0, {"One", "Three"}},
        {"a missing index", 30, 7, false, -1, {"One", "Two", "Three"}},
        {"a character in the world", 30, 2, true, 2, {"One", "Two", "Three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t account = 1;
        std::vector<cCharacter*> made;
        for (const char* n : {"One", "Two", "Three"}) {
            made.push_back(StoredChar(account, n));
            // Back-dated from today, so the age comes out right on whatever day the test runs.
            made.back()->creationDay = GetDayNumber() - c.ageDays;
        }
        int32_t player = -1;
        if (c.inWorld) {
            // A second connection plays "Three", the character at index 2 that the row tries to
            // delete. Its slot is filled in by hand instead of through a login.
            player = Open(true);
            currchar[static_cast<uint32_t>(player)] = made[2]->GetIndex();
            perm[static_cast<uint32_t>(player)] = 1;
        }
        const int32_t slot = Selecting(account);
        Dispatch(slot, testclient::DeleteCharPacket(static_cast<uint8_t>(c.index), ""));
        const std::vector<SentPacket> sent = Sent(slot);
        if (c.refusal < 0) {
            EXPECT_TRUE(sent.empty());
        } else if (c.refusal > 0) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].id, 0x85);
            EXPECT_EQ(sent[0].U8(1), c.refusal);
        } else {
            ASSERT_EQ(sent.size(), 1u);
            ASSERT_EQ(sent[0].id, 0x86);
            // Four header bytes and five entries of 60 bytes make 304. The size is fixed, however
            // few characters are left; byte 3 holds their number.
            EXPECT_EQ(sent[0].Size(), 304u);
            EXPECT_EQ(sent[0].U8(3), c.remaining.size());
            for (size_t i = 0; i < c.remaining.size(); ++i) EXPECT_EQ(sent[0].Text(4 + 60 * i, 30), c.remaining[i]);
            // Only the row with two names left gets here. Its third entry starts at byte 124 and
            // has to be blank: the list closes up and leaves no trace of the old third name.
            EXPECT_EQ(sent[0].U8(4 + 60 * 2), 0);
        }
        cCharacter* listed[8] = {};
        const int32_t n = AccountCharacters(account, false, listed, 8);
        ASSERT_EQ(n, static_cast<int32_t>(c.remaining.size()));
        // Compares in order: deleting index 1 has to leave "One" before "Three".
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(listed[i]->name, c.remaining[static_cast<size_t>(i)]);
        // The shadow list is kept apart from the characters themselves, so its size is checked
        // separately.
        const std::vector<int32_t>* shadow = accountManager->GetShadow(account);
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->size(), c.remaining.size());
        // Start the next case with an empty account.
        for (cCharacter* ch : made) {
            accountManager->RemovePlayerToAccountShadow(ch);
            charManager->DeleteChar(ch);
        }
        ASSERT_TRUE(Network->Disconnect(slot, true));
        if (player >= 0) {
            ASSERT_TRUE(Network->Disconnect(player, true));
        }
    }
}

// The horse a deleted character rode is parked out of the world: it goes
// with him, and no character is left owned by one who is gone.
TEST_F(SelectTest, DeletingARiderTakesTheHorseHeRides) {
    cCharacter* rider = StoredChar(1, "Rider");
    cCharacter* horse = charManager->NewChar(true);
    horse->SetBody(0x00C8);
    ParkUnder(rider, horse);
    // Saved now, because the horse is expected to be gone when the lookup below needs its serial.
    const int32_t horseSerial = horse->serial;

    const int32_t slot = Selecting(1);
    Dispatch(slot, testclient::DeleteCharPacket(0, ""));
    // An ASSERT, since a missing horse would prove nothing if the rider had not been deleted.
    ASSERT_EQ(FindCharBySerial(rider->serial), nullptr) << "the rider is deleted";
    EXPECT_EQ(FindCharBySerial(horseSerial), nullptr) << "and his horse with him";
    ExpectEveryOwnerThere();
}

TEST_F(SelectTest, PromptsAndCursors) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(1500, 1600, 2, &ch);
    // The text goes out first as 0x1C, then the cursor as 0x6C with its number at bytes 2 to 5.
    // targetok records that a reply is awaited.
    TargetCursor(slot, 0x12345, "Select a target.");
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0x1C);
    EXPECT_EQ(sent[1].id, 0x6C);
    EXPECT_EQ(sent[1].U32(2), 0x12345u);
    EXPECT_EQ(targetok[static_cast<uint32_t>(slot)], 1);
    // A reply with another number is not taken.
    Bytes reply(19, 0);
    reply[0] = 0x6C;
    // One off from the number that was sent. The wrong reply must not use up the cursor either:
    // the right number sent right after it is still taken.
    WriteU32BE(0x12346, &reply[2]);
    LogCapture log;
    Dispatch(slot, reply);
    EXPECT_EQ(log.Count('M'), 0);
    WriteU32BE(0x12345, &reply[2]);
    Dispatch(slot, reply);
    EXPECT_TRUE(log.Contains('M', "multitarget"));

    // Two walk rejects: two keys, each fresh.
    srvParms.ANTIFASTWALKHACKTOOLS = 1;
    ch->dispZ = 5;
    // With the option on, a reject is two packets: 0x21, then 0xBF subcommand 2 with a key at byte
    // 5. Two rejects therefore give four packets, with the keys in the second and the fourth.
    SendWalkReject(slot, ch, 9);
    SendWalkReject(slot, ch, 10);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, 0x21);
    EXPECT_EQ(sent[0].U8(1), 9);
    EXPECT_EQ(sent[0].U16(2), 1500);
    // Byte 7 carries the displayed height, dispZ, which was set to 5 above.
    EXPECT_EQ(sent[0].U8(7), 5);
    EXPECT_EQ(sent[1].id, 0xBF);
    EXPECT_EQ(sent[1].U16(3), 0x0002);
    EXPECT_EQ(sent[3].U16(3), 0x0002);
    EXPECT_NE(sent[1].U32(5), 0u);
    EXPECT_NE(sent[1].U32(5), sent[3].U32(5));
    EXPECT_EQ(walksequence[static_cast<uint32_t>(slot)], -1);

    // Pop-up sizes.
    for (const bool shop : {false, true}) {
        cCharacter* npc = NewChar(1501, 1600);
        npc->account = -1;
        npc->npc = 1;
        npc->shop = shop ? 1 : 0;
        // Nine bytes: id, length 0x0009, subcommand 0x13 and the four-byte serial appended below.
        Bytes request = {0xBF, 0x00, 0x09, 0x00, 0x13};
        const Bytes serial = Be32(static_cast<uint32_t>(npc->serial));
        request.insert(request.end(), serial.begin(), serial.end());
        // SendPopupMenu is given nothing but the slot, so the request is placed in the slot's
        // receive row, where a handler finds its packet.
        memcpy(buffer[static_cast<uint32_t>(slot)].Data(), request.data(), request.size());
        SendPopupMenu(slot);
        sent = Sent(slot);
        ASSERT_EQ(sent.size(), 1u);
        // A shopkeeper has three entries instead of one. The two extra ones take 6 bytes each: 20
        // + 2 * 6 = 32.
        EXPECT_EQ(sent[0].Size(), shop ? 32u : 20u);
        EXPECT_EQ(sent[0].U8(11), shop ? 3 : 1);
        EXPECT_EQ(sent[0].U32(7), static_cast<uint32_t>(npc->serial));
        EXPECT_EQ(sent[0].U16(14), 0x17EB);
        EXPECT_EQ(sent[0].U16(18), 0xFFFF);
    }

    // Dye window remembers its object.
    SendDyeWindow(slot, 0x40000123, 0x0FAB);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(1), 0x40000123u);
    EXPECT_EQ(sent[0].U16(7), 0x0FAB);
    EXPECT_EQ(dyeSerial[static_cast<uint32_t>(slot)], 0x40000123);
}

TEST_F(SelectTest, TipsAndMessageOfTheDay) {
    const int32_t slot = Playing(1500, 1600);
    // Tip 0 is treated as tip 1. Asking for 3 wraps round to the first text, yet the packet still
    // carries the number 3.
    const struct {
        int32_t asked;
        const char* text;
        uint8_t number;
    } cases[] = {{0, "first tip ", 1}, {1, "first tip ", 1}, {2, "second tip ", 2}, {3, "first tip ", 3}};
    for (const auto& c : cases) {
        SendTip(slot, c.asked);
        const std::vector<SentPacket> sent = Sent(slot);
        ASSERT_EQ(sent.size(), 1u) << c.asked;
        EXPECT_EQ(sent[0].U8(3), 0);
        EXPECT_EQ(sent[0].U8(7), c.number);
        EXPECT_EQ(sent[0].Text(10), c.text) << c.asked;
    }
    // Through the tip request: bytes 1..2 plus one.
    Dispatch(slot, {0xA7, 0x00, 0x01, 0x00});
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text(10), "second tip ");

    SendMotd(slot);
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    // The length field counts the four characters of "a b ", the closing blank included.
    EXPECT_EQ(sent[0].U16(8), 4);
    EXPECT_EQ(sent[0].Text(10), "a b ");
}

TEST_F(SelectTest, AntiMacroQuerySkipsStaffAndHouseOwners) {
    cCharacter* staff = nullptr;
    cCharacter* owner = nullptr;
    cCharacter* player = nullptr;
    const int32_t s0 = Playing(1500, 1600, 2, &staff);
    staff->account = 0;
    const int32_t s1 = Playing(1500, 1600, 2, &owner);
    const int32_t s2 = Playing(1500, 1600, 2, &player);
    // Static, so that the lambda below can reach it without a capture.
    static const cCharacter* houseOwner = nullptr;
    houseOwner = owner;
    promptEntries.inOwnHouse = [](const cCharacter* c) { return c == houseOwner; };
    for (const int exception : {0, 1}) {
        // The second argument decides about house owners: with 1 the player in his own house is
        // left out, with 0 he is asked too. Staff, here account 0, is left out both times.
        SendAntiMacroQuery(0, exception, 1);
        EXPECT_TRUE(Sent(s0).empty());
        EXPECT_EQ(Sent(s1).empty(), exception == 1);
        const std::vector<SentPacket> sent = Sent(s2);
        ASSERT_EQ(sent.size(), 3u);  // the message, the sound, the query
        EXPECT_EQ(sent[1].id, 0x54);
        EXPECT_EQ(sent[1].U16(2), 0x0029);
        EXPECT_EQ(sent[2].id, 0xC2);
        EXPECT_EQ(sent[2].U32(3), static_cast<uint32_t>(player->serial));
        // The word differs from query to query, so only its length and its letters, A to Y, are
        // checked. The message below has to show the very word stored for the slot.
        const std::string& word = Antimacro[static_cast<uint32_t>(s2)].expectedText;
        ASSERT_GE(word.size(), 3u);
        ASSERT_LE(word.size(), 7u);
        for (char l : word) EXPECT_TRUE(l >= 'A' && l <= 'Y') << word;
        serverstream::Speech speech;
        ASSERT_TRUE(serverstream::ReadSpeech(sent[0], &speech, nullptr));
        EXPECT_EQ(speech.text, "Server-request->Please enter:" + word + " within the next minutes");
    }
    LogCapture log;
    // An unknown query type is logged as a warning and sends nothing.
    SendAntiMacroQuery(2, 0, 0);
    EXPECT_TRUE(log.Contains('W', "currently unsupported Anti Macro Input type: 2"));
    EXPECT_TRUE(Sent(s2).empty());
}

}  // namespace
