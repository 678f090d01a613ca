/*
 * Writes a text snapshot of the player characters, online ones first, to the configured file and
 * at intervals to a second, dated one. WritePlayerPositionFile numbers the update, opens its
 * targets, has PlayerPositionText build the text once and commits that same text to each. The
 * header in the text describes the record layout, so AppendRecord and that header must change
 * together. Failures end in a warning in the log and are not reported to the caller.
 */
#include "server/positionfile.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/SrvParms.h"
#include "core/log.h"
#include "platform/atomicfile.h"
#include "server/notoriety.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

int32_t playerPositionUpdates = 0;

namespace {
constexpr int32_t kSkills = 49;
constexpr int32_t kAosSkills = 52;

bool IsPlayerChar(const cCharacter* ch) { return !ch->npc && ch->account != -1; }

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the full text would have had, so the appended length is limited to
// the 511 characters that fit. The file header passes through here and has to stay below that.
void Append(std::string& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) out.append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

// GM rights win when the 0x80 bit is set as well.
int32_t PlayerType(const cCharacter* ch) {
    if (ch->HasGMRights()) return 1;
    return (ch->priv & 0x80) != 0 ? 2 : 0;
}

int32_t NotorietyFlag(const cCharacter* ch) {
    if (ch->notoriety == kNotoCriminal) return 1;
    if (ch->notoriety == kNotoMurderer) return 2;
    return 0;
}

// The number and the text after it (the records hold 10,000 players and
// more: to_chars rather than a format per field).
void Put(std::string& out, int32_t value, const char* after) {
    // Sixteen characters hold any int32_t, at most 11 with the sign, so to_chars cannot fail. It
    // writes no terminator; done.ptr marks the end.
    char digits[16];
    const auto done = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, done.ptr);
    out += after;
}

void AppendRecord(std::string& out, const cCharacter* ch) {
    out += ch->name;
    out += '\n';
    Put(out, ch->IsOnline(), " ");
    Put(out, ch->account, " ");
    Put(out, ch->serial, " ");
    Put(out, PlayerType(ch), " ");
    Put(out, ch->GetBody() == 401 ? 0 : 1, " ");
    Put(out, ch->guildNumber, "\n");
    // The order is that of the second number line in the header layout, from Str to Bankgold.
    // Readers find values by position, so a new one must not go in between.
    const int32_t stats[] = {ch->GetStrength(),
                             ch->GetDexterity(),
                             ch->GetIntelligence(),
                             ch->hp,
                             ch->stamina,
                             ch->mana,
                             ch->karma,
                             ch->fame,
                             ch->kills,
                             ch->deaths,
                             ch->dead,
                             ch->war,
                             ch->hidden != 0 ? 1 : 0,
                             (ch->priv & 0x04) != 0 ? 1 : 0,
                             ch->onHorse,
                             ch->hunger,
                             NotorietyFlag(ch),
                             ch->CountItems(kGoldId, -1, -1),
                             ch->CountBankGold()};
    constexpr size_t kStats = sizeof stats / sizeof stats[0];
    for (size_t i = 0; i < kStats; ++i) Put(out, stats[i], i + 1 < kStats ? " " : "\n");
    // The skill count follows the server mode; a higher index is not written in the 49-skill mode.
    const int32_t skills = srvParms.AOSMODE ? kAosSkills : kSkills;
    for (int32_t s = 0; s < skills; ++s) {
        const uint32_t i = static_cast<uint32_t>(s);
        // Unraised skills are left out, so each entry carries its index: base 500 and current 520
        // at index 25 give "25 500 520" and two blanks. The line with a lone 0 ends the list.
        if (ch->baseSkill[i] == 0) continue;
        Put(out, s, " ");
        Put(out, ch->baseSkill[i], " ");
        Put(out, ch->skill[i], "  ");
    }
    out += "\n0\n";
    Put(out, ch->pos.x, " ");
    Put(out, ch->pos.y, " ");
    Put(out, ch->pos.z, " ");
    Put(out, ch->pos.plane, " ");
    Put(out, ch->dir, "\n\n");
}
}  // namespace

