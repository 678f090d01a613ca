/*
 * Pins down the edge cases of the small helpers for coordinates, time, random numbers and text.
 * Most tests run a table of inputs through one function and compare the results with fixed values.
 * Clock and random state is shared by the whole program, so the tests that need exact values take
 * hold of it through ScopedClock or ScopedSeed. The clock cases centre on 32-bit times that wrap
 * past zero, the text cases on odd or oversized input.
 */
#include <climits>
#include <set>

#include "core/clock.h"
#include "core/coord.h"
#include "core/random.h"
#include "core/strutil.h"
#include "support/support.h"

namespace {

// The straight-line distance is rounded down: (2,2) is 2.83 away and gives 2. In the last case the
// sum of squares is 8589672450, more than 32 bits can hold, so it has to be computed in a wider
// type.
TEST(CoordTest, Distance) {
    struct Case {
        cCoord a, b;
        int d;
    } cases[] = {
        {{0, 0, 0, 0}, {3, 4, 0, 0}, 5},
        {{0, 0, 0, 0}, {2, 2, 0, 0}, 2},
        {{5, 5, 0, 0}, {6, 6, 0, 0}, 1},
        {{7, 7, 10, 0}, {7, 7, -90, 0}, 0},  // z plays no part
        {{7, 7, 0, 0}, {7, 7, 0, 1}, -1},    // planes differ
        {{0, 0, 0, 0}, {65535, 65535, 0, 0}, 92680},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.Distance(c.b), c.d);
        EXPECT_EQ(c.b.Distance(c.a), c.d);
    }
}

// The range test never takes the -1 between planes for "near".
TEST(CoordTest, WithinDistance) {
    struct Case {
        cCoord a, b;
        int32_t range;
        bool within;
    } cases[] = {
        {{0, 0, 0, 0}, {3, 4, 0, 0}, 5, true},
        {{0, 0, 0, 0}, {3, 4, 0, 0}, 4, false},
        {{7, 7, 0, 0}, {7, 7, 0, 0}, 0, true},
        {{7, 7, 0, 0}, {7, 7, 0, 1}, 0, false},   // same spot, other plane
        {{7, 7, 0, 2}, {8, 7, 0, 1}, 100, false},
        {{7, 7, 0, 1}, {8, 7, 0, 1}, 1, true},
        {{7, 7, 0, 0}, {7, 7, 0, 1}, -1, false},  // -1 is no match for -1
        {{7, 7, 0, 0}, {7, 7, 0, 0}, -1, false},
    };
    // The range is inclusive: (3,4) is 5 away, so it is within 5 but not within 4. A negative
    // range matches nothing, not even the same spot.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.WithinDistance(c.b, c.range), c.within) << c.range;
        EXPECT_EQ(c.b.WithinDistance(c.a, c.range), c.within) << c.range;
    }
}

// The constructor sorts the corners, so (10, 5, 2, 8) spans x 2 to 10 and y 5 to 8. All four edges
// belong to the rectangle.
TEST(RectTest, NormalisedContainsAndCornerOverlap) {
    cRect r(10, 5, 2, 8);
    EXPECT_EQ(r.x1, 2);
    EXPECT_EQ(r.y1, 5);
    EXPECT_EQ(r.x2, 10);
    EXPECT_EQ(r.y2, 8);
    struct Case {
        int x, y;
        bool in;
    } points[] = {{2, 8, true}, {10, 5, true}, {6, 6, true}, {11, 5, false}, {1, 5, false}, {5, 9, false}};
    for (const auto& p : points) EXPECT_EQ(r.Contains(p.x, p.y), p.in) << p.x << "," << p.y;

    // Overlaps asks whether a corner of the argument lies inside the object, so the order matters:
    // big holds the corners of small, but not the other way round. crossing passes right through
    // small with all its corners outside, and is not reported.
    cRect small(3, 3, 4, 4), big(0, 0, 10, 10), crossing(3, -5, 4, 20);
    EXPECT_FALSE(small.Overlaps(big));
    EXPECT_TRUE(big.Overlaps(small));
    EXPECT_FALSE(small.Overlaps(crossing)) << "a corner test, not an intersection test";
    // Low 16 bits compared as signed.
    cRect neg(-10, -10, -1, -1);
    // 65535 reads as -1 in 16 signed bits, which is the upper edge of this rectangle.
    EXPECT_TRUE(neg.Contains(65535, 65535));
}

