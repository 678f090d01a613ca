#pragma once
// Where the game client is installed, as its installer would have recorded it:
// the program file of the classic client and of the Third Dawn client. This
// machine keeps the two values in a small text file, "clientinstall.txt" in
// the working directory or the file that ORVALDE_CLIENT_INSTALL names, with
// lines "ExePath=<program file>" and "ThirdDawnExePath=<program file>".
#include <string>

enum class eClientInstall { Classic, ThirdDawn };

// The recorded program file; false when the file or the value is absent or
// the value is empty or longer than 299 characters.
bool ReadClientExePath(eClientInstall which, std::string& out);

// The file read, for messages and tests.
std::string ClientInstallFile();
