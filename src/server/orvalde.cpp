/*
 * Carries the process from launch to exit code. ServerMain runs Startup, then the main loop, then
 * Shutdown; a failed Startup goes to FailStartup instead and yields -1. The start-up steps share
 * two flags, keepRunning and startupError: a failing step changes one or both, and a Running()
 * test after it ends the sequence. The step order matters, since later steps read what earlier
 * ones loaded: settings before client data, regions before spawns, jails before the world. The
 * timed shutdown works through the same keepRunning flag, which CheckClockWrapAndShutdown clears
 * when the time is due.
 */
#include "server/orvalde.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "combat/combat.h"
#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/admin.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/firstadmin.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/pwworker.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/version.h"
#include "gm/buildcmds.h"
#include "gm/commands.h"
#include "gm/disciplinetargets.h"
#include "gm/housetargets.h"
#include "gm/inspecttargets.h"
#include "gm/npctargets.h"
#include "gm/pages.h"
#include "gm/privtargets.h"
#include "gm/targeting.h"
#include "interact/itemlistmenus.h"
#include "interact/menus.h"
#include "interact/npcspeech.h"
#include "interact/speech.h"
#include "magic/magic.h"
#include "magic/spells.h"
#include "magic/spellmanager.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "map/teleport.h"
#include "map/tiledata.h"
#include "map/walking.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/lightpackets.h"
#include "net/login.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "platform/consoletitle.h"
#include "platform/osname.h"
#include "platform/watchdog.h"
#include "platform/signals.h"
#include "platform/sockets.h"
#include "server/htmlpages.h"
#include "server/mainloop.h"
#include "server/positionfile.h"
#include "server/remoteadmin.h"
#include "server/serverlog.h"
#include "server/Timing.h"
#include "server/TmpEff.h"
#include "server/bankgold.h"
#include "server/consolekeys.h"
#include "server/death.h"
#include "server/doors.h"
#include "server/fixups.h"
#include "server/housekeeping.h"
#include "server/itemvalues.h"
#include "server/lighttime.h"
#include "server/notoriety.h"
#include "magic/necroreagents.h"
#include "skills/gathering.h"
#include "skills/oretable.h"
#include "skills/skills.h"
#include "society/boardquests.h"
#include "society/guildstones.h"
#include "society/multis.h"
#include "society/houseregister.h"
#include "society/parties.h"
#include "society/trade.h"
#include "society/triggers.h"
#include "society/npcai.h"
#include "society/vendors.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/qsf.h"
#include "world/titles.h"
#include "world/worldmain.h"

std::atomic<int32_t> keepRunning{1};
int32_t startupError = 0;
uint32_t serverStartTime = 0;
uint32_t uptimeStart = 0;
uint32_t shutdownTime = 0;
uint8_t clockWrapped = 0;
uint32_t lastPassTime = 0;

