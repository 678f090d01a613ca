#pragma once
// The player-position file for outside tools: every player character with
// its account, statistics, skills and position, rewritten completely on
// each update, with a dated backup every BACKUPRATIO-th update.
#include <cstdint>
#include <ctime>
#include <string>

// Updates written since the server started.
extern int32_t playerPositionUpdates;

// The file's whole text for update number `update` at the time `when`.
std::string PlayerPositionText(int32_t update, time_t when);
// The backup's name for the update at the time `when`.
std::string PlayerPositionBackupName(const std::string& fileName, int32_t update, time_t when);

void WritePlayerPositionFile();
