// The status pages of the real server binary as a browser shows them: a
// player whose name looks like markup stays text, the counts are right, the
// page renders, and the offline page follows the shutdown. Headless
// chromium reads the files (in the html/ folder the start-up makes); without
// it the test is skipped.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "pages-pass-8181";
constexpr const char* kOddName = "<i>Ann & \"Bo\"";

bool HaveChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

class PagesInABrowser : public BinaryServerTest {
protected:
    // The pages are rewritten every two seconds.
    void PagesEveryTwoSeconds() {
        ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                    "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\nSECTION HTML\n{\nHTMLSAVEINTERVAL 2\n}\n\n"));
    }

    // Chromium on a fresh profile, without the network or first-run work;
    // what it printed (the DOM for --dump-dom).
    std::string Chromium(const std::string& what, const std::string& url) {
        static int run = 0;
        const std::string profile = Path("profile" + std::to_string(++run));
        const std::string out = Path("chromium" + std::to_string(run) + ".out");
        std::string cmd = "cd '" + dir_ + "' && timeout 90 chromium --headless --disable-gpu --no-first-run " +
                          "--disable-background-networking --disable-component-update --disable-sync " +
                          "--disable-default-apps --window-size=800,600 --user-data-dir='" + profile + "' ";
        if (geteuid() == 0) cmd += "--no-sandbox ";
        cmd += what + " '" + url + "' >'" + out + "' 2>/dev/null";
        std::system(cmd.c_str());
        return ReadFileText(out);
    }

    static bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (FileExists(path) && ReadFileText(path).find(text) != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }

    // A screenshot's size; the blank page's is the floor a drawn page rises above.
    std::uintmax_t Screenshot(const std::string& url, const std::string& name) {
        const std::string png = Path(name);
        Chromium("--screenshot='" + png + "'", url);
        if (!std::filesystem::exists(png)) return 0;
        const std::string bytes = ReadFileText(png);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        return std::filesystem::file_size(png);
    }
};

TEST_F(PagesInABrowser, NamesStayTextAndTheCountsAreRight) {
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
    PagesEveryTwoSeconds();
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client player;
    ASSERT_TRUE(player.AccountLogin(kLoopback, port_, "admin", kPassword)) << player.Error();
    testclient::Relay relay;
    ASSERT_TRUE(player.SelectServer(0, &relay)) << player.Error();
    ASSERT_TRUE(player.GameLogin(relay, "admin", kPassword)) << player.Error();
    testclient::NewCharacter odd;
    odd.name = kOddName;
    ASSERT_TRUE(player.CreateCharacter(odd)) << player.Error();

    const std::string online = world_ + "/html/online.html";
    ASSERT_TRUE(WaitForFileText(online, "Ann", 15000)) << (FileExists(online) ? ReadFileText(online) : "no page");
    const std::string url = "file://" + online;
    const std::string dom = Chromium("--dump-dom", url);
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    // The name is text: escaped in the serialised DOM, no <i> element.
    EXPECT_NE(dom.find("1) &lt;i&gt;Ann &amp; \"Bo\""), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<i>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td id=\"clients\">\n1</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td id=\"accounts\">\n1</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td id=\"gms\">\n1</td>"), std::string::npos) << dom;

    const std::uintmax_t blank = Screenshot("about:blank", "blank.png");
    const std::uintmax_t page = Screenshot(url, "online.png");
    EXPECT_GT(blank, 0u);
    EXPECT_GT(page, blank + 1000) << "the page draws more than a blank one";

    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs));
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    const std::string offline = world_ + "/html/offline.html";
    ASSERT_TRUE(FileExists(offline));
    const std::string offDom = Chromium("--dump-dom", "file://" + offline);
    EXPECT_NE(offDom.find("The shard is down"), std::string::npos) << offDom;
    EXPECT_NE(offDom.find("<span id=\"uptime\">0:0:"), std::string::npos) << offDom;
    EXPECT_GT(Screenshot("file://" + offline, "offline.png"), blank + 500);
}

}  // namespace
