// New players of the shipped scripts on the real server binary, each with
// the kit its best skill gives and the gold every kit holds: an alchemist buys
// a bottle from the town's mage and makes a potion, a mage buys a recall rune
// and a third-circle scroll, writes the scroll into his book and casts it,
// from the provisioner's stock a new cook buys a whole fish and cuts it into
// steaks with the dagger he starts with, one buys a horse and rides it,
// another wool and weaves it at the town's loom; with the class-based spells switched on
// a necromancer casts from the book and reagents the mage sells.
#include <string>
#include <vector>

#include "server/demoplayer_fixture.h"

namespace {

using serverstream::Bytes;
using serverstream::Packet;

constexpr const char* kPassword = "needs-pass-4242";
constexpr uint16_t kSpellbook = 0x0EFA, kBlessScroll = 0x1F3D, kRune = 0x1F14;
constexpr uint16_t kMortar = 0x0E9B, kBlackPearl = 0x0F7A, kBottle = 0x0F0E, kRefreshPotion = 0x0F0B;
constexpr uint16_t kFish = 0x09CC, kFishSteak = 0x097A;
constexpr uint16_t kDeed = 0x14F0, kHorse = 0x00C8, kWool = 0x0DF8, kCloth = 0x175D;
constexpr uint8_t kRidingLayer = 0x19;
constexpr uint16_t kNecromancyBook = 0x2253, kPigIron = 0x0F8A;
constexpr uint8_t kVendorStockLayer = 0x1A;

// 0xBF 0x1C, a spell of the class-based system cast from its book.
Bytes CastPacket(uint16_t spell) {
    return {0xBF, 0x00, 9, 0x00, 0x1C, 0x00, 0x02, static_cast<uint8_t>(spell >> 8), static_cast<uint8_t>(spell)};
}

// 0x3B, one of the vendor's stock bought.
Bytes BuyPacket(uint32_t vendor, uint32_t item) {
    Bytes p = {0x3B, 0x00, 15, 0, 0, 0, 0, 0x02, kVendorStockLayer, 0, 0, 0, 0, 0x00, 0x01};
    for (size_t i = 0; i < 4; ++i) {
        p[3 + i] = static_cast<uint8_t>(vendor >> (24 - 8 * i));
        p[9 + i] = static_cast<uint8_t>(item >> (24 - 8 * i));
    }
    return p;
}

std::string Said(const std::vector<Packet>& packets) {
    std::string out;
    for (const auto& p : packets)
        if (p.id == 0x1C) out += "[" + p.Text(44) + "]";
    return out;
}

class DemoNeedsEndToEnd : public DemoPlayerTest {
protected:
    DemoNeedsEndToEnd() : DemoPlayerTest(kPassword) {}

    // The provisioner stands out of earshot of the start, the mage within it;
    // a customer of the provisioner walks to the loom beside him.
    static constexpr uint16_t kProvisionerX = kStartX - 5, kShopperX = kStartX - 3;
    static constexpr uint16_t kLoomX = kShopperX, kLoomY = kStartY + 1;

