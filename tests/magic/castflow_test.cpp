// The class-based cast on socket pairs: the start with its words, the delay
// ended by the periodic pass, the target cursor 101 answered as the client
// would, and the spell's cost and effect at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "gm/gm_fixture.h"
#include "interact/tithinggump.h"
#include "magic/magic.h"
#include "magic/spell_fixture.h"
#include "magic/spellmanager_fixture.h"
#include "map/map_fixtures.h"
#include "map/regions.h"
#include "multiwriter.h"
#include "tilewriter.h"
#include "server/Timing.h"
#include "server/checks.h"

namespace {

using Texts = std::vector<std::string>;

// Must stay the graphic named in the REAG line of CastScript(), or the casts find no reagent.
constexpr uint16_t kPearl = 0x0F7A;
constexpr uint16_t kGrass = 3;
constexpr uint16_t kWall = 100;  // blocks sight

// Every spell costs 4 mana and one black pearl from a book.
std::string CastScript() {
    std::string text;
    // SetUp() expects exactly these four spells, so a new one changes the count there too. The
    // delays of 0 let a single Pass() end a cast without moving the clock. Only 24 is runic, which
    // the mantra test relies on.
    for (int n : {5, 13, 24, 113}) {
        text += "SECTION SPELL " + std::to_string(n) +
                "\n{\nMANA 4 4 4\nDELAY 0 0 0\nMANTRA In Vas Por\nTARGMSG Select your target\nREAG 1 0F7A\n";
        if (n == 24) text += "RUNIC\n";
        text += "}\n";
    }
    return text + "EOF\n";
}

// A cast takes up to three steps here. StartCasting() speaks the mantra, freezes the caster and
// stores the spell; Pass() finds the delay over and sends cursor 101, or applies a spell without a
// target at once; Answer() brings the target, and only when it is accepted are mana and reagents
// taken and the effect run.
class CastFlowTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // Both are globals that the tests change freely, so they are copied before the first
        // change and put back in TearDown(). Allowing each spell in the caster's region leaves
        // refusals to the tests that set them up.
        savedParms_ = srvParms;
        savedRegion_ = region[kNoRegion];
        for (int s = 0; s < 256; ++s) region[kNoRegion].spellsAllowed[s] = 1;
        spells_ = std::make_unique<ScopedSpellManager>(CastScript());
        ASSERT_TRUE(spells_->Loaded());
        ASSERT_EQ(SpellManager->GetSpellCount(), 4);
        InstallMagicEntries();
        // A small grass map with one wall, east of the second row.
        tiles_.SetLand(kGrass, 0, "grass");
        tiles_.SetTile(kWall, kTileImpassable, 20, 255, "wall");
        map_.FillLand(kGrass, 0);
        map_.AddStatic(6, 20, kWall, 0);
        multis_.Add(1, {{kWall, 0, 0, 0, 1}});
        LoadClientFiles(tiles_, art_, multis_, map_, dir_);
        slot_ = Playing(1, 10, 3, &me_);
        me_->region = kNoRegion;
        me_->mana = 50;
        me_->intelligence = 60;
        me_->hp = 50;
        me_->strength = 100;
        pack_ = itemManager->NewItem(true);
        pack_->SetId(0x0E75);
        pack_->layer = 21;
        pack_->type = 1;
        EXPECT_TRUE(pack_->SetContSerial(me_->serial));
        // One book of each of two types, with the bits of both words all set, so that no cast
        // fails for a spell missing from its book.
        for (int32_t type : {9, 35}) {
            cWorldItem* book = Item(pack_->serial, 0x0EFA);
            book->type = type;
            book->SetMore(0xFFFFFFFFu);
            book->SetMoreB(0xFFFFFFFFu);
        }
        pearls_ = Item(pack_->serial, kPearl);
        pearls_->amount = 10;
        pearls_->type = 40;  // reagent
        Sent(slot_);
    }
    void TearDown() override {
        checkEntries = cCheckEntries{};
        spells_.reset();
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        delete multiStore;
        multiStore = nullptr;
        region[kNoRegion] = savedRegion_;
        srvParms = savedParms_;
        GmTest::TearDown();
    }
    static cWorldItem* Item(int32_t container, uint16_t id) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = 1;
        item->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container));
        return item;
    }
    // One pass of the periodic player check.
    void Pass() { CheckPlayer(me_, timers_, servertime); }
    int32_t Pearls() const { return me_->CountItems(kPearl, -1, -1); }
    // Cast and let the delay run out: the spell waits for its target.
    void Waiting(int16_t spell) {
        // The packets of the start and of the cursor are dropped, so a later Output() holds only
        // what the reply brings.
        SpellManager->StartCasting(me_, spell, 0);
        Pass();
        Sent(slot_);
    }
    // Counts the pieces that spell 24 puts up, which have graphic 0x0080; the map's own wall is a
    // static and not among the items. Empty slots and items marked deleted are passed over.
    size_t Walls() const {
        size_t n = 0;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            const cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->GetId() == 0x0080) ++n;
        }
        return n;
    }

    cSrvParms savedParms_;
    cRegion savedRegion_;
    std::unique_ptr<ScopedSpellManager> spells_;
    cCheckTimers timers_;
    cTileDataWriter tiles_;
    cArtIndexWriter art_;
    cMultiWriter multis_;
    // In blocks of 8 by 8 tiles, so coordinates run from 0 to 31. That leaves just enough room for
    // the target 30 tiles east of the caster at x 1.
    cMapWriter map_{4, 4};
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* pearls_ = nullptr;
};

