/*
 * Checks how the client's executable path is read from a key=value install file, how that file is
 * located, and which strings count as dotted IPv4 addresses. The fixture works in a temporary
 * directory with the environment variable unset, so the default file name resolves there. The
 * address test needs no fixture.
 */
#include "platform/clientinstall.h"

#include <cstdlib>
#include <string>

#include "platform/resolve.h"
#include "support/support.h"

namespace {

class ClientInstallTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // hadEnv_ tells a variable set to an empty string from one that was not set, so TearDown
        // restores exactly what was there.
        if (const char* named = getenv("ORVALDE_CLIENT_INSTALL")) saved_ = named, hadEnv_ = true;
        unsetenv("ORVALDE_CLIENT_INSTALL");
    }
    void TearDown() override {
        if (hadEnv_) setenv("ORVALDE_CLIENT_INSTALL", saved_.c_str(), 1);
        TempDirTest::TearDown();
    }
    std::string saved_;
    bool hadEnv_ = false;
};

TEST_F(ClientInstallTest, ValuesOfTheInstallFile) {
    struct Case {
        const char* text;
        bool classic;
        const char* classicValue;
        bool thirdDawn;
        const char* thirdDawnValue;
    };
    const std::string longValue = "/" + std::string(299, 'd');
    const std::string longest = "/" + std::string(298, 'd');
    // A key must start its line, match in case and be followed directly by the equals sign. An
    // empty value counts as absent, the first of two equal keys wins, and a carriage return is not
    // part of the value.
    const Case cases[] = {
        {"ExePath=/uo/client.exe\nThirdDawnExePath=/uotd/uotd.exe\n", true, "/uo/client.exe", true, "/uotd/uotd.exe"},
        {"ThirdDawnExePath=/uotd/uotd.exe\r\n", false, "", true, "/uotd/uotd.exe"},
        {"ExePathX=/a\nexepath=/b\n ExePath=/c\n", false, "", false, ""},
        {"ExePath=\n", false, "", false, ""},
        {"ExePath=C:\\UO\\client.exe", true, "C:\\UO\\client.exe", false, ""},  // no final line feed
        {"ExePath=/first\nExePath=/second\n", true, "/first", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteFileText("clientinstall.txt", c.text));
        // A marker value shows that a failed lookup leaves the caller's string untouched.
        std::string value = "unchanged";
        EXPECT_EQ(ReadClientExePath(eClientInstall::Classic, value), c.classic);
        EXPECT_EQ(value, c.classic ? c.classicValue : "unchanged");
        value = "unchanged";
        EXPECT_EQ(ReadClientExePath(eClientInstall::ThirdDawn, value), c.thirdDawn);
        EXPECT_EQ(value, c.thirdDawn ? c.thirdDawnValue : "unchanged");
    }
    // The installer's record holds at most 299 characters.
    std::string value;
    ASSERT_TRUE(WriteFileText("clientinstall.txt", "ExePath=" + longest + "\n"));
    EXPECT_TRUE(ReadClientExePath(eClientInstall::Classic, value));
    EXPECT_EQ(value, longest);
    // One slash and 299 letters make 300 characters, which is refused rather than cut short.
    ASSERT_TRUE(WriteFileText("clientinstall.txt", "ExePath=" + longValue + "\n"));
    EXPECT_FALSE(ReadClientExePath(eClientInstall::Classic, value));
}

TEST_F(ClientInstallTest, NoFileIsNoInstallation) {
    std::string value = "unchanged";
    EXPECT_FALSE(ReadClientExePath(eClientInstall::Classic, value));
    EXPECT_FALSE(ReadClientExePath(eClientInstall::ThirdDawn, value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(ClientInstallFile(), "clientinstall.txt");
    // The variable is read on each call, so setting it now takes effect at once.
    setenv("ORVALDE_CLIENT_INSTALL", Path("named.txt").c_str(), 1);
    EXPECT_EQ(ClientInstallFile(), Path("named.txt"));
}

TEST(DottedAddress, OnlyFourDecimalNumbers) {
    struct Case {
        const char* text;
        bool dotted;
    };
    // "127.1" and "0x7f.0.0.1" are forms inet_aton accepts; here they must fail, as must a part
    // above 255 or a trailing space.
    const Case cases[] = {{"127.0.0.1", true}, {"10.1.2.254", true},   {"127.1", false},  {"1.2.3.256", false},
                          {"localhost", false}, {"", false},           {"1.2.3.4 ", false}, {"0x7f.0.0.1", false}};
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(ParseDottedIPv4(c.text, address), c.dotted) << c.text;
    }
}

}  // namespace