namespace {

// Environment: the one local address to listen on, and the file that gets
// the active time of every pass at shutdown (for the measuring tool).
constexpr const char* kListenAddressVariable = "ORVALDE_LISTEN_ADDRESS";
constexpr const char* kPassTimesVariable = "ORVALDE_PASS_TIMES";
// Save calls the shutdown makes at most while a save is still writing.
constexpr int32_t kFinalSaveCalls = 133332;

// Closes the start-up entry and both kinds of shutdown entry in server.log, so that separate runs
// can be told apart.
const std::string kLogRule(71, '=');

// Either flag is enough to end start-up. A step that only clears keepRunning therefore stops the
// sequence while startupError stays 0.
bool Running() { return keepRunning != 0 && startupError == 0; }

// Only sets the flags. The caller still has to return or reach a Running() test before anything
// stops.
void StopStartup() {
    keepRunning = 0;
    startupError = 1;
}

// The start-up failure: nothing of its own is printed, the failed step has
// said why.
int FailStartup() {
    // Reached from many points of start-up, mostly before the worker was started, since
    // passwordWorker.Start belongs to the last step. What is called here therefore has to cope
    // with parts that were never started or created.
    passwordWorker.Stop();
    if (Network != nullptr) Network->CloseAll();
    im_clear();
    DeleteManagerObjects();
    return -1;
}

// The inscription skill answers the choices of its menus.
void InscriptionChoice(const char*, int32_t slot, int32_t number) { cSkills::InscribeChoice(slot, number); }

// A nonzero code is only logged as a warning; start-up goes on without these menus.
void LoadInscriptionMenus() {
    const int result = im_load("inscribe.gmp", InscriptionChoice);
    if (result != 0) LOG('W', "inscription menus \"inscribe.gmp\" not loaded (code %i)\n", result);
}

// An odd draw picks the second picture: 7 % 2 is 1, so bannerPicture2 is shown, while 8 gives
// bannerPicture1. ResetGlobals must have seeded the generator before, or the pick would not vary
// with the time of the start.
void PrintBanner() {
    const bool second = Random15() % 2 != 0;
    const std::string* lines = second ? bannerPicture2 : bannerPicture1;
    const int32_t count = second ? bannerPicture2Lines : bannerPicture1Lines;
    std::string text = "\n";
    for (int32_t i = 0; i < count; ++i) text += lines[i] + "\n";
    text += "\n\n";
    console.Write(text);
}

void PrintVersionLines() {
    ConsolePrintf(console, "%s %s %s\n", serverVersion.productName.c_str(), serverVersion.buildKind.c_str(),
                  serverVersion.versionText.c_str());
    // The compiler fills in date and time when it compiles this source file. A build that
    // recompiles only other sources keeps the old values.
    ConsolePrintf(console, "Compiled on %s (%s %s)\n", __DATE__, __TIME__, serverVersion.timeZone.c_str());
    ConsolePrintf(console, "Programmed by: %s\n", serverVersion.programmer.c_str());
}

// A slot script missing at start-up stops the server through the failure
// path, not from inside the script reader.
bool SlotScriptsPresent() {
    // The loop does not stop at the first missing file, so one start reports them all and the
    // operator can mend them together.
    bool all = true;
    for (int slot = 0; slot < SCRIPT_SLOT_COUNT; ++slot) {
        // The two custom slots may lack a file, and a slot with an empty name has none to look
        // for.
        if (slot == SLOT_CUSTOM_NPC || slot == SLOT_CUSTOM_ITEM || scriptNames[slot][0] == 0) continue;
        struct stat st{};
        // Any failure of stat counts as missing, also a directory that may not be searched; the
        // strerror text in the message tells the cases apart.
        if (stat(scriptNames[slot], &st) == 0) continue;
        ConsolePrintf(console, "ERROR: script file %s is missing: %s\n", scriptNames[slot], strerror(errno));
        all = false;
    }
    return all;
}

bool ApplyListenAddress() {
    // Unset and empty both mean that no address was asked for and count as success. Only text that
    // SetListenAddressText refuses makes start-up fail, so a mistyped address does not silently
    // fall back to the default one.
    const char* given = getenv(kListenAddressVariable);
    if (given == nullptr || given[0] == 0) return true;
    if (SetListenAddressText(given)) return true;
    ConsolePrintf(console, "ERROR: %s is not an IPv4 address: %s\n", kListenAddressVariable, given);
    return false;
}

// Writes nothing while SERVER_LOG is 0, so it is of use only after the settings are loaded. The
// callers put the line breaks into the text themselves.
void LogServerLine(const std::string& text) {
    if (srvParms.SERVER_LOG) LogToFile(text.c_str(), "server.log");
}

void PrintBoardNotice() {
    if (srvParms.MSGBOARDPATH[0] == 0)
        console.Write("NO PATH TO MSG BOARD SET in server.scp, please do so\n because it doesn't work properly in that case\n");
    console.Write("msgboard maintance currently disabled\n\n");
}

// The subsystems built so far tell the object store how to reach the clients.
void InstallHooks() {
    // Runs once per start-up, after the manager objects are created and before Startup loads
    // scripts, client data and the world, so the loading code already finds the hooks in place.
    InstallMessageHooks();
    InstallItemPacketHooks();
    InstallDrawingHooks();
    InstallStatusPacketHooks();
    InstallLightPacketHooks();
    InstallSoundPacketHooks();
    InstallEffectHooks();
    InstallBelongingsEntries();
    InstallLoginHandlers();
    InstallPromptHandlers();
    InstallWalkingEntries();
    InstallTitleEntries();
    InstallTargetHandlers();
    InstallPeriodicEntries();
    InstallSpeechHandlers();
    InstallNpcSpeechEntries();
    InstallTmpEffectHooks();
    InstallLightTimeHooks();
    InstallSpawnRegionHooks();
    InstallSkillEntries();
    InstallCraftingEntries();
    InstallGatheringTargets();
    cCharStuff::InstallNpcCreationHooks();
    InstallBankGoldHooks();
    InstallItemValueHooks();
    InstallRefreshHook();
    InstallHousekeepingEntries();
    InstallNotorietyHooks();
    InstallDeathHooks();
    InstallDoorHooks();
    InstallMultiHooks();
    InstallHouseHooks();
    InstallGuildTargets();
    InstallNpcTargets();
    InstallHouseTargets();
    InstallPartyHooks();
    InstallMagicEntries();
    InstallInspectTargets();
    InstallBuildTargets();
    InstallDisciplineTargets();
    InstallPrivTargets();
    InstallCombatEntries();
    InstallCraftingTargets();
    InstallSkillUseEntries();
    InstallTriggerHooks();
    InstallRogueTargets();
    InstallHealingTarget();
    InstallLoreTargets();
    InstallInscription();
    InstallNpcAiEntries();
    InstallVendorEntries();
    InstallAlchemyEntries();
    InstallProcessingTargets();
    InstallNecroReagentTargets();
    InstallTamingEntries();
    InstallBardTargets();
    InstallTrainingEntries();
    InstallBoardQuestHooks();
}

// Every start-up step up to the one before the main loop; false at the first
// failed check.
bool Startup(int argc, char** argv) {
    // Has to come first: it seeds the generator that the banner draws from, and it would wipe
    // state that later steps set.
    ResetGlobals();                                               // 1
    PrintBanner();                                                // 2
    startupError = 0;                                             // 3
    keepRunning = 1;
    serverStartTime = servertime = GetClock();
    ConsolePrintf(console, "Detected Operating System: %s\n\n", OperatingSystemName().c_str());  // 4
    SetConsoleTitle(serverVersion.productName + " " + serverVersion.buildKind + " " +            // 5
                    serverVersion.versionText);
    // The link gets the address of keepRunning and can clear it from its own thread. A link that
    // does not start is reported but does not end start-up.
    if (!StartWatchdogLink(&keepRunning)) console.Write("Error starting QIP, QIP clients won't work");  // 6

    CreateManagerObjects();                                       // 7
    InstallHooks();
    if (!Running()) return false;

    if (!SlotScriptsPresent()) StopStartup();                     // 8
    if (!Running()) return false;
    CreateScriptSlots();
    LoadCustomScripts();
    if (!Running()) return false;

    // All of this comes before step 10 because the tile data, the multis and the map definitions
    // are read from srvParms.clientDataPath.
    LoadServerDefaults();                                         // 9
    LoadServerSettings();
    FindClientDataPath();
    if (!ApplyListenAddress()) StopStartup();
    if (!Running()) return false;

    tileData = new cTileData(srvParms.clientDataPath);            // 10
    // Clears keepRunning alone, so startupError stays 0. The process still exits with -1, because
    // Startup returns false at the next test and ServerMain goes by that result.
    if (tileData->error != 0) keepRunning = 0;
    if (!Running()) return false;

    multiStore = new cMulti(srvParms.clientDataPath);             // 11
    if (multiStore->error != 0) keepRunning = 0;
    if (!Running()) return false;

    // Here 0 means failure, the reverse of the error fields tested in the two steps before.
    if (LoadMapDefinitions(srvParms.clientDataPath) == 0) keepRunning = 0;  // 12
    if (!Running()) return false;

    // Not fatal: a failure here is printed and start-up continues.
    if (!LoadStartLocations()) console.Write("error loading start_locs");   // 13
    ResolveRelayAddress();
    if (!Running()) return false;

    cSkills::InitMadeWords();                                     // 14
    if (OreTable != nullptr) OreTable->Load();
    if (!cSkills::LoadSkills()) {
        StopStartup();
        return false;
    }
    if (!InitPointerTables()) {
        console.Write("\nFatal Error: Couldn't allocate pointer memory!\n");
        // Does not stop at once. The account steps below still run; the zero reaches keepRunning
        // when the copies are taken over after them, and the Running() test that follows ends
        // start-up.
        Network->keepRunningCopy = 0;
    }
    // The demo shard's first start: nobody could log in without an account.
    WriteFirstAdminAccount();
    // Loaded after the first account is written, so that an account created in this start is known
    // at once.
    accountManager->Load();
    keepRunning = Network->keepRunningCopy;
    startupError = Network->startupErrorCopy;
    if (!Running()) return false;

    // The spawn list takes the predefined spawns the regions name, so the
    // regions are read first.
    LoadRegions();                                                // 15
    LoadSpawnRegions();
    if (!Running()) return false;

    loginCrypt = new cLoginCrypt(cLoginCrypt::KeysEnableDecryption(  // 16
        static_cast<uint32_t>(srvParms.CRYPTKEY1), static_cast<uint32_t>(srvParms.CRYPTKEY2)));

    LoadTeleporters();                                            // 17
    // Replaces the wall-clock seed from ResetGlobals; the draws from here on follow from
    // servertime.
    SeedRandom(servertime);

    console.Write("Loading vital scripts...\n");                  // 18
    LoadMetaGm();
    serverStartTime = GetClock();
    if (!Running()) return false;

    // Before the load: a prisoner's record restores his cell and the
    // position he goes back to.
    InitJails();
    worldMain->LoadWorld();                                       // 19
    if (!Running()) return false;

    // These passes work on the loaded objects, so they have to follow LoadWorld.
    RunPostLoadPasses();                                          // 20
    ClearTrades();
    RelinkMultis();
    LoadInscriptionMenus();
    CollectGarbage();
    RelinkGlowItems();
    uptimeStart = servertime;
    shutdownTime = 0;
    // With 0 here the first clock check cannot report a wrap, as no unsigned servertime is below
    // 0.
    lastPassTime = 0;
    InitPageQueues();
    // Kept for the life of the process; a second start in one process reads it anew.
    if (titles == nullptr) titles = new cTitles();
    else titles->Load();

    console.Write("Initializing Network...");                     // 21
    // A listener that cannot bind ends start-up here: nothing later runs.
    if (!Network->OpenListener()) {
        keepRunning = 0;
        startupError = 1;
        return false;
    }
    console.Write(" Done.\n");

    worldMain->SetAnnounce(srvParms.ANNOUNCE_WORLDSAVES);         // 22

    InitCreatures();                                              // 23
    if (!SpellManager->LoadSpells()) {
        StopStartup();
        return false;
    }
    LoadSpells();
    Network->LoadHostsDeny();
    if (srvParms.ENABLE) RacStartListener();

    PrintVersionLines();                                          // 24

    PrintBoardNotice();                                           // 25
    CheckWorldIntegrity();
    if (guildManager != nullptr) guildManager->CheckConsistency();

    if (argc >= 3 && strcmp(argv[1], "import") == 0) QsfLoad(argv[2], 0);  // 26

    LogServerLine("-=Server Startup=-\n" + kLogRule + "\n");      // 27

    // Loading can take long, so servertime is read anew; times reckoned from it would otherwise
    // start from an old value.
    serverStartTime = servertime = GetClock();                    // 28
    if (!Running()) return false;

    PrintAllowedClients();                                        // 29

    accountManager->BuildShadow();                                // 30
    FixHouseAndWornMovability();
    if (srvParms.HTMLSAVEINTERVAL > 0) MakeHtmlPageFolders();

    ResetPeriodicChecks();
    ZeroLoopStats();                                              // 31
    statsStartTime = GetClock();
    MarkScriptStartupComplete();
    // Up to here passwords were hashed in place (clear ones at the account
    // load); from now on players are served and the loop must not wait.
    if (!passwordWorker.Start(kPasswordThreads))
        console.Write("password worker not started; passwords are checked in the loop\n");
    // A burst of logins would otherwise write the account file once per login.
    accountManager->SetWriteInterval(kAccountWriteIntervalMs);
    accountManager->SetHashOnWorker(true);
    console.Write("Orvalde: Startup Complete\nEagerly awaiting my clients\n\n");
    // Once the start-up is announced, a stop request is a normal shutdown;
    // only an error takes the failure path.
    if (startupError != 0) return false;

    if (srvParms.PACKETSENDSTYLE == kSendUnbuffered) console.Write("No Packet buffering\n\n");  // 32
    else if (srvParms.PACKETSENDSTYLE == kSendSmartBuffer) console.Write("Packet buffering active\n\n");
    return true;
}

// Shutdown; the exit code.
int Shutdown() {
    if (srvParms.HTMLSAVEINTERVAL > 0) {                          // 1
        console.Write("Writing offline HTML page...");
        WriteOfflineHtmlPage();
        console.Write("Done.\n");
    }
    console.Write("Clearing IM Menus...");                        // 2
    im_clear();
    console.Write(" Done.\nClosing sockets...");
    // Checks still queued are dropped, one being computed is waited for;
    // their connections close here without an answer.
    passwordWorker.Stop();
    if (Network != nullptr) Network->CloseAll();
    CollectGarbage();
    console.Write(" Done.\n");

    // A save the periodic saver has only announced has not begun: the world
    // is written unless a save is writing its files right now.
    bool saved = true;                                            // 3
    // With no world object, or with a save already writing, the block is skipped and saved stays
    // true.
    if (worldMain != nullptr && !worldMain->IsSaving()) {
        int32_t calls = 0;
        do {
            // SaveWorld stands on the left on purpose: with the operands swapped, the first
            // failure would short-circuit all later calls and leave the save unfinished. Once
            // false, saved stays false, so a single failed call decides the exit code.
            saved = worldMain->SaveWorld() && saved;
            ++calls;
        } while (worldMain->IsSaving() && calls < kFinalSaveCalls);
    }

    console.Write("\n");                                          // 4
    console.Write("Deleting Classes...");
    // Only after the save, which still works through worldMain.
    DeleteManagerObjects();
    console.Write("Done!\n");

    if (ErrorsLogged())                                           // 5
        console.Write("New ERRORS have been logged. Please send the error*.log and critical*.log files to the dev team !\n");
    if (WarningsLogged())
        console.Write("New WARNINGS have been logged. Probably scripting errors. See the warnings*.log for details !\n");

    // Startup succeeds only with this flag at 0, so a nonzero value was set later, during the loop
    // or the shutdown. It changes the message and the log entry, not the exit code, which depends
    // on the save alone.
    if (startupError) {                                           // 6
        console.Write("ERROR: Server terminated by error!\n");
        LogServerLine("Server Shutdown by Error!\n" + kLogRule + "\n\n\n");
    } else {
        console.Write("Orvalde: Server shutdown complete!\n");
        LogServerLine("Server Shutdown!\n" + kLogRule + "\n\n\n");
    }
    // A final save that failed has lost the world's latest state: the
    // operator's scripts must see that.
    return saved ? 0 : 1;                                         // 7
}

}  // namespace

