// The block-buffered reader of the world files keeps the script line rules.
#include "support/support.h"
#include "world/worldreader.h"

namespace {

// Writes script text to a temporary file and reads it back through cWorldReader, so the cases
// compare plain strings.
class WorldReaderTest : public TempDirTest {
protected:
    // Every significant line as "token|value".
    std::vector<std::string> ReadAll(const std::string& text) {
        WriteFileText("w.wsc", text);
        cWorldReader reader;
        // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
        // that returns a value.
        EXPECT_TRUE(reader.Open("w.wsc"));
        std::vector<std::string> out;
        while (reader.Next()) out.push_back(std::string(reader.Token()) + "|" + reader.Value());
        return out;
    }
};

// Carriage returns go before the split, so "B\r2" becomes the single token "B2" with no value. A
// line starting with an opening brace is skipped whole, while one slash is an ordinary token.
TEST_F(WorldReaderTest, LinesSplitAsScriptLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"blank and equals split", "A 1\nB=2\nC\nD 1 2 3\n", {"A|1", "B|2", "C|", "D|1 2 3"}},
        {"skipped lines", "\n{\n{x y\n// comment\n/ not a comment\n}\n", {"/|not a comment", "}|"}},
        {"carriage returns dropped", "A 1\r\nB\r2\r\n", {"A|1", "B2|"}},
        {"last line without a line end", "A 1\nEOF", {"A|1", "EOF|"}},
        {"closing brace takes no value", "} 5\n", {"}|"}},
        {"empty file", "", {}},
        {"keys and values longer than sixteen bytes",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ=1\nSIXTEENCHARSKEY! v\nK 0123456789abcdef0123456789\r\n",
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ|1", "SIXTEENCHARSKEY!|v", "K|0123456789abcdef0123456789"}},
        {"carriage returns far into a line",
         "K 0123456789abcdef\r0123456789abcdef\rX\nL\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r 1\n",
         {"K|0123456789abcdef0123456789abcdefX", "L|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(c.text), c.lines);
    }
}

TEST_F(WorldReaderTest, OverLongLinesAreCutWithAWarningNamingTheFile) {
    const std::string longValue(600, 'x');
    const std::string huge(1200000, 'y');  // longer than one read block
    // Must exist before ReadAll runs, or the warnings counted below would be missed.
    LogCapture log;
    const std::vector<std::string> lines = ReadAll("K " + longValue + "\nNEXT 1\n" + huge + "\nLAST 2");
    ASSERT_EQ(lines.size(), 4u);
    // The limit covers the whole line, not the value: "K " takes 2 of the 511 characters and
    // leaves 509.
    EXPECT_EQ(lines[0], "K|" + std::string(509, 'x')) << "511 characters kept";
    EXPECT_EQ(lines[1], "NEXT|1") << "the rest of the long line is skipped, not a line of its own";
    EXPECT_EQ(lines[2], std::string(511, 'y') + "|");
    EXPECT_EQ(lines[3], "LAST|2");
    // One warning for each cut line, however many read blocks the line spans.
    EXPECT_EQ(log.Count('W'), 2);
    EXPECT_TRUE(log.Contains('W', "w.wsc"));
}

// Lines of every length from 0 to 40, some with carriage returns, across
// several read blocks: each comes back whole, wherever a block ends.
TEST_F(WorldReaderTest, LinesAcrossReadBlocksStayWhole) {
    std::string text;
    std::vector<std::string> expected;
    for (int32_t i = 0; text.size() < 3u * 1024 * 1024; ++i) {
        // Length 0 gives a line such as "K0 " with a trailing blank, which must read as an empty
        // value.
        const int32_t length = i % 41;
        std::string key = std::to_string(i);
        // The running number makes each key unique, so a lost, doubled or joined line shows up in
        // the comparison.
        key.insert(key.begin(), 'K');
        std::string value(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
        // 7 and 41 share no factor, so within 287 lines each length occurs both with and without a
        // carriage return.
        const bool cr = i % 7 == 0;
        text += key + " " + value + (cr ? "\r\n" : "\n");
        expected.push_back(key + "|" + value);
    }
    EXPECT_EQ(ReadAll(text), expected);
}

TEST_F(WorldReaderTest, SectionHeadersSplitIntoThreeParts) {
    WriteFileText("w.wsc", "SECTION GUILD 5\nSECTION WORLDITEM\n");
    cWorldReader reader;
    ASSERT_TRUE(reader.Open("w.wsc"));
    ASSERT_TRUE(reader.Next());
    // SplitRest comes before Value because it shortens it: "GUILD 5" is cut to "GUILD" and the "5"
    // is returned. With nothing after the first word it returns an empty string, not null.
    EXPECT_STREQ(reader.SplitRest(), "5");
    EXPECT_STREQ(reader.Value(), "GUILD");
    ASSERT_TRUE(reader.Next());
    EXPECT_STREQ(reader.SplitRest(), "");
    EXPECT_STREQ(reader.Value(), "WORLDITEM");
    EXPECT_FALSE(reader.Next());
    // Reuses a reader that has reached the end of its file; a missing file is reported by the
    // return value.
    EXPECT_FALSE(reader.Open("missing.wsc"));
}

}  // namespace