TEST_F(CastFlowTest, ADelayOfZeroEndsAtTheNextPass) {
    SpellManager->StartCasting(me_, 5, 0);
    EXPECT_TRUE(me_->IsCasting());
    EXPECT_NE(me_->priv2 & 0x02, 0) << "frozen while casting";
    // Even a delay of 0 is not over inside StartCasting(): no cursor may go out before the
    // periodic pass has run.
    EXPECT_TRUE(Output(slot_).cursors.empty());
    Pass();
    EXPECT_FALSE(me_->IsCasting());
    EXPECT_EQ(me_->priv2 & 0x02, 0);
    const SlotOutput out = Output(slot_);
    EXPECT_EQ(out.cursors, std::vector<int32_t>{101});
    EXPECT_EQ(out.messages, Texts{"Select your target"});
    EXPECT_EQ(Pearls(), 10) << "nothing is taken before the target";

    cCharacter* other = NewChar(3, 10);
    Online(other);
    Answer(slot_, static_cast<uint32_t>(other->serial), 3, 10);
    const SlotOutput applied = Output(slot_);
    // The effect reports its own class and method, so this text proves which spell class ran. The
    // costs follow from CastScript(): 10 - 1 pearls and 50 - 4 mana.
    EXPECT_EQ(applied.messages, Texts{"cMagicArrowSpell::doEffect()"});
    EXPECT_GT(CountSent(applied.packets, 0xC7), 0u) << "a targeted spell's particles";
    EXPECT_EQ(Pearls(), 9);
    EXPECT_EQ(me_->mana, 46);
    EXPECT_EQ(me_->GetCastingSpell(), nullptr);
}

TEST_F(CastFlowTest, ASpellWithoutTargetAppliesStraightAfterItsDelay) {
    SpellManager->StartCasting(me_, 113, 0);
    // Drops the packets of the start, mantra included, so that what follows comes from the pass
    // alone. Pass() both ends the delay and applies the spell, and no reply is needed.
    Sent(slot_);
    Pass();
    const SlotOutput out = Output(slot_);
    EXPECT_TRUE(out.cursors.empty());
    EXPECT_EQ(out.messages, Texts{"cVampiricEmbraceSpell::doEffect()"});
    EXPECT_EQ(CountSent(out.packets, 0xC7), 0u);
    EXPECT_EQ(Pearls(), 9);
}

