/*
 * Holds the table that ties the name of each staff or player command to its clearance numbers and
 * to the way it is carried out. A row either names a handler function or points to a target
 * request, which pairs a cursor number with a prompt; the callback installed under that number
 * then does the work once the player has picked something. FindCommandRow turns a name into a row
 * number by scanning from the top until the closing row without a name. The requests are reached
 * by position, so their order and the indexes in the rows must change together.
 */
#include "gm/cmdtable.h"

#include <cstring>

#include "gm/accountcmds.h"
#include "gm/buildcmds.h"
#include "gm/commands.h"
#include "gm/controlcmds.h"
#include "gm/infocmds.h"
#include "gm/lookcmds.h"
#include "gm/messagecmds.h"
#include "gm/pages.h"
#include "gm/servercmds.h"
#include "gm/spawncmds.h"
#include "gm/travelcmds.h"
#include "net/SndPkg.h"

// Has the same signature as the handlers in the table, so it can be put in a row for a command
// that should answer with a message and do nothing else.
void CommandNotAvailable(int32_t slot) { SysMessage(slot, "That is not available yet."); }

namespace {

// Rows of commandTable point into this array by index, 0 to 89, so a new request belongs at the
// end; one inserted in the middle would shift the prompt and cursor number of the commands after
// it. The name beside an entry is a reading aid only. TELE, for example, uses entry 4, which sends
// cursor 2, and InstallBuildTargets ties 2 to TeleTarget. Several entries may share a number:
// RESURRECT and RES both send 21, and SETMOREXYZ and SETHEXMOREXYZ both send 66 but differ in the
// fourth column of their rows.
const TargetRequest kRequests[] = {
    {24, "What object will you use?"},  // USE
    {127, "Select player to release from jail."},  // RELEASE
    {12, "Select item to inspect."},  // ISTATS
    {13, "Select char to inspect."},  // CSTATS
    {2, "Select teleport target."},  // TELE
    {8, "Select char to teleport."},  // XGO
    {63, "Select object to set morex on."},  // SETMOREX
    {64, "Select object to set morey on."},  // SETMOREY
    {65, "Select object to set morez on."},  // SETMOREZ
    {66, "Select object to set morex, morey, and morez on."},  // SETMOREXYZ
    {66, "Select object to set hex morex, morey, and morez on."},  // SETHEXMOREXYZ
    {106, "Select npc to set AI type on."},  // SETNPCAI
    {107, "Select target to open bank of."},  // XBANK
    {107, "Select target to open specialbank of."},  // XSBANK
    {3, "Select item to remove."},  // REMOVE
    {206, "Select character to become a trainer."},  // TRAINER
    {6, "Select item to edit type."},  // SETTYPE
    {200, "Select item to trigger."},  // ITRIG
    {201, "Select NPC to trigger."},  // CTRIG
    {202, "Select item to set trigger type."},  // TTRIG
    {7, "Select item to polymorph."},  // SETID
    {10, "Select item to edit 'more' value."},  // SETMORE
    {90, "Select item to edit 'more2' value."},  // SETMORE2
    {14, "Select character to make a GM."},  // MAKEGM
    {15, "Select character to make a Counselor."},  // MAKECNS
    {16, "Select character for cutting hair."},  // KILLHAIR
    {17, "Select character for shaving."},  // KILLBEARD
    {18, "Select character to remove pack."},  // KILLPACK
    {19, "Select character to change font."},  // SETFONT
    {20, "Select character to kill."},  // KILL
    {21, "Select character to resurrect."},  // RESURRECT
    {21, "Select character to resurrect."},  // RES
    {22, "Select character to bolt."},  // BOLT
    {53, "Select npc to make act."},  // NPCACTION
    {23, "Select item to edit amount."},  // SETAMOUNT
    {129, "Select item to edit amount."},  // SETAMOUNT2
    {25, "Select character to kick."},  // KICK
    {111, "Select an item to move into your bag."},  // MOVETOBAG
    {28, "Select item to edit mobility."},  // SETMOVABLE
    {61, "Select item to edit visibility."},  // SETVISIBLE
    {88, "Select item to edit direction."},  // SETDIR
    {135, "Select NPC to edit speech."},  // SETSPEECH
    {30, "Select NPC or OBJECT to edit owner."},  // SETOWNER
    {34, "Select player to freeze in place."},  // FREEZE
    {35, "Select player to unfreeze."},  // UNFREEZE
    {46, "Select item to inspect."},  // TILEDATA
    {38, "Select rune from which to recall."},  // RECALL
    {39, "Select rune to mark."},  // MARK
    {43, "Select rune from which to gate."},  // GATE
    {44, "Select person to heal."},  // HEAL
    {56, "Select player for the NPC to follow."},  // NPCTARGET
    {62, "Select item or character to tweak."},  // TWEAK
    {87, "Select spellbook to open as a container."},  // SBOPEN
    {113, "Select person to restore mana to."},  // MANA
    {114, "Select person to refresh."},  // STAMINA
    {116, "Select the character to add shopkeeper buy containers to."},  // MAKESHOP
    {121, "Select the shopkeeper you'd like to buy from."},  // BUY
    {122, "Select item to edit value."},  // SETVALUE
    {123, "Select item to edit amount to restock."},  // SETRESTOCK
    {112, "Select the NPC to sell to."},  // SELL
    {150, "Select creature to set SPATTACK on."},  // SETSPATTACK
    {177, "Select creature to set SPADELAY on."},  // SETSPADELAY
    {175, "Select creature to set POISON."},  // SETPOISON
    {176, "Select creature to set POISONED."},  // SETPOISONED
    {178, "Select creature to set ADVOBJ."},  // SETADVOBJ
    {133, "Select item to modify."},  // SETWIPE
    {151, "Select creature to restore full stats."},  // FULLSTATS
    {131, "Select creature to hide."},  // HIDE
    {132, "Select creature to reveal."},  // UNHIDE
    {245, "Select location for house."},  // HOUSE
    {209, "Select creature to make able to split."},  // SPLIT
    {210, "Select creature to set it's chance of splitting."},  // SPLITCHANCE
    {212, "Select creature to possess."},  // POSSESS
    {214, "Select player/object to teleport."},  // TELESTUFF
    {226, "Select character to display priviliges."},  // SHOWPRIV3
    {251, "Select item to reposition."},  // NEWX
    {252, "Select item to reposition."},  // NEWY
    {5, "Select item to reposition."},  // NEWZ
    {253, "Select item to reposition."},  // INCX
    {254, "Select item to reposition."},  // INCY
    {260, "Select item to reposition."},  // INCZ
    {255, "Select item to make glowing."},  // GLOW
    {249, "Select item to deactivate glowing."},  // UNGLOW
    {247, "Select char to see skills"},  // SHOWSKILLS
    {259, "Select target to revert swap effect."},  // REVERTSWAP
    {262, "Select NPC to clone"},  // CLONENPC
    {256, "Set home location for a npc."},  // SETHOME
    {257, "Set work location for a npc."},  // SETWORK
    {258, "Set food location for a npc."},  // SETFOOD
    {261, "Select item to set attributes."},  // SETI
};

}  // namespace

