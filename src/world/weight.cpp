/*
 * Weighs containers and characters in stones and applies the penalties for carrying too much.
 * Containers are weighed recursively, and CalcCharWeight adds worn items, backpack contents and
 * the dragged weight and stores the sum in the character. CheckWalkWeight and DrainIfOverloaded
 * only compare that stored value with CarryLimit, so it must be recalculated after a change before
 * they can notice it.
 */
#include "world/weight.h"

#include <algorithm>

#include "core/SrvParms.h"
#include "core/log.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

cWeight Weight;

namespace {

constexpr uint16_t kIgnoredWornId = 7774;

// Hundredths of a stone of `n` items, or the gold weight per coin.
float ItemWeight(cWorldItem* item, int32_t n) {
    if (item->GetId() == kGoldId) return static_cast<float>(n) * srvParms.GOLDWEIGHT;
    // Item weights are hundredths of a stone: four items of 250 make 1000 * 0.01 = 10 stones.
    return static_cast<float>(item->GetWeight() * n) * 0.01f;
}

}  // namespace

int32_t cWeight::CarryLimit(const cCharacter* character) { return character->GetStrength() * 4 + 30; }

// Sums the contents but not the container itself; a nested container adds its own weight as an
// item and then its contents. The count, if wanted, rises by one per item whatever its amount. The
// depth limit ends the recursion even if containers were to hold each other.
float cWeight::ContainerWeight(cWorldItem* container, int32_t* count, int32_t depth) {
    if (depth >= kContainerDepthLimit) {
        LOG('W', "weight: containers nested deeper than %i levels below serial %i, the rest not weighed",
            kContainerDepthLimit, container->serial);
        return 0.0f;
    }
    float total = 0.0f;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = container->NextInside(cursor);
        if (item == nullptr) break;
        if (count != nullptr) ++*count;
        total += ItemWeight(item, item->amount);
        if (item->IsContainerType()) total += ContainerWeight(item, count, depth + 1);
    }
    return total;
}

float cWeight::CalcContainerWeight(cWorldItem* container) {
    return container == nullptr ? 0.0f : ContainerWeight(container, nullptr, 0);
}

float cWeight::CalcContainerWeightAndCount(cWorldItem* item, int32_t& count) {
    count = 0;
    if (item == nullptr) return 0.0f;
    const float total = ContainerWeight(item, &count, 0);
    // With nothing inside, the item itself is weighed and the count turns negative to tell the
    // cases apart: an amount of 5 gives -5.
    if (count == 0) {
        count = -static_cast<int32_t>(item->amount);
        return static_cast<float>(item->GetWeight()) * 0.01f * static_cast<float>(item->amount);
    }
    return total;
}

int32_t cWeight::CalcCharWeight(cCharacter* character) {
    if (character == nullptr) return 0;
    float total = 0.0f;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kBucketWalkLimit; ++n) {
        cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->GetId() == kIgnoredWornId) continue;
        if (item->layer == 11 || item->layer == 16 || item->layer == 25 || item->layer == 29) continue;
        total += static_cast<float>(item->GetWeight()) * 0.01f;  // worn: one, whatever the amount
    }
    if (cWorldItem* pack = GetBackpackOf(character)) total += CalcContainerWeight(pack);
    total += static_cast<float>(character->draggedWeight);
    // Fractions are dropped only here, after all parts are summed, so light items still add up.
    character->weight = static_cast<int32_t>(total);
    return character->weight;
}

bool cWeight::CheckWalkWeight(cCharacter* character) {
    if (character == nullptr) return true;
    const int32_t limit = CarryLimit(character);
    if (character->weight <= limit) return true;
    // Each stone over the limit costs two stamina: strength 100 allows 430, so 440 takes 20. The
    // step is refused only once no stamina is left.
    character->DecreaseStamina((character->weight - limit) * 2);
    if (character->stamina > 0) return true;
    if (worldHooks.sysMessage != nullptr)
        worldHooks.sysMessage(character->GetSocket(), "You are overloaded! You can't hold all this weight..");
    return false;
}

bool cWeight::DrainIfOverloaded(cCharacter* character) {
    if (character == nullptr || character->weight <= CarryLimit(character)) return false;
    // Mana stops at 0 and never goes negative; the result still reports the overload when there
    // was none to take.
    character->mana = std::max(character->mana - 30, 0);
    return true;
}
