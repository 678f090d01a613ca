/*
 * Turns page templates held in a script into HTML files. WritePage picks the section, takes its
 * first line as the output path and hands each later token and value to OnlineKeyword or
 * OfflineKeyword, which write their text to the open stream. A cPageState made anew for each page
 * carries that stream and the counts, so a walk over all characters or clients is done at most
 * once per page. The script reader leaves its result in the shared globals scriptToken and
 * scriptValue, so a value needed after the next read has to be copied first.
 */
#include "server/htmlpages.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/version.h"
#include "net/client.h"
#include "platform/atomicfile.h"
#include "server/orvalde.h"
#include "server/perfdump.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

// Bounds the read loop, so a script that never reports its end cannot hold the server in
// WritePage.
constexpr int32_t kMaxTemplateLines = 66666;
// A public page names the kind of system only: the host's release and
// machine would tell a visitor what to attack.
constexpr const char* kPlatformWord = "LINUX";

// What one page write has counted so far; anew with every page.
struct cPageState {
    FILE* out = nullptr;
    // Slot the next NOW keyword looks at; WHOLIST moves it to the end.
    int32_t slotCounter = 0;
    bool charsCounted = false;
    int32_t chars = 0;
    int32_t npcs = 0;
    bool staffCounted = false;
    int32_t gms = 0;
    int32_t counselors = 0;
};

void Put(cPageState& page, const std::string& text) { fputs(text.c_str(), page.out); }

std::string Number(int32_t n) { return std::to_string(n); }

std::string LocalTime() {
    const time_t t = time(nullptr);
    char text[64] = {};
    // ctime_r ends its text with a line break, so the fallback is a bare line break too.
    if (ctime_r(&t, text) == nullptr) return "\n";
    return text;
}

// Elapsed hours, minutes and seconds since the uptime start.
void Uptime(int32_t& hours, int32_t& minutes, int32_t& seconds) {
    // The unsigned subtraction stays right when the millisecond clock has wrapped once since the
    // start. A difference of 3725000 gives 3725 seconds, so 1 hour, 2 minutes and 5 seconds.
    const uint32_t total = (servertime - uptimeStart) / 1000u;
    hours = static_cast<int32_t>(total / 3600u);
    minutes = static_cast<int32_t>((total % 3600u) / 60u);
    seconds = static_cast<int32_t>(total % 60u);
}

std::string TwoDigits(int32_t n) {
    char text[16];
    // Pads numbers below ten only: 7 gives 07, while 123 hours stay 123.
    snprintf(text, sizeof text, n < 10 ? "0%i" : "%i", n);
    return text;
}

// The character a live slot plays when it is in the world; null otherwise.
cCharacter* OnlineCharOf(int32_t slot) {
    // The slot is checked before it indexes currchar; slots from now upward count as empty.
    if (slot < 0 || slot >= now || slot >= kMaxConnections || charManager == nullptr) return nullptr;
    cCharacter* c = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    return c != nullptr && c->IsOnline() ? c : nullptr;
}

// Walks the characters once for CHARCOUNT and NPCS together; the flag lets the second keyword
// reuse the sums.
void CountChars(cPageState& page) {
    if (page.charsCounted) return;
    page.charsCounted = true;
    for (cAllCharsIterator it; cCharacter* c = it.GetChar(); it.Next()) {
        ++page.chars;
        if (c->npc) ++page.npcs;
    }
}

void CountStaff(cPageState& page) {
    if (page.staffCounted) return;
    page.staffCounted = true;
    cAllClients all;
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next()) {
        // GM rights are tested first, so someone who also has the 0x80 bit is counted as a GM
        // only.
        if (c->HasGMRights()) ++page.gms;
        else if (c->priv & 0x80) ++page.counselors;
    }
}

// Unlike on the online page, LINE adds no line break here and UPTIME is not padded: 1 hour, 2
// minutes and 5 seconds read 1:2:5, not 01:02:05.
void OfflineKeyword(cPageState& page, const char* keyword, const char* value, int32_t h, int32_t m, int32_t s) {
    if (strcmp(keyword, "LINE") == 0) Put(page, value);
    else if (strcmp(keyword, "TIME") == 0) Put(page, LocalTime());
    else if (strcmp(keyword, "UPTIME") == 0) Put(page, Number(h) + ":" + Number(m) + ":" + Number(s));
}