// Meant for the very beginning of a start: it drops light settings, console key state and any stop
// already requested. Startup itself zeroes shutdownTime and lastPassTime, after the world is
// loaded.
void ResetGlobals() {
    ResetGlobalState();
    SeedRandom(static_cast<uint32_t>(time(nullptr)));
    InitRelayKey();
    keepRunning = 1;
    startupError = 0;
    now = 0;
    timeLightParms = cTimeLightParms{};
    playerPositionUpdates = 0;
    ResetConsoleKeys();
}

// SERVER_DEFAULT and ALL each end the listing, so entries behind them are not shown: a list of
// "A", "ALL", "B" prints A and ALL. SERVER_DEFAULT is printed together with the recommended
// client.
void PrintAllowedClients() {
    std::string text = "\nAllowed clients\n";
    for (const std::string& entry : clientsAllowed) {
        if (entry == "SERVER_DEFAULT") {
            text += entry + " : " + serverVersion.recommendedClient + "\n";
            break;
        }
        if (entry == "ALL") {
            text += "ALL\n";
            break;
        }
        text += entry + "\n";
    }
    text += "\n";
    console.Write(text);
}

void CheckClockWrapAndShutdown() {
    // Compares two successive readings: 5000 followed by 4990 sets the flag, and a next reading of
    // 5000 clears it again. lastPassTime may therefore be updated only after this comparison.
    clockWrapped = lastPassTime > servertime ? 1 : 0;
    if (shutdownTime != 0 && TimeReached(servertime, shutdownTime)) keepRunning = 0;
    lastPassTime = servertime;
}