std::string PlayerPositionText(int32_t update, time_t when) {
    std::vector<const cCharacter*> online;
    std::vector<const cCharacter*> offline;
    cAllCharsIterator all;
    for (const cCharacter* ch = all.GetChar(); ch != nullptr; all.Next(), ch = all.GetChar()) {
        if (!IsPlayerChar(ch)) continue;
        (ch->IsOnline() != 0 ? online : offline).push_back(ch);
    }
    char date[64] = "\n";
    // ctime_r ends its text with a newline, which is why "Total Players" follows the date directly
    // in the format.
    ctime_r(&when, date);
    std::string out;
    // An estimate of 200 bytes a record, made to avoid repeated regrowth; longer records still
    // fit.
    out.reserve((online.size() + offline.size()) * 200 + 512);
    Append(out,
           "\nKS Player position file version 4.0\n\nLayout:\nName\nOnline Account# Serial# Playertype Sex "
           "Guildnumber\nStr Dex Int HP Stamina Mana Karma Fame Kills Deaths Ghost War Hidden Invul OnHorse Hunger "
           "Flag Gold Bankgold\nSkillvector\n0\nX Y Z Map# Direction\n\nUpdate#: %i\nDate: %sTotal Players: "
           "%i\nOnline: %i\n\nDATA START\n\n",
           update, date, static_cast<int32_t>(online.size() + offline.size()), static_cast<int32_t>(online.size()));
    for (const cCharacter* ch : online) AppendRecord(out, ch);
    for (const cCharacter* ch : offline) AppendRecord(out, ch);
    out += "\nDATA END\n\n";
    return out;
}

std::string PlayerPositionBackupName(const std::string& fileName, int32_t update, time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char suffix[64];
    // Day, month, year, hour, minute and second, two digits each, then the update number. tm_mon
    // counts from 0 and tm_year from 1900, so 0 becomes 01 and 125 becomes 25. The suffix goes
    // after the file extension.
    snprintf(suffix, sizeof suffix, "_%02d%02d%02d%02d%02d%02d_%i", local.tm_mday, local.tm_mon + 1,
             local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, update);
    return fileName + suffix;
}

void WritePlayerPositionFile() {
    // Counted before the file is opened, so a failed attempt uses up a number too and the first
    // update is 1.
    ++playerPositionUpdates;
    const time_t when = time(nullptr);
    const std::string path = srvParms.FILENAME;
    cAtomicFile file;
    const bool opened = file.Open(path);
    cAtomicFile backup;
    bool withBackup = false;
    std::string backupPath;
    // A ratio of 5 backs up updates 5, 10 and 15. The test for a positive ratio comes first
    // because a zero would divide by zero.
    if (srvParms.BACKUPRATIO > 0 && playerPositionUpdates % srvParms.BACKUPRATIO == 0) {
        backupPath = PlayerPositionBackupName(path, playerPositionUpdates, when);
        withBackup = backup.Open(backupPath);
        if (!withBackup) LOG('W', "PlayerPosition backup file %s couldn't be created\n", backupPath.c_str());
    }
    // Without the main file no text is built, and a backup opened above stays uncommitted.
    if (!opened) {
        LOG('W', "PlayerPosition file %s couldn't be created\n", path.c_str());
        return;
    }
    const std::string text = PlayerPositionText(playerPositionUpdates, when);
    if (!file.Write(text.data(), text.size()) || !file.Commit())
        LOG('W', "PlayerPosition file %s couldn't be created\n", path.c_str());
    // Depends only on the backup having been opened, so it is still tried when writing the main
    // file failed.
    if (withBackup && (!backup.Write(text.data(), text.size()) || !backup.Commit()))
        LOG('W', "PlayerPosition backup file %s couldn't be created\n", backupPath.c_str());
}