    // Beside the start: the town's mage and provisioner, whose shops the
    // players use, and the town's loom.
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/" + kStartFile, Placed("QNPC", "NPC_SCP", 1202, kStartX + 2, kStartY) +
                                                                Placed("QNPC", "NPC_SCP", 1200, kProvisionerX, kStartY) +
                                                                Placed("QITEM", "ITEM_SCP", 5315, kLoomX, kLoomY) +
                                                                "EOF\n"));
    }

    // The start's world file comes in; the settings are added to the game's.
    void Start(cTestServer& server, const std::string& moreSettings = "") {
        DemoPlayerTest::Start(server, true, moreSettings);
    }

    // A new account's first character with these three skills, and the
    // town's mage and provisioner as it sees them.
    void Enter(testclient::Client& client, const std::string& account, const std::vector<Skill>& skills) {
        DemoPlayerTest::Enter(client, account, account, skills);
        if (HasFatalFailure()) return;
        for (const auto& p : client.Entered()) {
            if (p.id != 0x78 || p.U32(3) == client.Me().serial) continue;
            if (p.U16(7) == 0x0191) mage_ = p.U32(3);
            if (p.U16(7) == 0x0190) provisioner_ = p.U32(3);
        }
        ASSERT_NE(mage_, 0u) << "the mage stands beside the start";
        ASSERT_NE(provisioner_, 0u) << "the provisioner stands beside the start";
    }

    // Says "vendor buy" where only this vendor hears it and buys one of his
    // stock of this graphic (and with this in its name, when given); what
    // came after the purchase.
    std::vector<Packet> Buy(testclient::Client& client, uint32_t vendor, uint16_t graphic,
                            const std::string& name = "") {
        EXPECT_TRUE(client.Send(testclient::SpeechPacket("vendor buy")));
        std::vector<Packet> window;
        for (int round = 0; round < 4; ++round)
            for (Packet& p : client.Drain(300)) window.push_back(std::move(p));
        uint32_t item = 0;
        for (const auto& prices : window) {
            if (prices.id != 0x74) continue;
            // The price list names the lines of the container's contents.
            const Packet* contents = nullptr;
            for (const auto& p : window)
                if (p.id == 0x3C && p.U16(3) > 0 && p.U32(5 + 13) == prices.U32(3)) contents = &p;
            if (contents == nullptr) continue;
            size_t at = 8;
            for (size_t i = 0, n = contents->U16(3); i < n && item == 0 && prices.Has(at, 5); ++i) {
                const size_t length = prices.U8(at + 4);
                std::string text;
                for (size_t c = 0; c < length && prices.Has(at + 5 + c, 1); ++c)
                    text += static_cast<char>(prices.U8(at + 5 + c));
                if (contents->U16(5 + 19 * i + 4) == graphic && text.find(name) != std::string::npos)
                    item = contents->U32(5 + 19 * i);
                at += 5 + length;
            }
        }
        EXPECT_NE(item, 0u) << "for sale: " << std::hex << graphic << " " << name << "; heard " << Said(window);
        if (item == 0) return {};
        EXPECT_TRUE(client.Send(BuyPacket(vendor, item)));
        return client.Drain(300);
    }

    // West along the start's row to the provisioner's customer spot; a first
    // step in a new direction only turns. The client learns no position from
    // an accepted step, so the steps are counted.
    static void WalkToProvisioner(testclient::Client& client) {
        const int steps = (kStartX - kShopperX) + ((client.Me().direction & 7) != 6 ? 1 : 0);
        for (int step = 0; step < steps; ++step) {
            Packet answer;
            ASSERT_TRUE(client.Walk(6, &answer)) << "step " << step << ": " << client.Error();
        }
        client.Drain(150);
    }

    uint32_t mage_ = 0, provisioner_ = 0;
};

