#pragma once
// A player with a backpack who uses items: blank tile data (piles only where
// a test marks them), the timed-effect queue, skill checks that give the
// result a test sets, and rolls chosen by seed.
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "interact/dbl_single_click.h"
#include "interact/interact_fixture.h"
#include "map/tiledata.h"
#include "server/TmpEff.h"
#include "support/support.h"

class ItemUseTest : public InteractTest {
protected:
    using Texts = std::vector<std::string>;

    void SetUp() override {
        InteractTest::SetUp();
        {
            ConsoleCapture quiet;
            tileData = new cTileData(dir_);  // no files: every tile starts blank
        }
        useEntries.Reset();
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        savedTimeLight_ = timeLightParms;
        skillResult_ = true;
        checkedSkills_.clear();
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t low, int16_t high) {
            checkedSkills_.push_back({skill, low, high});
            return skillResult_;
        };
        slot_ = Playing(100, 100, 2, &user_);
        user_->SetBody(0x0190);
        user_->SetBaseStrength(100);
        user_->SetBaseDexterity(100);
        user_->SetBaseIntelligence(100);
        pack_ = PackOf(user_);
        LSD[static_cast<uint32_t>(slot_)] = 0;
        Sent(slot_);
    }
    void TearDown() override {
        LSD[static_cast<uint32_t>(slot_)] = 0;
        timeLightParms = savedTimeLight_;
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        useEntries.Reset();
        delete tileData;
        tileData = nullptr;
        InteractTest::TearDown();
    }

    static void Stacks(uint16_t id) { tileData->tiles[id].flags |= kTileStackable; }

    // Seeds the game's rolls so that the first draw of `draw` satisfies
    // `want`, the generator starting over from that seed.
    static void SeedSoThat(const std::function<int()>& draw, const std::function<bool(int)>& want) {
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            SeedRandom(seed);
            if (want(draw())) {
                SeedRandom(seed);
                return;
            }
        }
        FAIL() << "no seed gives that roll";
    }
    static void SeedRoll(int lo, int hi, int value) {
        SeedSoThat([lo, hi] { return RandomInt(lo, hi); }, [value](int r) { return r == value; });
    }

    // The items of that graphic lying directly in the container.
    static std::vector<cWorldItem*> ItemsIn(const cWorldItem* container, uint16_t id) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        for (cWorldItem* i = container->NextInside(cursor); i != nullptr; i = container->NextInside(cursor))
            if (i->GetId() == id && !i->deleted) out.push_back(i);
        return out;
    }
    static int32_t CursorOf(const std::vector<SentPacket>& sent) {
        const auto cursors = OfId(sent, 0x6C);
        return cursors.empty() ? 0 : static_cast<int32_t>(cursors[0].U32(2));
    }
    // The sound numbers of the 0x54 packets.
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const auto& p : OfId(sent, 0x54)) out.push_back(p.U16(2));
        return out;
    }
    // The queued timed effects of that number aimed at the serial.
    static std::vector<const TmpEffect*> Effects(int32_t number, int32_t destination) {
        std::vector<const TmpEffect*> out;
        for (int32_t i = 0; i < tmpEffects.Count(); ++i) {
            const TmpEffect* e = tmpEffects.At(i);
            if (e->number == number && e->destination == destination) out.push_back(e);
        }
        return out;
    }

    struct CheckedSkill {
        int32_t skill;
        int32_t low, high;
    };
    static inline bool skillResult_ = true;
    static inline std::vector<CheckedSkill> checkedSkills_;
    cTimeLightParms savedTimeLight_{};
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cWorldItem* pack_ = nullptr;
};