TEST_F(CastFlowTest, TheLocationBranchWinsForAWallOnACharacter) {
    Waiting(24);
    cCharacter* other = NewChar(8, 10);
    Online(other);
    // The reply names a character at 8, 10 but the place 8, 13. From the caster at 1, 10 that is 7
    // tiles along x and 3 along y, so the wall stands across, at x 8 and y 12 to 14. Built around
    // the character it would reach from 9 to 11.
    Answer(slot_, static_cast<uint32_t>(other->serial), 8, 13);
    // Built around the reply's location, across the line from the caster
    // (along y): the character's own tile was never looked at.
    size_t around = 0;
    for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
        const cWorldItem* item = itemManager->GetItem(i);
        if (item == nullptr || item->deleted != 0 || item->GetId() != 0x0080) continue;
        EXPECT_EQ(item->pos.x, 8);
        EXPECT_GE(item->pos.y, 12);
        EXPECT_LE(item->pos.y, 14);
        ++around;
    }
    EXPECT_EQ(around, 3u);
}

TEST_F(CastFlowTest, AForbiddingTargetRegionFailsAtTheEndWithNothingTaken) {
    const uint8_t forbidding = 7;
    const cRegion saved = region[forbidding];
    // Region 7 is a copy of the caster's region in which only spell 24 is forbidden, laid over x 6
    // to 20. The caster at x 1 is outside, so the cast starts normally and the refusal can come
    // only from the target's place. The fixture saves just kNoRegion, so this test restores the
    // rest itself.
    region[forbidding] = region[kNoRegion];
    region[forbidding].spellsAllowed[24] = 0;
    const int32_t savedCount = locationCount;
    const cLocationRect savedRect = location[0];
    location[0] = {6, 0, 20, 31, forbidding};
    locationCount = 1;
    Waiting(24);
    Answer(slot_, 0, 8, 10);
    EXPECT_EQ(Output(slot_).messages, Texts{"You can't cast this spell here"});
    EXPECT_EQ(Pearls(), 10);
    EXPECT_EQ(me_->mana, 50);
    EXPECT_EQ(Walls(), 0u);
    location[0] = savedRect;
    locationCount = savedCount;
    region[forbidding] = saved;
}

TEST_F(CastFlowTest, MantrasByMageryAndRunicSpells) {
    struct Case {
        uint16_t magery;
        int16_t spell;
        const char* said;
        uint16_t font;
    } cases[] = {
        {1000, 5, "IN VAS POR", 8},
        {1000, 24, "IN VAS POR", 8},
        {999, 24, "IN VAS POR", 8},
        {999, 5, "In Vas Por", 3},
    };
    // Magery of 1000 or a runic spell gives capitals in font 8; only 999 with the plain spell 5
    // keeps the written form in font 3. That case comes last on purpose: had the first one changed
    // the stored mantra of spell 5, it would fail here.
    for (const Case& c : cases) {
        me_->skill[25] = c.magery;
        me_->baseSkill[25] = c.magery;
        SpellManager->StartCasting(me_, c.spell, 0);
        std::vector<std::pair<std::string, uint16_t>> said;
        for (const SentPacket& p : Sent(slot_)) {
            // Packet 0x1C also carries system messages, so the speaker's serial at offset 3 picks
            // out the caster's words. The font is at 12 and the text at 44, after the 30-byte
            // name.
            if (p.id != 0x1C || p.U32(3) != static_cast<uint32_t>(me_->serial)) continue;
            said.emplace_back(p.Text(44), p.U16(12));
        }
        ASSERT_EQ(said.size(), 1u) << c.magery << " " << c.spell;
        EXPECT_EQ(said[0].first, c.said) << c.magery << " " << c.spell;
        EXPECT_EQ(said[0].second, c.font) << c.magery << " " << c.spell;
        EXPECT_STREQ(SpellManager->FindSpell(c.spell)->mantra, "In Vas Por") << "the record keeps its words";
    }
}