// In the shown rows, 3 in the fourth column goes with a handler and no request; other values go
// with a request and no handler, except ADDU, which has neither and sets the sixth column to 1.
// Keep these in step when a row is added. Names may share a handler, as DRY, RAIN and SNOW do, or
// clearance numbers, as RES and RESURRECT do. The extra element is the closing row whose null name
// ends the scan. kCommandRows must grow with the table: with too small a value the initialiser no
// longer compiles.
const CommandTableEntry commandTable[kCommandRows + 1] = {
    {"SETGMMOVEEFF", 0, 21, 3, command_setgmmoveeff, 0, nullptr},
    {"BOUNTY", kNoClearance, 0, 3, command_bounty, 0, nullptr},
    {"POST", 1, 2, 3, command_post, 0, nullptr},
    {"GPOST", 1, 2, 3, command_gpost, 0, nullptr},
    {"RPOST", 1, 2, 3, command_rpost, 0, nullptr},
    {"LPOST", 1, 2, 3, command_lpost, 0, nullptr},
    {"SHOWP", kNoClearance, 0, 3, command_showp, 0, nullptr},
    {"SETPRIV3", 0, 0, 3, command_setpriv3, 0, nullptr},
    {"USE", 0, 1, 2, nullptr, 0, &kRequests[0]},
    {"RESEND", 0, 2, 3, command_resend, 0, nullptr},
    {"POINT", 0, 3, 3, command_point, 0, nullptr},
    {"WHERE", 0, 4, 3, command_where, 0, nullptr},
    {"ADDU", 0, 5, 1, nullptr, 1, nullptr},
    {"Q", 0, 6, 3, command_q, 0, nullptr},
    {"NEXT", 0, 7, 3, command_next, 0, nullptr},
    {"CLEAR", 0, 8, 3, command_clear, 0, nullptr},
    {"GOTOCUR", 0, 9, 3, command_gotocur, 0, nullptr},
    {"GMTRANSFER", 0, 10, 3, command_gmtransfer, 0, nullptr},
    {"JAIL", 0, 27, 3, command_jail, 0, nullptr},
    {"RELEASE", 0, 12, 2, nullptr, 0, &kRequests[1]},
    {"ISTATS", 0, 13, 2, nullptr, 0, &kRequests[2]},
    {"CSTATS", 0, 14, 2, nullptr, 0, &kRequests[3]},
    {"GOPLACE", 0, 15, 3, command_goplace, 0, nullptr},
    {"GOCHAR", 0, 16, 3, command_gochar, 0, nullptr},
    {"FIX", 0, 17, 3, command_fix, 0, nullptr},
    {"XGOPLACE", 0, 18, 3, command_xgoplace, 0, nullptr},
    {"SHOWIDS", 0, 19, 3, command_showids, 0, nullptr},
    {"POLY", 0, 20, 3, command_poly, 0, nullptr},
    {"SKIN", 0, 21, 3, command_skin, 0, nullptr},
    {"ACTION", 0, 22, 3, command_action, 0, nullptr},
    {"TELE", 0, 23, 2, nullptr, 0, &kRequests[4]},
    {"XTELE", 0, 24, 3, command_xtele, 0, nullptr},
    {"GO", 0, 25, 3, command_go, 0, nullptr},
    {"XGO", 0, 26, 6, nullptr, 0, &kRequests[5]},
    {"SETMOREX", 0, 27, 4, nullptr, 0, &kRequests[6]},
    {"SETMOREY", 0, 28, 4, nullptr, 0, &kRequests[7]},
    {"SETMOREZ", 0, 29, 4, nullptr, 0, &kRequests[8]},
    {"ZEROKILLS", 0, 30, 3, command_zerokills, 0, nullptr},
    {"SETMOREXYZ", 0, 31, 6, nullptr, 0, &kRequests[9]},
    {"SETHEXMOREXYZ", 1, 0, 9, nullptr, 0, &kRequests[10]},
    {"SETNPCAI", 1, 1, 7, nullptr, 0, &kRequests[11]},
    {"XBANK", 1, 2, 2, nullptr, 0, &kRequests[12]},
    {"XSBANK", 1, 2, 2, nullptr, 0, &kRequests[13]},
    {"TILE", 1, 3, 3, command_tile, 0, nullptr},
    {"WIPE", 1, 4, 3, command_wipe, 0, nullptr},
    {"IWIPE", 1, 5, 3, command_iwipe, 0, nullptr},
    {"ADD", 1, 6, 3, command_add, 0, nullptr},
    {"ADDX", 1, 7, 3, command_addx, 0, nullptr},
    {"RENAME", 1, 8, 3, command_rename, 0, nullptr},
    {"TITLE", 1, 9, 3, command_title, 0, nullptr},
    {"SAVE", 1, 10, 3, command_save, 0, nullptr},
    {"REMOVE", 1, 11, 2, nullptr, 0, &kRequests[14]},
    {"TRAINER", 1, 12, 2, nullptr, 0, &kRequests[15]},
    {"DYE", 1, 13, 3, command_dye, 0, nullptr},
    {"SETTYPE", 1, 15, 4, nullptr, 0, &kRequests[16]},
    {"ITRIG", 1, 16, 4, nullptr, 0, &kRequests[17]},
    {"CTRIG", 1, 17, 4, nullptr, 0, &kRequests[18]},
    {"TTRIG", 1, 18, 4, nullptr, 0, &kRequests[19]},
    {"WTRIG", 1, 19, 3, command_wtrig, 0, nullptr},
    {"SETID", 1, 20, 8, nullptr, 0, &kRequests[20]},
    {"SETPRIV", 1, 21, 3, command_setpriv, 0, nullptr},
    {"NODECAY", 4, 30, 3, command_nodecay, 0, nullptr},
    {"SEND", 6, 9, 3, command_send, 0, nullptr},
    {"SHOWTIME", 1, 23, 3, command_showtime, 0, nullptr},
    {"SETTIME", 5, 2, 3, command_settime, 0, nullptr},
    {"SETMORE", 1, 24, 17, nullptr, 0, &kRequests[21]},
    {"SETMORE2", 1, 24, 17, nullptr, 0, &kRequests[22]},
    {"SHUTDOWN", 1, 25, 3, command_shutdown, 0, nullptr},
    {"MAKEGM", 1, 26, 2, nullptr, 0, &kRequests[23]},
    {"MAKECNS", 1, 27, 2, nullptr, 0, &kRequests[24]},
    {"KILLHAIR", 1, 28, 2, nullptr, 0, &kRequests[25]},
    {"KILLBEARD", 1, 29, 2, nullptr, 0, &kRequests[26]},
    {"KILLPACK", 1, 30, 2, nullptr, 0, &kRequests[27]},
    {"SETFONT", 1, 31, 14, nullptr, 0, &kRequests[28]},
    {"WHOLIST", 2, 0, 3, command_wholist, 0, nullptr},
    {"PLAYERLIST", 2, 0, 3, command_playerlist, 0, nullptr},
    {"KILL", 2, 1, 2, nullptr, 0, &kRequests[29]},
    {"RESURRECT", 2, 2, 2, nullptr, 0, &kRequests[30]},
    {"RES", 2, 2, 2, nullptr, 0, &kRequests[31]},
    {"BOLT", 2, 3, 20, nullptr, 0, &kRequests[32]},
    {"SFX", 2, 4, 3, command_sfx, 0, nullptr},
    {"NPCACTION", 2, 5, 14, nullptr, 0, &kRequests[33]},
    {"LIGHT", 2, 6, 3, command_light, 0, nullptr},
    {"SETAMOUNT", 2, 7, 4, nullptr, 0, &kRequests[34]},
    {"SETAMOUNT2", 2, 8, 4, nullptr, 0, &kRequests[35]},
    {"DISCONNECT", 2, 9, 3, command_disconnect, 0, nullptr},
    {"KICK", 2, 10, 2, nullptr, 0, &kRequests[36]},
    {"TELL", 2, 11, 3, command_tell, 0, nullptr},
    {"DRY", 2, 12, 3, command_dry, 0, nullptr},
    {"RAIN", 2, 13, 3, command_dry, 0, nullptr},
    {"SNOW", 2, 14, 3, command_dry, 0, nullptr},
    {"GMMENU", 2, 15, 3, command_gmmenu, 0, nullptr},
    {"ITEMMENU", 2, 16, 3, command_itemmenu, 0, nullptr},
    {"ADDITEM", 2, 17, 3, command_additem, 0, nullptr},
    {"DUPE", 2, 18, 3, command_dupe, 0, nullptr},
    {"MOVETOBAG", 2, 19, 2, nullptr, 0, &kRequests[37]},
    {"COMMAND", 2, 20, 3, command_command, 0, nullptr},
    {"GCOLLECT", 2, 21, 3, command_gcollect, 0, nullptr},
    {"ALLMOVEON", 2, 22, 3, command_allmoveon, 0, nullptr},
    {"ALLMOVEOFF", 2, 23, 3, command_allmoveoff, 0, nullptr},
    {"SHOWHS", 2, 24, 3, command_showhs, 0, nullptr},
    {"HIDEHS", 2, 25, 3, command_hidehs, 0, nullptr},
    {"VIEWDEPTH", 3, 15, 3, command_viewdepth, 0, nullptr},
    {"SETMOVABLE", 2, 26, 4, nullptr, 0, &kRequests[38]},
    {"SET", 2, 27, 3, command_set, 0, nullptr},
    {"SETVISIBLE", 2, 28, 4, nullptr, 0, &kRequests[39]},
    {"SETDIR", 2, 29, 4, nullptr, 0, &kRequests[40]},
    {"SETSPEECH", 2, 30, 4, nullptr, 0, &kRequests[41]},
    {"SETOWNER", 2, 31, 17, nullptr, 0, &kRequests[42]},
    {"ADDNPC", 3, 0, 3, command_addnpc, 0, nullptr},
    {"FREEZE", 3, 1, 2, nullptr, 0, &kRequests[43]},
    {"UNFREEZE", 3, 2, 2, nullptr, 0, &kRequests[44]},
    {"READINI", 3, 3, 3, command_readini, 0, nullptr},
    {"GUMPMENU", 3, 4, 3, command_gumpmenu, 0, nullptr},
    {"TILEDATA", 3, 5, 2, nullptr, 0, &kRequests[45]},
    {"RECALL", 3, 6, 2, nullptr, 0, &kRequests[46]},
    {"MARK", 3, 7, 2, nullptr, 0, &kRequests[47]},
    {"GATE", 3, 8, 2, nullptr, 0, &kRequests[48]},
    {"HEAL", 3, 9, 2, nullptr, 0, &kRequests[49]},
    {"NPCTARGET", 3, 10, 2, nullptr, 0, &kRequests[50]},
    {"NPCRECT", 3, 12, 3, command_npcrect, 0, nullptr},
    {"NPCCIRCLE", 3, 13, 3, command_npccircle, 0, nullptr},
    {"NPCWANDER", 3, 14, 3, command_npcwander, 0, nullptr},
    {"TWEAK", 3, 15, 2, nullptr, 0, &kRequests[51]},
    {"SBOPEN", 3, 16, 2, nullptr, 0, &kRequests[52]},
    {"SECONDSPERUOMINUTE", 3, 17, 3, command_secondsperuominute, 0, nullptr},
    {"BRIGHTLIGHT", 3, 18, 3, command_brightlight, 0, nullptr},
    {"DARKLIGHT", 3, 19, 3, command_darklight, 0, nullptr},
    {"DUNGEONLIGHT", 3, 20, 3, command_dungeonlight, 0, nullptr},
    {"TIME", 3, 21, 3, command_time, 0, nullptr},
    {"MANA", 3, 22, 2, nullptr, 0, &kRequests[53]},
    {"STAMINA", 3, 23, 2, nullptr, 0, &kRequests[54]},
    {"GMOPEN", 3, 24, 3, command_gmopen, 0, nullptr},
    {"MAKESHOP", 3, 25, 2, nullptr, 0, &kRequests[55]},
    {"BUY", 3, 26, 2, nullptr, 0, &kRequests[56]},
    {"SETVALUE", 3, 27, 4, nullptr, 0, &kRequests[57]},
    {"SETRESTOCK", 3, 28, 4, nullptr, 0, &kRequests[58]},
    {"RESTOCK", 3, 29, 3, command_restock, 0, nullptr},
    {"RESTOCKALL", 3, 30, 3, command_restockall, 0, nullptr},
    {"SETSHOPRESTOCKRATE", 3, 31, 3, command_setshoprestockrate, 0, nullptr},
    {"WHO", 4, 0, 3, command_who, 0, nullptr},
    {"GMS", 4, 1, 3, command_gms, 0, nullptr},
    {"SELL", 4, 2, 2, nullptr, 0, &kRequests[59]},
    {"MIDI", 4, 3, 3, command_midi, 0, nullptr},
    {"GUMPOPEN", 4, 4, 3, command_gumpopen, 0, nullptr},
    {"RESPAWN", 4, 5, 3, command_respawn, 0, nullptr},
    {"REGSPAWNALL", 4, 5, 3, command_regspawnall, 0, nullptr},
    {"REGSPAWNMAX", 4, 5, 3, command_regspawnmax, 0, nullptr},
    {"REGSPAWN", 4, 5, 3, command_regspawn, 0, nullptr},
    {"SETSPATTACK", 4, 6, 19, nullptr, 0, &kRequests[60]},
    {"SETSPADELAY", 4, 7, 19, nullptr, 0, &kRequests[61]},
    {"SETPOISON", 4, 8, 19, nullptr, 0, &kRequests[62]},
    {"SETPOISONED", 4, 9, 19, nullptr, 0, &kRequests[63]},
    {"SETADVOBJ", 4, 10, 19, nullptr, 0, &kRequests[64]},
    {"SETWIPE", 4, 11, 10, nullptr, 0, &kRequests[65]},
    {"FULLSTATS", 4, 12, 2, nullptr, 0, &kRequests[66]},
    {"HIDE", 4, 13, 2, nullptr, 0, &kRequests[67]},
    {"UNHIDE", 4, 14, 2, nullptr, 0, &kRequests[68]},
    {"RELOADSERVER", 4, 15, 3, command_reloadserver, 0, nullptr},
    {"LOADDEFAULTS", 4, 16, 3, command_loaddefaults, 0, nullptr},
    {"CQ", 4, 17, 3, command_cq, 0, nullptr},
    {"WIPENPCS", 4, 18, 3, command_wipenpcs, 0, nullptr},
    {"CNEXT", 4, 19, 3, command_cnext, 0, nullptr},
    {"CCLEAR", 4, 20, 3, command_cclear, 0, nullptr},
    {"MINECHECK", 4, 21, 3, command_minecheck, 0, nullptr},
    {"INVUL", 4, 22, 3, command_invul, 0, nullptr},
    {"NOINVUL", 4, 23, 3, command_noinvul, 0, nullptr},
    {"GUARDSON", 4, 24, 3, command_guardson, 0, nullptr},
    {"GUARDSOFF", 4, 25, 3, command_guardsoff, 0, nullptr},
    {"HOUSE", 4, 26, 7, nullptr, 0, &kRequests[69]},
    {"ANNOUNCEON", 4, 27, 3, command_announceon, 0, nullptr},
    {"ANNOUNCEOFF", 4, 28, 3, command_announceoff, 0, nullptr},
    {"LS", 4, 29, 3, command_ls, 0, nullptr},
    {"DECAY", 1, 22, 3, command_decay, 0, nullptr},
    {"SPLIT", 4, 31, 19, nullptr, 0, &kRequests[70]},
    {"SPLITCHANCE", 5, 0, 19, nullptr, 0, &kRequests[71]},
    {"POSSESS", 5, 1, 2, nullptr, 0, &kRequests[72]},
    {"KILLALL", 5, 3, 3, command_killall, 0, nullptr},
    {"PDUMP", 5, 4, 3, command_pdump, 0, nullptr},
    {"RENAME2", 5, 5, 3, command_rename2, 0, nullptr},
    {"READSPAWNREGIONS", 5, 6, 3, command_readspawnregions, 0, nullptr},
    {"CLEANUP", 5, 7, 3, command_cleanup, 0, nullptr},
    {"GY", 5, 8, 3, command_gy, 0, nullptr},
    {"TILEW", 5, 9, 3, command_tilew, 0, nullptr},
    {"SQUELCH", 5, 10, 3, command_squelch, 0, nullptr},
    {"MUTE", 5, 10, 3, command_squelch, 0, nullptr},
    {"TELESTUFF", 5, 11, 2, nullptr, 0, &kRequests[73]},
    {"SPAWNKILL", 5, 12, 3, command_spawnkill, 0, nullptr},
    {"SHOWPRIV3", 5, 13, 2, nullptr, 0, &kRequests[74]},
    {"NEWX", 5, 14, 4, nullptr, 0, &kRequests[75]},
    {"NEWY", 5, 15, 4, nullptr, 0, &kRequests[76]},
    {"NEWZ", 1, 14, 4, nullptr, 0, &kRequests[77]},
    {"INCX", 5, 16, 4, nullptr, 0, &kRequests[78]},
    {"INCY", 5, 17, 4, nullptr, 0, &kRequests[79]},
    {"INCZ", 6, 1, 4, nullptr, 0, &kRequests[80]},
    {"WANIM", 5, 18, 3, command_wanim, 0, nullptr},
    {"READACCOUNTS", 5, 20, 3, command_readaccounts, 0, nullptr},
    {"LETUSIN", 5, 21, 3, command_letusin, 0, nullptr},
    {"SERVERSLEEP", 5, 22, 3, command_serversleep, 0, nullptr},
    {"RELOADCACHEDSCRIPTS", 5, 23, 3, command_reloadcachedscripts, 0, nullptr},
    {"SETMURDER", 5, 26, 3, command_setmurder, 0, nullptr},
    {"GLOW", 5, 25, 2, nullptr, 0, &kRequests[81]},
    {"UNGLOW", 5, 26, 2, nullptr, 0, &kRequests[82]},
    {"SHOWSKILLS", 5, 28, 4, nullptr, 0, &kRequests[83]},
    {"TILESCRIPT", 5, 29, 3, command_tilescript, 0, nullptr},
    {"KILLNPCS", 5, 30, 3, command_killnpcs, 0, nullptr},
    {"SWAP", 5, 31, 3, command_swap, 0, nullptr},
    {"REVERTSWAP", 6, 0, 4, nullptr, 0, &kRequests[84]},
    {"CLONENPC", 6, 5, 20, nullptr, 0, &kRequests[85]},
    {"KILLCLONES", 6, 6, 3, command_killclones, 0, nullptr},
    {"DELID", 2, 3, 3, command_delid, 0, nullptr},
    {"DELTYPE", 2, 4, 3, command_deltype, 0, nullptr},
    {"SETSEASON", 2, 13, 3, command_setseason, 0, nullptr},
    {"ECLIPSE", 1, 10, 3, command_eclipse, 0, nullptr},
    {"SYSM", 5, 8, 3, command_sysm, 0, nullptr},
    {"SETHOME", 0, 14, 6, nullptr, 0, &kRequests[86]},
    {"SETWORK", 0, 14, 6, nullptr, 0, &kRequests[87]},
    {"SETFOOD", 0, 14, 6, nullptr, 0, &kRequests[88]},
    {"PASSWORD", 5, 19, 3, command_password, 0, nullptr},
    {"GIFT", 6, 2, 3, command_gift, 0, nullptr},
    {"SETI", 6, 3, 21, nullptr, 0, &kRequests[89]},
    {"ERASEACCOUNT", 6, 4, 3, command_eraseaccount, 0, nullptr},
    {"CREATEACCOUNT", 6, 4, 3, command_createaccount, 0, nullptr},
    {"QSFIMPORT", 6, 7, 3, command_qsfimport, 0, nullptr},
    {"QSFEXPORT", 6, 7, 3, command_qsfexport, 0, nullptr},
    {"QSFREMOVE", 6, 7, 3, command_qsfremove, 0, nullptr},
    {"QSFWHERE", 6, 7, 3, command_qsfwhere, 0, nullptr},
    {"MAKEPLAYERPOSFILE", 6, 8, 3, command_makeplayerposfile, 0, nullptr},
    {nullptr, 0, 0, 0, nullptr, 0, nullptr},
};

// Returns the position of the row, so SETGMMOVEEFF gives 0, BOUNTY 1 and POST 2. Those numbers
// shift when a row is inserted, so they should not be kept beyond the running program. The match
// is exact and respects case: "add" does not find ADD, and "RES" finds its own row, not RESURRECT,
// so a caller has to pass the full name in capitals.
int32_t FindCommandRow(const char* name) {
    // strcmp must not be given a null pointer, so a missing name is answered like an unknown one.
    if (name == nullptr) return -1;
    // Two conditions end the scan: the limit kMaxCommandScan and the closing row. The limit is
    // tested first, so no row at or past it is read, and the null name is tested before strcmp
    // would use it. A command placed at or beyond the limit would not be found, so the limit has
    // to stay at least as large as the number of named rows. If a name stood in the table twice,
    // the upper row would win and the lower one could not be reached.
    for (int32_t row = 0; row < kMaxCommandScan && commandTable[row].name != nullptr; ++row)
        if (strcmp(commandTable[row].name, name) == 0) return row;
    // The caller has to test for -1 before using the result as an index, since it would point in
    // front of the table.
    return -1;
}
