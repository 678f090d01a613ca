/*
 * Checks that the multimap keeps a key and value pair only once, returns the values of a key in
 * the order they were added, and hands them out as a copy.
 */
#include "core/serialmultimap.h"
#include "support/support.h"

namespace {

TEST(SerialMultimapTest, PairsAreUniqueAndKeepTheirOrder) {
    cSerialMultimap m;
    EXPECT_TRUE(m.Add(7, 3));
    EXPECT_TRUE(m.Add(7, 1));
    EXPECT_TRUE(m.Add(7, 2));
    EXPECT_FALSE(m.Add(7, 1));
    EXPECT_TRUE(m.Add(-1, 9));
    EXPECT_TRUE(m.Add(0, 9));
    EXPECT_EQ(m.GetValues(7), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_TRUE(m.Remove(7, 1));
    EXPECT_FALSE(m.Remove(7, 1));
    EXPECT_FALSE(m.Remove(7, 9));
    EXPECT_EQ(m.GetValues(7), (std::vector<int32_t>{3, 2}));
    EXPECT_TRUE(m.Add(7, 1));
    EXPECT_EQ(m.GetValues(7), (std::vector<int32_t>{3, 2, 1})) << "a re-added pair goes last";
    EXPECT_EQ(m.GetValues(-1), (std::vector<int32_t>{9}));
    EXPECT_EQ(m.GetValues(0), (std::vector<int32_t>{9}));
    EXPECT_TRUE(m.GetValues(8).empty());
}

TEST(SerialMultimapTest, ValuesAreACopy) {
    cSerialMultimap m;
    for (int v = 0; v < 5; ++v) m.Add(1, v);
    // Removes pairs while walking the returned list. If that list were the map's own storage, the
    // loop would run over elements that are being erased.
    for (int32_t v : m.GetValues(1)) m.Remove(1, v);
    EXPECT_TRUE(m.GetValues(1).empty());
}

}  // namespace