TEST_F(DemoNeedsEndToEnd, AnAlchemistBuysABottleAndMakesAPotion) {
    cTestServer server;
    Start(server);
    testclient::Client alchemist, staff;
    Enter(alchemist, "paracelsus", {{0, 50}, {1, 30}, {2, 20}});  // Alchemy first
    const uint32_t mortar = InPack(kMortar);
    const uint32_t pearl = InPack(kBlackPearl);
    ASSERT_NE(mortar, 0u) << "the alchemist's kit holds a mortar";
    ASSERT_NE(pearl, 0u) << "the alchemist's kit holds black pearls";
    const int kitBottles = AmountInPack(kBottle);
    EXPECT_GT(kitBottles, 0) << "the alchemist's kit holds empty bottles";

    const auto bought = Buy(alchemist, mage_, kBottle);
    EXPECT_NE(Shown(bought, kBottle), 0u) << Said(bought);
    ReadPack(alchemist);
    ASSERT_EQ(AmountInPack(kBottle), kitBottles + 1) << "the bought bottle is in the pack";

    ASSERT_TRUE(EnterAsNew(staff, "admin", kPassword, "Keeper")) << staff.Error();
    staff.Drain(100);
    Master(staff, alchemist, "ALCHEMY");
    alchemist.Drain(100);

    // The mortar, then the pearl: the refresh potions to choose from.
    ASSERT_TRUE(alchemist.Send(testclient::DoubleClickPacket(mortar)));
    Packet cursor;
    ASSERT_TRUE(Await(alchemist, 0x6C, &cursor)) << alchemist.Error();
    ASSERT_TRUE(alchemist.Send(testclient::TargetReplyPacket(cursor.U32(2), pearl, 0, 0, 0, kBlackPearl)));
    Packet menu;
    ASSERT_TRUE(Await(alchemist, 0x7C, &menu)) << alchemist.Error() << " (the refresh potions)";
    ASSERT_TRUE(alchemist.Send(MenuChoicePacket(menu, 1)));  // a refresh potion

    // The grinding takes its dozen seconds, at most 30 here; the potion is
    // poured into one of the bottles.
    std::vector<Packet> made;
    for (int round = 0; round < 100 && Shown(made, kRefreshPotion) == 0; ++round)
        for (Packet& p : alchemist.Drain(300)) made.push_back(std::move(p));
    EXPECT_NE(Shown(made, kRefreshPotion), 0u) << "no potion; heard " << Said(made);
    EXPECT_FALSE(Heard(made, "Where is an empty bottle for your potion?"));
    alchemist.Drain(200);
    ReadPack(alchemist);
    EXPECT_EQ(AmountInPack(kBottle), kitBottles) << "one bottle was filled";
    EXPECT_EQ(AmountInPack(kRefreshPotion), 1);
    staff.Close();
    alchemist.Close();
    Stop(server);
}

TEST_F(DemoNeedsEndToEnd, AMageBuysARuneAndAThirdCircleScrollWritesItInHisBookAndCastsIt) {
    cTestServer server;
    Start(server);
    testclient::Client mage, staff;
    Enter(mage, "nimue", {{25, 50}, {1, 30}, {2, 20}});  // Magery first
    const uint32_t book = InPack(kSpellbook);
    ASSERT_NE(book, 0u) << "the mage's kit holds a spellbook";
    const int gold = AmountInPack(0x0EED);
    EXPECT_GT(gold, 0) << "the kit's purse";

    const auto rune = Buy(mage, mage_, kRune);
    EXPECT_NE(Shown(rune, kRune), 0u) << Said(rune);
    const auto bought = Buy(mage, mage_, kBlessScroll);
    const uint32_t scroll = Shown(bought, kBlessScroll);
    ASSERT_NE(scroll, 0u) << Said(bought);
    ReadPack(mage);
    EXPECT_NE(InPack(kRune), 0u);
    EXPECT_LT(AmountInPack(0x0EED), gold) << "paid from the purse";

    // The scroll dropped on his book goes into it.
    ASSERT_TRUE(mage.Send(testclient::PickUpPacket(scroll, 1)));
    mage.Drain(150);
    ASSERT_TRUE(mage.Send(testclient::DropPacket(scroll, 0, 0, 0, book)));
    const auto written = mage.Drain(300);
    EXPECT_FALSE(Heard(written, "You can't place this in your spellbook!"));
    bool reopened = false;
    for (const auto& p : written)
        if (p.id == 0x24 && p.U32(1) == book) reopened = true;
    EXPECT_TRUE(reopened) << "the book opens on its new page; heard " << Said(written);
    ReadPack(mage);
    EXPECT_EQ(InPack(kBlessScroll), 0u) << "the scroll is used up";

    // His hands free of the dagger, and master of his art so that the cast
    // does not hang on a roll.
    const uint32_t dagger = WornOnLayer(mage.Entered(), mage.Me().serial, 1);
    ASSERT_NE(dagger, 0u);
    ASSERT_TRUE(mage.Send(testclient::PickUpPacket(dagger, 1)));
    mage.Drain(150);
    ASSERT_TRUE(mage.Send(testclient::DropPacket(dagger, 50, 50, 0, pack_)));
    mage.Drain(150);
    ASSERT_TRUE(EnterAsNew(staff, "admin", kPassword, "Keeper")) << staff.Error();
    staff.Drain(100);
    Master(staff, mage, "MAGERY");
    mage.Drain(100);

    // Bless, from the book, on himself.
    ASSERT_TRUE(mage.Send(testclient::ActionRequestPacket(0x56, "17")));
    const auto cast = Until(mage, 0x6C, 10);
    ASSERT_FALSE(cast.empty()) << "no target cursor; heard " << Said(mage.Drain(200));
    EXPECT_FALSE(Heard(cast, "You don't have that spell."));
    const testclient::Self me = mage.Me();
    ASSERT_TRUE(mage.Send(testclient::TargetReplyPacket(cast.back().U32(2), me.serial, me.x, me.y, me.z)));
    const auto blessed = mage.Drain(400);
    bool sound = false;
    for (const auto& p : blessed)
        if (p.id == 0x54 && p.U16(2) == 0x01EA) sound = true;
    EXPECT_TRUE(sound) << "Bless takes effect; heard " << Said(blessed);
    EXPECT_FALSE(Heard(blessed, "The spell fizzles.")) << Said(blessed);
    staff.Close();
    mage.Close();
    Stop(server);
}

