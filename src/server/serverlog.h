#pragma once
// Dated appender for the plain report files in the log directory
// ("server.log", "PvP.log").
void LogToFile(const char* text, const char* fileName);
