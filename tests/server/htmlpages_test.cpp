// The status pages from a small template: every keyword of both pages, the
// slot counter NOW and WHOLIST share, the counts taken once per page, the
// uptime forms, escaped names, and a page that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/version.h"
#include "net/packets_fixture.h"
#include "platform/osname.h"
#include "server/htmlpages.h"
#include "server/mainloop.h"
#include "server/orvalde.h"

namespace {

class HtmlPageTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        savedParms_ = srvParms;
        accounts_ = std::make_unique<cAccounts>();
        accountManager = accounts_.get();
        accounts_->CreateAccount("owner", "");  // account 0 would have every right
        uptimeStart = 1000;
        servertime = 1000;
        cycleClosed = 0;
        // Slots: Ann (a GM) and Bo (a Counselor) play, the third has no
        // character yet, Cy plays; an NPC stands beside them.
        Online("Ann", 0x01);
        Online("Bo", 0x80);
        const int32_t empty = Open(true);
        currchar[static_cast<uint32_t>(empty)] = -1;
        Online("Cy", 0);
        Npc(110, 110);
    }
    void TearDown() override {
        delete scriptSlots[SLOT_HTMLSTRM];
        scriptSlots[SLOT_HTMLSTRM] = nullptr;
        accountManager = nullptr;
        accounts_.reset();
        srvParms = savedParms_;
        PacketsTest::TearDown();
    }

    cCharacter* Online(const std::string& name, uint8_t priv) {
        cCharacter* ch = nullptr;
        const int32_t slot = Player(100, 100, 2, &ch);
        snprintf(ch->name, sizeof ch->name, "%s", name.c_str());
        ch->priv = priv;
        ch->account = accounts_->CreateAccount("acct" + name, "");
        acctno[static_cast<uint32_t>(slot)] = ch->account;
        accounts_->SetOnline(ch->account, ch);
        return ch;
    }

    // The page written from a template with these keyword lines; "(none)"
    // when no file was written.
    std::string Page(bool online, const std::string& lines, const std::string& output = "page.html") {
        const char* section = online ? "ONLINE_PAGE" : "OFFLINE_PAGE";
        EXPECT_TRUE(WriteFileText(Path("htmlstrm.scp"), std::string("SECTION ") + section + "\n{\n" + output + "\n" +
                                                            lines + "}\nEOF\n"));
        delete scriptSlots[SLOT_HTMLSTRM];
        scriptSlots[SLOT_HTMLSTRM] = new cScript(Path("htmlstrm.scp").c_str(), 0);
        std::filesystem::remove(Path("page.html"));
        if (online) WriteOnlineHtmlPage();
        else WriteOfflineHtmlPage();
        return FileExists(Path("page.html")) ? ReadFileText(Path("page.html")) : "(none)";
    }

    cSrvParms savedParms_;
    std::unique_ptr<cAccounts> accounts_;
};