void ArmShutdown(uint32_t delayMs) {
    // The unsigned sum wraps at 2^32. With servertime 4294967290, a delay of 10 gives 4; a delay
    // of 6 gives exactly 0, which is stored as 1, so the shutdown comes one millisecond late
    // instead of being lost. Arming again replaces the earlier time.
    const uint32_t at = servertime + delayMs;
    shutdownTime = at != 0 ? at : 1;
}

void CancelShutdown() { shutdownTime = 0; }

int ServerMain(int argc, char** argv) {
    InstallStopSignals(&keepRunning);
    if (!Startup(argc, argv)) {
        // Needed on this path too, since the link may have been started in step 6, long before the
        // step that failed.
        StopWatchdogLink();
        return FailStartup();
    }

    cMainLoop loop;
    // An empty value counts as unset. The pointer is used again after the loop, so the variable
    // must not be changed in the environment while the server runs.
    const char* passTimes = getenv(kPassTimesVariable);
    const bool recordPasses = passTimes != nullptr && passTimes[0] != 0;
    loop.RecordPassTimes(recordPasses);
    loop.Run();
    // A failed write is only reported; the world is still saved below and the exit code does not
    // change.
    if (recordPasses && !loop.WritePassTimes(passTimes))
        ConsolePrintf(console, "ERROR: the pass times could not be written to %s\n", passTimes);

    // The code is kept so that the link and the terminal can be dealt with after the save, which
    // runs while the watchdog link is still up.
    const int code = Shutdown();
    StopWatchdogLink();
    RestoreTerminal();
    return code;
}