TEST(ClockTest, SettableAndWrapAware) {
    {
        ScopedClock clock(100);
        EXPECT_EQ(GetClock(), 100u);
        clock.Advance(50);
        EXPECT_EQ(GetClock(), 150u);
        clock.Set(0xFFFFFFF0u);
        // 0xFFFFFFF0 plus 0x20 wraps to 0x10. A plain comparison would call this deadline long
        // past, though it is still 32 ms away.
        uint32_t deadline = GetClock() + 0x20;  // wraps past zero
        EXPECT_FALSE(TimeReached(GetClock(), deadline));
        clock.Advance(0x1F);
        EXPECT_FALSE(TimeReached(GetClock(), deadline));
        clock.Advance(1);
        EXPECT_TRUE(TimeReached(GetClock(), deadline));
        EXPECT_LT(GetClock(), 0x20u);
    }
    uint32_t a = GetClock();
    uint32_t b = GetClock();
    EXPECT_TRUE(TimeReached(b, a));
}

TEST(ClockTest, LongOverdueDeadlinesArePinnedToTheLag) {
    // The expected values correspond to a lag of 0x40000000. With now at 0x800000FF, a deadline of
    // 0x100 is further behind than that and moves up to 0x400000FF. A result of 0 becomes 1,
    // because 0 stands for an unset deadline.
    constexpr uint32_t kLag = kOverdueLagMs;
    struct Case {
        const char* name;
        uint32_t now, deadline, pinned;
    } cases[] = {
        {"unset", 0x90000000u, 0, 0},
        {"ahead", 1000, 5000, 5000},
        {"as far ahead as can be told", 1000, 1000 + 0x7FFFFFFFu, 1000 + 0x7FFFFFFFu},
        {"just overdue", 5000, 4000, 4000},
        {"exactly the lag behind", kLag + 10, 10, 10},
        {"one past the lag", kLag + 10, 9, 10},
        {"just under half the range behind", 0x800000FFu, 0x100, 0x400000FFu},
        {"half the range: reads as ahead already", 0x80000100u, 0x100, 0x100},
        {"across the wrap", 0x20000000u, 0xC0000000u, 0xE0000000u},
        {"pinned onto 0 is kept off it", kLag, 0xF0000000u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t d = c.deadline;
        PinOverdue(d, c.now);
        EXPECT_EQ(d, c.pinned);
        // Pinning must not change whether a deadline counts as reached. An unset one is left out,
        // as its 0 is not a time.
        if (c.deadline != 0) {
            EXPECT_EQ(TimeReached(c.now, d), TimeReached(c.now, c.deadline));
        }
    }
}

// In a signed deadline, -1 and 0 are markers rather than times: they count as not set, are never
// reached, and pass through PinOverdue unchanged.
TEST(ClockTest, SignedDeadlinesKeepTheirMarkers) {
    for (int32_t marker : {-1, 0}) {
        SCOPED_TRACE(marker);
        EXPECT_FALSE(SignedDeadlineSet(marker));
        EXPECT_FALSE(SignedDeadlineReached(0x90000000u, marker));
        int32_t d = marker;
        PinOverdue(d, 0x90000000u);
        EXPECT_EQ(d, marker);
    }
    // Times on either side of 2^31 compare across the sign.
    EXPECT_TRUE(SignedDeadlineReached(0x80000010u, SignedDeadline(0x7FFFFFF0u)));
    // As signed numbers, 0x80000010 is negative and 0x7FFFFFF0 positive, so a direct comparison
    // would put the later time first.
    EXPECT_FALSE(SignedDeadlineReached(0x7FFFFFF0u, SignedDeadline(0x80000010u)));
    EXPECT_TRUE(SignedDeadlineReached(0x80000010u, SignedDeadline(0x80000010u)));
    // A time that falls on a marker is moved off it, still about then.
    EXPECT_EQ(SignedDeadline(0), 1);
    // 0xFFFFFFFF would be stored as -1, so it is moved past both markers to 1, two ms later.
    EXPECT_EQ(SignedDeadline(0xFFFFFFFFu), 1);
    // The deadline is 0x60000000 behind, more than the lag, so it is pulled up to 0x20000010.
    int32_t pinned = SignedDeadline(0x10);
    PinOverdue(pinned, 0x10u + 0x60000000u);
    EXPECT_EQ(pinned, SignedDeadline(0x10u + 0x60000000u - kOverdueLagMs));
}

TEST(ClockTest, DayNumberAndTimeString) {
    // 2001-11-08 00:00 UTC is day 0, the next day is 1.
    EXPECT_EQ(DayNumberAt(1005177600), 0);
    // 86399 seconds later is the last second of the same day.
    EXPECT_EQ(DayNumberAt(1005177600 + 86399), 0);
    EXPECT_EQ(DayNumberAt(1005177600 + 86400), 1);
    std::string t = TimeString();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '\n');
    // 24 characters and the line break, the same length as the text of the C function ctime.
    EXPECT_EQ(t.size(), 25u);
}