void OnlineKeyword(cPageState& page, const char* keyword, const char* value) {
    if (strcmp(keyword, "LINE") == 0) {
        Put(page, std::string(value) + "\n");
    } else if (strcmp(keyword, "TIME") == 0) {
        Put(page, LocalTime() + " <BR>");
    } else if (strcmp(keyword, "NOW") == 0) {
        if (cCharacter* c = OnlineCharOf(page.slotCounter)) {
            Put(page, HtmlEscape(c->name));
            ++page.slotCounter;
        }
    } else if (strcmp(keyword, "WHOLIST") == 0) {
        // Numbers the characters shown, not the slots: with only slots 0 and 2 online the list
        // reads 1) and 2).
        int32_t number = 0;
        for (int32_t slot = 0; slot < now; ++slot)
            if (cCharacter* c = OnlineCharOf(slot)) Put(page, Number(++number) + ") " + HtmlEscape(c->name) + " <BR>\n");
        // OnlineCharOf answers null from now upward, so a NOW after the list writes nothing.
        page.slotCounter = now;
    } else if (strcmp(keyword, "NOWNUM") == 0) {
        Put(page, Number(now));
    } else if (strcmp(keyword, "ACCOUNTNUM") == 0) {
        Put(page, Number(accountManager != nullptr ? accountManager->Count() : 0));
    } else if (strcmp(keyword, "CHARCOUNT") == 0) {
        CountChars(page);
        Put(page, Number(page.chars));
    } else if (strcmp(keyword, "NPCS") == 0) {
        CountChars(page);
        Put(page, Number(page.npcs));
    } else if (strcmp(keyword, "ITEMCOUNT") == 0) {
        Put(page, Number(itemManager != nullptr ? itemManager->GetItemCount() : 0));
    } else if (strcmp(keyword, "UPTIME") == 0) {
        int32_t h = 0, m = 0, s = 0;
        Uptime(h, m, s);
        Put(page, TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s));
    } else if (strcmp(keyword, "IP") == 0) {
        Put(page, HtmlEscape(srvParms.CLIENTRELAYADDRESS.c_str()));
    } else if (strcmp(keyword, "GMNUM") == 0) {
        CountStaff(page);
        Put(page, Number(page.gms));
    } else if (strcmp(keyword, "CNSNUM") == 0) {
        CountStaff(page);
        Put(page, Number(page.counselors));
    } else if (strcmp(keyword, "PDUMP") == 0) {
        PerformanceDump(-1, 3, page.out);
    } else if (strcmp(keyword, "SIMCYC") == 0) {
        PerformanceDump(-1, 4, page.out);
    } else if (strcmp(keyword, "UDTIME") == 0) {
        char text[64];
        snprintf(text, sizeof text, "%f", static_cast<double>(srvParms.HTMLSAVEINTERVAL / 60));
        Put(page, text);
    } else if (strcmp(keyword, "VER") == 0) {
        Put(page, serverVersion.buildKind + " " + serverVersion.versionText + " [" + kPlatformWord + "]");
    }
}

void WritePage(bool online) {
    int32_t hours = 0, minutes = 0, seconds = 0;
    Uptime(hours, minutes, seconds);  // the offline page takes it once, at the start
    cScript* script = scriptSlots[SLOT_HTMLSTRM];
    if (script == nullptr) return;
    // From here on each early return has to close the script again.
    script->Open();
    if (!script->FindSection(online ? "ONLINE_PAGE" : "OFFLINE_PAGE")) {
        script->Close();
        return;
    }
    script->ReadLine();
    const std::string path = scriptToken;
    const char* warning = online ? "Could not create html file, please check html.scp\n"
                                 : "Could not create html file, plz check html.scp\n";
    cAtomicFile file;
    if (!file.Open(path) || file.Stream() == nullptr) {
        LOG('W', "%s", warning);
        script->Close();
        return;
    }
    cPageState page;
    page.out = file.Stream();
    // A keyword that the page's function does not know writes nothing and the loop goes on.
    for (int32_t n = 0; n < kMaxTemplateLines; ++n) {
        if (!script->ReadTokenValue()) break;
        if (strcmp(scriptToken, "EOF") == 0) break;
        if (online) OnlineKeyword(page, scriptToken, scriptValue);
        else OfflineKeyword(page, scriptToken, scriptValue, hours, minutes, seconds);
    }
    script->Close();
    // A page that could not be put in place leaves the old one served.
    if (ferror(page.out) || !file.Commit()) LOG('W', "%s", warning);
}

// The folder a page's template names, made when it is missing. Only the last
// level is made: a template naming a deeper path that does not exist is an
// operator's mistake the page write reports.
void MakePageFolder(cScript* script, const char* section) {
    script->Open();
    if (!script->FindSection(section)) {
        script->Close();
        return;
    }
    script->ReadLine();
    const std::string path = scriptToken;
    script->Close();
    // For html/online.html the folder is html. A path without a slash, or with its only one in
    // front, leaves no folder to make.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    std::error_code error;
    // Asked first because create_directory also answers false for a folder that is already there,
    // which would log a failure that did not happen. The error_code overloads report errors
    // without throwing.
    if (std::filesystem::is_directory(folder, error)) return;
    if (!std::filesystem::create_directory(folder, error))
        LOG('W', "Could not make the folder %s of the html pages\n", folder.c_str());
}

}  // namespace

void MakeHtmlPageFolders() {
    cScript* script = scriptSlots[SLOT_HTMLSTRM];
    if (script == nullptr) return;
    MakePageFolder(script, "ONLINE_PAGE");
    MakePageFolder(script, "OFFLINE_PAGE");
}

// Works character by character in one walk, so the ampersand of an entity just written is not
// escaped again: R&D becomes R&amp;D. A null text gives an empty string.
std::string HtmlEscape(const char* text) {
    std::string out;
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(*p);
        }
    }
    return out;
}

void WriteOfflineHtmlPage() { WritePage(false); }

void WriteOnlineHtmlPage() { WritePage(true); }