TEST_F(DemoNeedsEndToEnd, ANewCookBuysAWholeFishAndCutsItIntoSteaksWithHisDagger) {
    cTestServer server;
    Start(server);
    testclient::Client angler;
    Enter(angler, "izaak", {{13, 50}, {2, 30}, {3, 20}});  // Cooking first
    const int steaks = AmountInPack(kFishSteak);
    WalkToProvisioner(angler);
    const auto bought = Buy(angler, provisioner_, kFish);
    const uint32_t fish = Shown(bought, kFish);
    ASSERT_NE(fish, 0u) << "the provisioner sells whole fish; heard " << Said(bought);
    const uint32_t dagger = WornOnLayer(angler.Entered(), angler.Me().serial, 1);
    ASSERT_NE(dagger, 0u) << "every character starts with a dagger in hand";

    ASSERT_TRUE(angler.Send(testclient::DoubleClickPacket(dagger)));
    const auto asked = Until(angler, 0x6C);
    ASSERT_FALSE(asked.empty()) << angler.Error();
    EXPECT_TRUE(Heard(asked, "What would you like to use that on ?")) << "the blade's own target: " << Said(asked);
    ASSERT_TRUE(angler.Send(
        testclient::TargetReplyPacket(asked.back().U32(2), fish, 0, 0, 0, kFish)));
    const auto cut = angler.Drain(400);
    EXPECT_NE(Shown(cut, kFishSteak), 0u) << "fish steaks; heard " << Said(cut);
    EXPECT_TRUE(Removed(cut, fish)) << "the fish is used up";
    ReadPack(angler);
    EXPECT_EQ(AmountInPack(kFishSteak), steaks + 4);
    angler.Close();
    Stop(server);
}

TEST_F(DemoNeedsEndToEnd, APlayerBuysAHorseAndRidesIt) {
    cTestServer server;
    Start(server);
    testclient::Client rider;
    Enter(rider, "epona", {{1, 30}, {2, 30}, {3, 40}});
    WalkToProvisioner(rider);
    const auto bought = Buy(rider, provisioner_, kDeed, "horse");
    const uint32_t bill = Shown(bought, kDeed);
    ASSERT_NE(bill, 0u) << Said(bought);

    ASSERT_TRUE(rider.Send(testclient::DoubleClickPacket(bill)));
    const auto read = rider.Drain(400);
    uint32_t horse = 0;
    for (const auto& p : read)
        if (p.id == 0x78 && p.U16(7) == kHorse) horse = p.U32(3);
    ASSERT_NE(horse, 0u) << "the horse comes; heard " << Said(read);
    EXPECT_TRUE(Heard(read, "Your new horse is waiting beside you.")) << Said(read);
    EXPECT_TRUE(Removed(read, bill)) << "the bill is used up";

    ASSERT_TRUE(rider.Send(testclient::DoubleClickPacket(horse)));
    const auto mounted = rider.Drain(400);
    EXPECT_FALSE(Heard(mounted, "You dont own that creature."));
    bool riding = WornOnLayer(mounted, rider.Me().serial, kRidingLayer) != 0;
    for (const auto& p : mounted)
        if (p.id == 0x2E && p.U8(8) == kRidingLayer && p.U32(9) == rider.Me().serial) riding = true;
    EXPECT_TRUE(riding) << "he sits on his horse; heard " << Said(mounted);
    rider.Close();
    Stop(server);
}