// With the seed fixed, the 200 draws are the same in each run, so seeing both 0 and 1 does not
// depend on luck.
TEST(RandomTest, RangeEdgesAndWholeRange) {
    ScopedSeed seed(42);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(RandomInt(5, 5), 5);
        // When the upper bound is below the lower one, the lower one is returned.
        EXPECT_EQ(RandomInt(9, 8), 9);
        int v = RandomInt(0, 1);
        EXPECT_TRUE(v == 0 || v == 1);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 2u);
    bool high = false;
    for (int i = 0; i < 1000 && !high; ++i) high = RandomInt(0, 1000000) > 32768;
    EXPECT_TRUE(high) << "large ranges reach beyond 32767";
    for (int i = 0; i < 1000; ++i) {
        int r = Random15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
    // The span of this range is 2^32, which does not fit an int. The value is ignored since any
    // int is valid; the call only has to return. The lower bound is written as a difference
    // because 2147483648 is not an int literal.
    int x = RandomInt(-2147483647 - 1, 2147483647);
    (void)x;
    SeedRandom(7);
    int first = RandomInt(0, 1000000);
    SeedRandom(7);
    EXPECT_EQ(RandomInt(0, 1000000), first) << "a seed replays the same rolls";
}

// Outer blanks are dropped, and any other non-digit counts as a digit 0: "4x2" gives 4, 40, 402,
// and "12-" gives 120.
TEST(StrUtilTest, DecimalToInt) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"42", 42},   {"-17", -17}, {"4x2", 402}, {"42 ", 42},  {" 42", 42},
                 {"", 0},      {"-", 0},     {"12-", 120}, {"  -3  ", -3}, {"0", 0}};
    for (const auto& c : cases) EXPECT_EQ(DecimalToInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(DecimalToInt(nullptr), 0);
    // Too large a number keeps its low 32 bits, here 1215752191.
    EXPECT_EQ(DecimalToInt("99999999999"), static_cast<int>(99999999999LL & 0xFFFFFFFF));
}

// Unlike DecimalToInt, this one stops at the first non-digit, so "  -17x" gives -17, and it clamps
// to the int32_t limits. Cut to 32 bits, 4294967296 would be 0 and 4294967295 would be -1; both
// have to give INT32_MAX.
TEST(StrUtilTest, ParseDecimalTextSaturates) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"+5", 5},
        {"  -17x", -17},
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"4294967295", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"123456789012345678901234567890", INT32_MAX},
        {"-123456789012345678901234567890", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecimalText(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimalText(nullptr), 0);
}

// A max of 0 means no limit. Otherwise exactly max parts come back: the last keeps the unsplit
// rest, as in "b,c", and missing ones are filled up with empty strings. Parts lose their outer
// blanks, and neighbouring separators yield an empty part.
TEST(StrUtilTest, SplitString) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* sep;
        uint16_t max;
        V parts;
    } cases[] = {
        {"a, b,,c", ",", 0, {"a", "b", "", "c"}},
        {"a,b,", ",", 0, {"a", "b", ""}},
        {"a,b,c", ",", 2, {"a", "b,c"}},
        {"a,b", ",", 4, {"a", "b", "", ""}},
        {"", ",", 0, {""}},
        {"x", ",", 3, {"x", "", ""}},
        {"a,b,c,d", ",", 3, {"a", "b", "c,d"}},
        {"  10x20 ", "x", 0, {"10", "20"}},
        {"go  now", " ", 0, {"go", "", "now"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.sep, c.max), c.parts) << c.text;
}

// Blanks, tabs and form feeds go from both ends, but a string of nothing but blanks stays as it
// is, and a closing "\r\n" is kept.
TEST(StrUtilTest, TrimAndLower) {
    std::string s = "\t a b \f";
    TrimString(s);
    EXPECT_EQ(s, "a b");
    std::string blanks = "   ";
    TrimString(blanks);
    EXPECT_EQ(blanks, "   ");
    std::string crlf = " x\r\n";
    TrimString(crlf);
    EXPECT_EQ(crlf, "x\r\n");
    EXPECT_EQ(LowerString("AbC1"), "abc1");
    // Only ASCII letters change; the byte 0xC4 passes through whatever it means in a code page.
    EXPECT_EQ(LowerString("\xC4Z"), "\xC4z");
}

}  // namespace
