/*
 * Drives the fixed-size table template with good and bad indexes and checks which element comes
 * back, what the console shows and what is logged at 'E'. A read past the end sees element 0, but
 * a write through the same reference must leave element 0 alone. The last test does the same to
 * the growable SVEC, where a bad index yields a zero element instead of element 0.
 */
#include "core/CArray.h"
#include "support/support.h"

namespace {

// Every out-of-range access logs at 'E': the log files go to the test's own directory.
class CArrayTest : public TempDirTest {};
using SvecTest = CArrayTest;

struct Fixture {
    CArray<uint8_t, 129> perm{"perm"};
    CArray<int32_t, 129> currchar{"currchar"};
    CArray<CArray<uint8_t, 17000>, 3> buffer{"buffer"};
};

TEST_F(CArrayTest, BoundsAndTexts) {
    struct Case {
        uint32_t index;
        bool ok;
        bool located;
        const char* text;
    } cases[] = {
        {128, true, false, nullptr},
        {0, true, false, nullptr},
        {129, false, false, "index out of range error: currchar[129] (0..128)\n"},
        {static_cast<uint32_t>(-1), false, false, "index out of range error: currchar[4294967295] (0..128)\n"},
        {200, false, true, "index out of range error: currchar[200] (0..128) file:client 26\n"},
    };
    for (const auto& c : cases) {
        ConsoleCapture con;
        LogCapture log;
        CArray<int32_t, 129> currchar("currchar");
        // The marker 77 makes a copy of element 0 distinguishable from an element that is merely
        // zero.
        currchar[0] = 77;
        int32_t& got = c.located ? currchar.At(c.index, "client", 26) : currchar[c.index];
        if (c.ok) {
            EXPECT_EQ(&got, currchar.Data() + c.index);
            EXPECT_TRUE(log.Lines().empty());
            EXPECT_FALSE(currchar.HasError());
            continue;
        }
        EXPECT_EQ(got, 77) << "a bad read sees element 0";
        got = 5;  // a bad write must not reach element 0
        EXPECT_EQ(currchar[0], 77);
        EXPECT_TRUE(currchar.HasError());
        EXPECT_EQ(con.Text(), c.text);
        ASSERT_EQ(log.Count('E'), 1);
        EXPECT_NE(log.Lines()[0].text.find(c.text), std::string::npos);
    }
}

TEST_F(CArrayTest, RowsOfTwoLevelTablesAreNoname) {
    ConsoleCapture con;
    LogCapture log;
    // Fixture declares no constructor of its own, so the empty parentheses zero the storage before
    // the names are set. The checks below that untouched elements are 0 rely on that.
    auto* f = new Fixture();  // value-initialised, like static storage
    f->buffer[1][16999] = 1;
    EXPECT_EQ(con.Text(), "");
    f->buffer[1][17000] = 9;
    EXPECT_EQ(con.Text(), "index out of range error: noname[17000] (0..16999)\n");
    EXPECT_EQ(f->buffer[1][0], 0);
    con.Clear();
    // Row 3 is bad but column 0 is fine, so only the outer table reports, under its own name.
    f->buffer[3][0] = 4;
    EXPECT_EQ(con.Text(), "index out of range error: buffer[3] (0..2)\n");
    EXPECT_EQ(f->buffer[0][0], 0);
    delete f;
}

TEST_F(CArrayTest, LaterPlainFailureNamesTheLastLocatedPlace) {
    ConsoleCapture con;
    LogCapture log;
    CArray<int32_t, 4> a("a");
    // This access is in range and reports nothing, yet its place is remembered: a[9] brings no
    // place of its own and prints "file:here 10".
    a.At(1, "here", 10);
    a[9];
    EXPECT_EQ(con.Text(), "index out of range error: a[9] (0..3) file:here 10\n");
}

TEST_F(CArrayTest, PercentInNameIsPrintedVerbatim) {
    ConsoleCapture con;
    LogCapture log;
    CArray<int, 2> a("x%s%n");
    a[2];
    EXPECT_EQ(con.Text(), "index out of range error: x%s%n[2] (0..1)\n");
}

TEST_F(SvecTest, BadIndexYieldsZeroElement) {
    ConsoleCapture con;
    LogCapture log;
    SVEC<int8_t> v("noname");
    v.push_back(3);
    v.push_back(4);
    EXPECT_EQ(v[1], 4);
    int8_t& bad = CARRAY_AT(v, 2);
    EXPECT_EQ(bad, 0);
    bad = 9;
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(CARRAY_AT(v, 5), 0) << "the zero element is fresh at every failure";
    EXPECT_NE(con.Text().find("SVEC-index out of range error: noname [2] (0..1) file:carray_test.cpp "),
              std::string::npos);
    EXPECT_EQ(log.Count('E'), 2);
}

}  // namespace