TEST_F(DemoNeedsEndToEnd, APlayerBuysWoolAndWeavesItAtTheTownsLoom) {
    cTestServer server;
    Start(server);
    testclient::Client weaver, staff;
    Enter(weaver, "penelope", {{34, 50}, {2, 30}, {3, 20}});  // Tailoring first
    const uint32_t loom = Shown(weaver.Entered(), 0x105F);
    ASSERT_NE(loom, 0u) << "the town's loom stands by the provisioner";
    WalkToProvisioner(weaver);
    const auto bought = Buy(weaver, provisioner_, kWool);
    ASSERT_NE(Shown(bought, kWool), 0u) << Said(bought);
    ReadPack(weaver);
    const int wool = AmountInPack(kWool);

    ASSERT_TRUE(EnterAsNew(staff, "admin", kPassword, "Keeper")) << staff.Error();
    staff.Drain(100);
    Master(staff, weaver, "TAILORING");
    weaver.Drain(100);

    ASSERT_TRUE(weaver.Send(testclient::DoubleClickPacket(loom)));
    const auto woven = weaver.Drain(400);
    EXPECT_FALSE(Heard(woven, "You fail to weave anything useful.")) << Said(woven);
    EXPECT_FALSE(Heard(woven, "That didn't seem to work.")) << "the loom's trigger takes this loom";
    EXPECT_NE(Shown(woven, kCloth), 0u) << "cloth; heard " << Said(woven);
    ReadPack(weaver);
    EXPECT_EQ(AmountInPack(kWool), wool - 1);
    staff.Close();
    weaver.Close();
    Stop(server);
}

TEST_F(DemoNeedsEndToEnd, WithTheClassBasedSpellsANecromancerCastsFromWhatTheMageSells) {
    cTestServer server;
    Start(server, "NEWMAGICTEST 1\n");
    testclient::Client necromancer;
    Enter(necromancer, "morgana", {{25, 50}, {1, 30}, {2, 20}});
    const auto book = Buy(necromancer, mage_, kNecromancyBook);
    ASSERT_NE(Shown(book, kNecromancyBook), 0u) << Said(book);
    const auto iron = Buy(necromancer, mage_, kPigIron);
    ASSERT_NE(Shown(iron, kPigIron), 0u) << Said(iron);
    ReadPack(necromancer);
    const int reagents = AmountInPack(kPigIron);

    // Curse Weapon, from the book, with one pig iron. The town allows the
    // magery spells only.
    ASSERT_TRUE(necromancer.Send(CastPacket(104)));
    const auto refused = necromancer.Drain(400);
    EXPECT_TRUE(Heard(refused, "You can't cast this spell here")) << Said(refused);

    // Beyond the town's east edge (x 1592) and short of the fields (x 1600).
    const int steps = (1594 - kStartX) + ((necromancer.Me().direction & 7) != 2 ? 1 : 0);
    for (int step = 0; step < steps; ++step) {
        Packet answer;
        ASSERT_TRUE(necromancer.Walk(2, &answer)) << "step " << step << ": " << necromancer.Error();
    }
    necromancer.Drain(150);
    ASSERT_TRUE(necromancer.Send(CastPacket(104)));
    std::vector<Packet> cast;
    for (int round = 0; round < 10 && !Heard(cast, "cCurseWeaponSpell::doEffect()"); ++round)
        for (Packet& p : necromancer.Drain(300)) cast.push_back(std::move(p));
    EXPECT_TRUE(Heard(cast, "cCurseWeaponSpell::doEffect()")) << Said(cast);
    ReadPack(necromancer);
    EXPECT_EQ(AmountInPack(kPigIron), reagents - 1) << "the reagent is used";
    necromancer.Close();
    Stop(server);
}

}  // namespace
