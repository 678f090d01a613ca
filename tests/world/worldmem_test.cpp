/*
 * Checks the pool behind WorldAlloc with a record size registered for these tests. One test takes
 * enough records to need several blocks, marks their bytes, then frees, reallocates, resizes and
 * finally returns them, comparing the pool size with its starting value. The other checks that the
 * allocation limit also covers records served from a pool. The limit is global state, so the
 * fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "world/worldmem.h"

namespace {

// A size no record of the store has, so this pool is the test's own.
constexpr size_t kRecordBytes = 200 * 1000 + 24;

class WorldMemTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldAllocLimit(-1);
        WorldPoolRecords(kRecordBytes);
    }
    // Runs after a failed ASSERT too, so a limit of 1 can't leak into later tests.
    void TearDown() override { SetWorldAllocLimit(-1); }
};

TEST_F(WorldMemTest, PooledRecordsAreDistinctReusedAndGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the address sanitizer every record is a heap block of its own";
#endif
    const size_t before = WorldPoolBytes();
    std::vector<char*> records;
    for (int i = 0; i < 400; ++i) {  // more than one block
        auto* r = static_cast<char*>(WorldAlloc(kRecordBytes));
        ASSERT_NE(r, nullptr);
        // The size is 200024 = 16 * 12501 + 8, so records packed without padding would fail here
        // at every second one.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u) << "aligned for any field";
        memset(r, i & 0xFF, kRecordBytes);
        records.push_back(r);
    }
    EXPECT_GT(WorldPoolBytes(), before);
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(records[i][0]), static_cast<unsigned char>(i & 0xFF)) << i;
        EXPECT_EQ(static_cast<unsigned char>(records[i][kRecordBytes - 1]), static_cast<unsigned char>(i & 0xFF))
            << "records do not overlap";
    }
    // The fill byte repeats after 256 records, so if records 0 and 256 shared an address the
    // checks above would still pass; the set catches that.
    EXPECT_EQ(std::set<char*>(records.begin(), records.end()).size(), records.size());

    // A freed record is handed out again.
    char* freed = records[17];
    WorldFree(freed);
    records[17] = static_cast<char*>(WorldAlloc(kRecordBytes));
    EXPECT_EQ(records[17], freed);

    // A pooled record can be resized: it moves, keeping its bytes.
    char* grown = static_cast<char*>(WorldRealloc(records[3], kRecordBytes + 100));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<unsigned char>(grown[kRecordBytes - 1]), 3u);
    records[3] = grown;

    for (char* r : records) WorldFree(r);
    // This holds only if the moved record 3 released its old slot as well.
    EXPECT_EQ(WorldPoolBytes(), before) << "every record free: the blocks went back";
}

TEST_F(WorldMemTest, EachPooledRecordCountsAgainstTheLimit) {
    void* first = WorldAlloc(kRecordBytes);
    ASSERT_NE(first, nullptr);
    // The limit counts allocations from here on: `first` is not charged, `second` uses up the one
    // allowed, and the next two calls get null whatever their size.
    SetWorldAllocLimit(1);
    void* second = WorldAlloc(kRecordBytes);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(WorldAlloc(kRecordBytes), nullptr) << "room in the block, but the limit holds";
    EXPECT_EQ(WorldAlloc(16), nullptr);
    SetWorldAllocLimit(-1);
    WorldFree(second);
    WorldFree(first);
    WorldFree(nullptr);
}

}  // namespace