TEST_F(HtmlPageTest, KeywordsOfTheOnlinePage) {
    srvParms.HTMLSAVEINTERVAL = 59;
    srvParms.CLIENTRELAYADDRESS = "10.0.0.7";
    struct Case {
        const char* lines;
        const char* page;
    };
    const Case cases[] = {
        {"LINE <table width=100%>\n", "<table width=100%>\n"},
        {"LINE a %s %i b\nUNKNOWN x\nLINE c\n", "a %s %i b\nc\n"},
        {"NOW\nNOW\nNOW\nNOW\nNOW\n", "AnnBo"},  // stops at the slot without a character
        {"WHOLIST\nNOW\n", "1) Ann <BR>\n2) Bo <BR>\n3) Cy <BR>\n"},
        {"NOW\nWHOLIST\nNOW\n", "Ann1) Ann <BR>\n2) Bo <BR>\n3) Cy <BR>\n"},
        {"NOWNUM\nLINE |\nACCOUNTNUM\n", "4|\n4"},
        {"CHARCOUNT\nLINE |\nNPCS\nLINE |\nCHARCOUNT\n", "4|\n1|\n4"},
        {"GMNUM\nLINE |\nCNSNUM\nLINE |\nGMNUM\n", "1|\n1|\n1"},
        {"UDTIME\n", "0.000000"},
        {"IP\n", "10.0.0.7"},
        {"PDUMP\nSIMCYC\n", "First measurementcycle not completed, plz retry later<br>"},
        {"", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        EXPECT_EQ(Page(true, k.lines), k.page);
    }
    srvParms.HTMLSAVEINTERVAL = 179;
    EXPECT_EQ(Page(true, "UDTIME\n"), "2.000000");
    EXPECT_EQ(Page(true, "ITEMCOUNT\n"), std::to_string(itemManager->GetItemCount()));
    // The platform is one fixed word, never the host's release or machine.
    const std::string ver = Page(true, "VER\n");
    EXPECT_EQ(ver, serverVersion.buildKind + " " + serverVersion.versionText + " [LINUX]");
    EXPECT_EQ(ver.find(OperatingSystemName()), std::string::npos);
    // The counts are taken once per page: a character that joins between
    // pages shows on the next one.
    Npc(120, 120);
    EXPECT_EQ(Page(true, "NPCS\n"), "2");
}

TEST_F(HtmlPageTest, UptimeOnBothPages) {
    struct Case {
        uint32_t seconds;
        const char* online;
        const char* offline;
    };
    const Case cases[] = {
        {3 * 3600 + 4 * 60 + 5, "03:04:05", "3:4:5"},
        {100 * 3600, "100:00:00", "100:0:0"},
        {59, "00:00:59", "0:0:59"},
        {10 * 3600 + 10 * 60 + 10, "10:10:10", "10:10:10"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seconds);
        servertime = uptimeStart + k.seconds * 1000u + 999u;  // a part second is dropped
        EXPECT_EQ(Page(true, "UPTIME\n"), k.online);
        EXPECT_EQ(Page(false, "UPTIME\n"), k.offline);
    }
}

TEST_F(HtmlPageTest, TimeAndLinesOfTheOfflinePage) {
    // The offline page adds no line end to LINE; TIME is ctime's 24
    // characters and its line feed.
    const std::string offline = Page(false, "LINE a%d\nLINE b\nTIME\nNOW\n");
    ASSERT_EQ(offline.size(), 4u + 25u) << offline;
    EXPECT_EQ(offline.substr(0, 4), "a%db");
    EXPECT_EQ(offline.back(), '\n');
    EXPECT_EQ(offline[4 + 3], ' ');  // "Sun Dec 27 ..."
    EXPECT_EQ(offline[4 + 19], ' ');
    const std::string online = Page(true, "TIME\n");
    ASSERT_EQ(online.size(), 25u + 5u) << online;
    EXPECT_EQ(online.substr(24), "\n <BR>");
}

TEST_F(HtmlPageTest, NamesAndTheAddressAreEscaped) {
    cCharacter* odd = Online("<i>Ann & \"Bo\" 'x'", 0);
    ASSERT_NE(odd, nullptr);
    srvParms.CLIENTRELAYADDRESS = "<b>host</b>";
    const std::string escaped = "&lt;i&gt;Ann &amp; &quot;Bo&quot; &#39;x&#39;";
    const std::string page = Page(true, "WHOLIST\nIP\n");
    EXPECT_NE(page.find("4) " + escaped + " <BR>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;host&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // A LINE is the page's own markup and stays as written.
    EXPECT_EQ(Page(true, "LINE <i>&amp;\n"), "<i>&amp;\n");
}

TEST_F(HtmlPageTest, APageThatCannotBeWrittenWarnsAndKeepsTheOldOne) {
    LogCapture log;
    EXPECT_EQ(Page(true, "LINE x\n", Path("missing/page.html")), "(none)");
    EXPECT_TRUE(log.Contains('W', "Could not create html file, please check html.scp"));
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
    log.Clear();
    EXPECT_EQ(Page(false, "LINE x\n", Path("missing/page.html")), "(none)");
    EXPECT_TRUE(log.Contains('W', "Could not create html file, plz check html.scp"));

    // A section the template lacks writes nothing.
    ASSERT_TRUE(WriteFileText(Path("page.html"), "old"));
    ASSERT_TRUE(WriteFileText(Path("htmlstrm.scp"), "SECTION OTHER\n{\npage.html\nLINE new\n}\nEOF\n"));
    delete scriptSlots[SLOT_HTMLSTRM];
    scriptSlots[SLOT_HTMLSTRM] = new cScript(Path("htmlstrm.scp").c_str(), 0);
    WriteOnlineHtmlPage();
    WriteOfflineHtmlPage();
    EXPECT_EQ(ReadFileText(Path("page.html")), "old");
}

// The start-up makes the one missing folder each page names, nothing deeper,
// so the shipped pages land in a folder of their own.
TEST_F(HtmlPageTest, TheStartUpMakesThePagesFolder) {
    const std::string online = Path("pages/online.html");
    const std::string offline = Path("deep/er/offline.html");
    ASSERT_TRUE(WriteFileText(Path("htmlstrm.scp"), "SECTION ONLINE_PAGE\n{\n" + online + "\nLINE on\n}\n" +
                                                        "SECTION OFFLINE_PAGE\n{\n" + offline + "\nLINE off\n}\nEOF\n"));
    delete scriptSlots[SLOT_HTMLSTRM];
    scriptSlots[SLOT_HTMLSTRM] = new cScript(Path("htmlstrm.scp").c_str(), 0);
    LogCapture log;
    MakeHtmlPageFolders();
    EXPECT_TRUE(std::filesystem::is_directory(Path("pages")));
    EXPECT_FALSE(std::filesystem::exists(Path("deep")));
    EXPECT_TRUE(log.Contains('W', "Could not make the folder " + Path("deep/er") + " of the html pages"));
    WriteOnlineHtmlPage();
    EXPECT_EQ(ReadFileText(online), "on\n");
    // A folder already there is kept as it is, with its page.
    log.Clear();
    MakeHtmlPageFolders();
    EXPECT_EQ(ReadFileText(online), "on\n");
    EXPECT_FALSE(log.Contains('W', "pages of the html pages"));
}

TEST_F(HtmlPageTest, ATemplateWithoutItsBraceEndsAtTheFileEnd) {
    ASSERT_TRUE(WriteFileText(Path("htmlstrm.scp"), "SECTION ONLINE_PAGE\n{\npage.html\nLINE a\nLINE b\n"));
    delete scriptSlots[SLOT_HTMLSTRM];
    scriptSlots[SLOT_HTMLSTRM] = new cScript(Path("htmlstrm.scp").c_str(), 0);
    WriteOnlineHtmlPage();
    EXPECT_EQ(ReadFileText(Path("page.html")), "a\nb\n");
}

}  // namespace