// Subcommand 0x1C, a word of 2, then the spell number with the high byte first: spell 5 ends in 00
// 05.
Bytes CastRequest(uint16_t spell) {
    return Variable(0xBF, {0x00, 0x1C, 0x00, 0x02, static_cast<uint8_t>(spell >> 8), static_cast<uint8_t>(spell)});
}

TEST_F(CastFlowTest, TheCastRequestFollowsTheSetting) {
    srvParms.NEWMAGICTEST = 0;
    Dispatch(slot_, CastRequest(5));
    EXPECT_FALSE(me_->IsCasting());
    EXPECT_EQ(me_->GetCastingSpell(), nullptr);
    srvParms.NEWMAGICTEST = 1;
    Dispatch(slot_, CastRequest(5));
    EXPECT_TRUE(me_->IsCasting());
    ASSERT_NE(me_->GetCastingSpell(), nullptr);
    EXPECT_EQ(me_->GetCastingSpell()->GetNumber(), 5);
}

TEST_F(CastFlowTest, AnOlderCastStillEndsInTheOlderDispatcher) {
    // The fixture loads only the class-based spells, so the older dispatcher gets a table of its
    // own here. Although the setting chooses the new system, the cast described by spellNumber and
    // casting must end with cursor 100, not 101, and keep its number until the reply.
    ScopedSpells table("SECTION SPELLTABLE\n{\nSPELL 5\nENABLE 1\nCIRCLE 1\nMANA 5\nLOSKILL 0\nHISKILL 0\n"
                       "ACTION 10\nDELAY 0\nMANTRA Por\nTARG Whom?\nSPELL 0\n}\nEOF\n");
    srvParms.NEWMAGICTEST = 1;
    currenspelltype[static_cast<uint32_t>(slot_)] = 1;
    me_->spellNumber = 5;
    me_->casting = 1;
    me_->castingEndTime = servertime;
    Pass();
    EXPECT_EQ(Output(slot_).cursors, std::vector<int32_t>{100}) << "the scroll's spell waits for its target";
    EXPECT_EQ(me_->spellNumber, 5);
}

TEST_F(CastFlowTest, AReplyDuringANewCastsDelayIsDropped) {
    Waiting(5);
    // Read before the second cast starts, so that the late reply carries the number of the first
    // cursor.
    const int32_t cursor = targetNumber[static_cast<uint32_t>(slot_)];
    SpellManager->StartCasting(me_, 24, 0);
    cCharacter* other = NewChar(3, 10);
    Online(other);
    Sent(slot_);
    Dispatch(slot_, Reply(static_cast<uint32_t>(cursor), static_cast<uint32_t>(other->serial), 3, 10, 0, 0));
    EXPECT_TRUE(Output(slot_).messages.empty());
    EXPECT_EQ(Walls(), 0u);
    EXPECT_TRUE(me_->IsCasting()) << "the new cast keeps its delay";
    EXPECT_EQ(Pearls(), 10);
}

