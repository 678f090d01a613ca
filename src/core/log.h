#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Leveled log: 'C' critical, 'E' error, 'W' warning, 'M' message, 'X' anti-macro.
// Each level appends to its own file in the logging directory.
void LogMessage(char level, int line, const char* file, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Call-site form: passes this source file's name and line.
#define LOG(level, ...) LogMessage((level), __LINE__, __FILE_NAME__, __VA_ARGS__)

// Logs a finished text that must never be read as a format.
#define LOG_TEXT(level, text) LogMessage((level), __LINE__, __FILE_NAME__, "%s", (text))

void WriteLogFile(const char* text, char level);
void LogTimestamp(char* out);  // needs room for 32 characters
bool ErrorsLogged();
bool WarningsLogged();

struct cLogCounts {
    int32_t critical;
    int32_t error;
    int32_t warning;
    int32_t message;
};
const cLogCounts& LogCounts();
// Tests start each case from a fresh run.
void ResetLogCounts();
// The file a line of this level goes to, with the current settings.
std::string LogFileName(char level);
// Tests observe every finished line (before it is written).
void SetLogSink(std::function<void(char level, const std::string& line)> sink);
