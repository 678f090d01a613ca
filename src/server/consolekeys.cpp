/*
 * Turns single key presses at the terminal into actions on the running server. CheckConsoleKeys
 * takes one key per call, folds it to upper case, passes it through the secure-mode gate and then
 * a switch that flips a global or hands over to a helper or another module. Nothing is torn down
 * here on shutdown: the keys set keepRunning or shutdownTime and return. secureMode and
 * layerDisplay are process-wide, and ResetConsoleKeys gives them the same values as their
 * initialisers.
 */
#include "server/consolekeys.h"

#include <cctype>

#include "core/accounts.h"
#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "gm/commands.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "net/Network.h"
#include "net/client.h"
#include "server/lighttime.h"
#include "server/orvalde.h"
#include "server/perfdump.h"
#include "world/chars.h"
#include "world/titles.h"
#include "world/worldmain.h"

int32_t secureMode = 1;
int32_t layerDisplay = 0;

namespace {

// Ten minutes in milliseconds (10 * 60 * 1000). The help text for T names the same span, so the
// two change together.
constexpr uint32_t kShutdownDelayMs = 600000;

cConsoleKeys keys{ReadTerminalBytes};

// Both strings end the line, so the label before them is printed without a newline.
const char* Flag(int32_t on) { return on ? "[enabled]\n" : "[disabled]\n"; }

void Done(bool ok) { console.Write(ok ? "Done!\n" : "Failed!\n"); }

void ShowHelp() {
    console.Write("Console commands:\n");
    console.Write("\t<Esc> or Q: Shutdown the server.\n");
    console.Write("\tT - System Message: The server is shutting down in 10 minutes.\n");
    console.Write("\t# - Save world\n");
    console.Write("\tL - Toggle layer Display");
    console.Write(Flag(layerDisplay));
    console.Write("\tD - Disconnect Account 0\n");
    console.Write("\t1 - Sysmessage: Attention Players Server being brought down!\n");
    console.Write("\t2 - Broadcast Message 2\n");
    console.Write("\tP - Preformance Dump\n");
    console.Write("\tW - Display logged in characters\n");
    console.Write("\tA - Reload accounts file\n");
    console.Write("\tR - Reload server, spawn, regions, and meta gm scripts.\n");
    console.Write("\tS - Toggle Secure mode ");
    console.Write(Flag(secureMode));
    console.Write("\t? - Commands list (this)\n");
    console.Write("End of commands list.\n");
}

void DisconnectAccountZero() {
    // Here now is the number of connections, not a time, and the table size caps it as well. The
    // search ends at the first slot that has account 0 and perm set, so a second such connection
    // needs another key press.
    for (int32_t slot = 0; slot < now && slot < kMaxConnections; ++slot) {
        const uint32_t s = static_cast<uint32_t>(slot);
        if (acctno[s] != 0 || !perm[s]) continue;
        if (Network != nullptr) Network->Disconnect(slot, false);
        console.Write("Account 0 disconnected\n");
        return;
    }
}

void ListUsers() {
    console.Write("Current Users in the World:\n");
    int32_t count = 0;
    cAllClients all;
    for (const cCharacter* ch = all.First(); ch != nullptr; ch = all.Next()) {
        // Printed as four hex bytes, highest first: 0x00012345 shows as [0 1 23 45]. The unsigned
        // cast keeps the shifts free of sign extension.
        const uint32_t serial = static_cast<uint32_t>(ch->serial);
        ConsolePrintf(console, "%i) %s [%x %x %x %x]\n", count, ch->name, serial >> 24, (serial >> 16) & 0xFF,
                      (serial >> 8) & 0xFF, serial & 0xFF);
        ++count;
    }
    ConsolePrintf(console, "Total Users Online: %d\n", count);
}

void ReloadScripts() {
    console.Write("Orvalde: Reloading Server.scp, Spawn.scp, and Regions.scp....");
    // The spawn list takes the predefined spawns the regions name.
    bool ok = LoadRegions();
    // The call stands to the left of && so that it runs even after an earlier load has failed; the
    // other way round, one bad script would keep the rest from being reloaded.
    ok = LoadSpawnRegions() && ok;
    ok = LoadMetaGm() && ok;
    // Settings and titles do not feed into ok, so the result printed below speaks for the three
    // loads above.
    LoadServerSettings();
    if (titles != nullptr) titles->Load();
    console.Write(ok ? " Done!\n" : " Failed!\n");
    console.Write("Orvalde: Reloading IP Blocking rules...");
    if (Network != nullptr) Network->LoadHostsDeny();
    console.Write("Done\n");
}

}  // namespace

void SetConsoleKeySource(ConsoleByteSource source) { keys = cConsoleKeys(source != nullptr ? source : ReadTerminalBytes); }

void ResetConsoleKeys() {
    secureMode = 1;
    layerDisplay = 0;
}

void CheckConsoleKeys() {
    const int32_t read = keys.Next();
    if (read == cConsoleKeys::kNoKey || read == 0) return;
    const int32_t key = toupper(read);
    // Handled ahead of the gate, since otherwise secure mode could not be switched off from the
    // keyboard. With it on, 'q' becomes 'Q', ends at the refusal below and leaves keepRunning
    // alone.
    if (key == 'S') {
        secureMode = !secureMode;
        console.Write(secureMode ? "\nOrvalde: Secure mode re-enabled.\n"
                                 : "\nOrvalde: Secure mode disabled. Press ? for a commands list.\n");
        return;
    }
    if (secureMode && key != '?') {
        console.Write("\nOrvalde: Secure mode prevents keyboard commands! Press 'S' to disable.\n");
        return;
    }
    // A save under way: the key does nothing at all.
    if (key == '#' && (worldMain == nullptr || worldMain->IsSaving())) return;
    console.Write("\n");
    switch (key) {
    case cConsoleKeys::kEsc: keepRunning = 0; break;
    case 'Q':
        console.Write("Orvalde: Immediate Shutdown initialized!\n");
        keepRunning = 0;
        break;
    case 'T':
        // An absolute deadline: at servertime 50000 it becomes 650000. Pressing T again starts the
        // ten minutes afresh.
        shutdownTime = servertime + kShutdownDelayMs;
        AnnounceShutdown();
        break;
    case '#':
        console.Write("Saving worldfile...");
        // worldMain needs no test here, because the check before the switch already returned for #
        // without one.
        Done(worldMain->SaveWorld());
        break;
    case 'L':
        layerDisplay = !layerDisplay;
        console.Write(layerDisplay ? "Orvalde: Layer display enabled.\n" : "Orvalde: Layer display disabled.\n");
        break;
    case 'D': DisconnectAccountZero(); break;
    case 'P': PerformanceDump(-1, 0, nullptr); break;
    case 'W': ListUsers(); break;
    case 'A':
        console.Write("Orvalde: Reloading accounts file...");
        // A missing account manager is reported as a failed load.
        Done(accountManager != nullptr && accountManager->Load());
        break;
    case 'R': ReloadScripts(); break;
    case '?': ShowHelp(); break;
    default:
        ConsolePrintf(console, "Orvalde: Key %c [%x] does not perform a function.\n", static_cast<char>(key),
                      static_cast<uint32_t>(key));
        break;
    }
}