TEST_F(CastFlowTest, AFarOrHiddenTargetKeepsTheSpellStored) {
    struct Case {
        const char* what;
        uint16_t fromY, x, y;
        uint8_t priv;
        const char* refusal;
    } cases[] = {
        {"behind a wall", 20, 8, 20, 0, "There seems to be something in the way."},
        {"30 tiles away", 10, 31, 10, 0, "There seems to be something in the way."},
        {"30 tiles away for a GM", 10, 31, 10, 0x01, nullptr},
        {"close by", 10, 3, 10, 0, nullptr},
    };
    // The map's wall at 6, 20 lies between 1, 20 and 8, 20; row 10 is open, so there only the
    // distance of 31 - 1 = 30 tiles can refuse, and a GM is exempt. Walls of earlier cases stay,
    // hence the comparison with the count before.
    for (const Case& c : cases) {
        me_->priv = c.priv;
        me_->pos.y = c.fromY;
        const size_t before = Walls();
        Waiting(24);
        Answer(slot_, 0, c.x, c.y);
        const SlotOutput out = Output(slot_);
        if (c.refusal != nullptr) {
            EXPECT_EQ(out.messages, Texts{c.refusal}) << c.what;
            EXPECT_EQ(Walls(), before) << c.what;
            ASSERT_NE(me_->GetCastingSpell(), nullptr) << c.what;
            // A refusal leaves the spell stored, so it is cleared by hand before the next case.
            me_->SetCastingSpell(nullptr, 0);
        } else {
            EXPECT_EQ(Walls(), before + 3) << c.what;
        }
    }
}

TEST_F(CastFlowTest, ACharacterOutOfAttackDistanceIsRefused) {
    // From x 1 the first target is 7 tiles away and the second 2, on either side of the limit of
    // 5.
    srvParms.ATTACK_DISTANCE = 5;
    Waiting(5);
    cCharacter* far = NewChar(8, 10);
    Online(far);
    Answer(slot_, static_cast<uint32_t>(far->serial), 8, 10);
    EXPECT_EQ(Output(slot_).messages, Texts{"You can't cast on someone that far away!"});
    EXPECT_NE(me_->GetCastingSpell(), nullptr) << "the spell stays stored";
    EXPECT_EQ(Pearls(), 10);
    Waiting(5);
    cCharacter* near = NewChar(3, 10);
    Online(near);
    Answer(slot_, static_cast<uint32_t>(near->serial), 3, 10);
    EXPECT_EQ(Output(slot_).messages, Texts{"cMagicArrowSpell::doEffect()"});
}

TEST_F(CastFlowTest, NeitherAGhostNorAPrisonerCasts) {
    struct Case {
        const char* what;
        bool dead;
        uint32_t cell;
        uint8_t priv;
        const char* refusal;
    } cases[] = {
        {"a ghost", true, 0, 0, "You cannot do that as a ghost."},
        {"a prisoner", false, 3, 0, "You are in jail and cannot cast spells"},
        {"a jailed GM", false, 3, 0x01, nullptr},
    };
    for (const Case& c : cases) {
        me_->dead = c.dead ? 1 : 0;
        me_->jailCell = c.cell;
        me_->priv = c.priv;
        me_->SetCastingSpell(nullptr, 0);
        me_->ClearSpell();
        // Ghost and prisoner are turned away at the start, before any delay, so no Pass() is
        // needed. The jailed GM shows that the jail rule spares staff.
        SpellManager->StartCasting(me_, 5, 0);
        const SlotOutput out = Output(slot_);
        if (c.refusal != nullptr) {
            EXPECT_EQ(out.messages, Texts{c.refusal}) << c.what;
            EXPECT_FALSE(me_->IsCasting()) << c.what;
        } else {
            EXPECT_TRUE(me_->IsCasting()) << c.what;
        }
    }
    me_->jailCell = 0;
}

TEST_F(CastFlowTest, TheTithingGumpShowsPointsThenGold) {
    me_->tithingPoints = 7;
    cWorldItem* gold = Item(pack_->serial, 0x0EED);
    gold->amount = 250;
    SpellManager->ShowTithingGump(me_);
    const Texts& texts = SpellManager->GetTithingGump()->Gump().Texts();
    // Labels and values alternate. The size is asserted first because the next line reads four
    // entries. The 250 is the amount of the gold pile in the pack.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 4), (Texts{"Tithe:", "7", "Gold:", "250"}));
    EXPECT_EQ(CountSent(Sent(slot_), 0xB0), 1u);
}

}  // namespace
