#pragma once
#include <string>

// The text an operator's terminal shows as its window title: an escape
// sequence on a terminal; nothing when the output goes to a file or pipe.
// Control characters in the text become blanks.
void SetConsoleTitle(const std::string& title);
// The sequence for a title, as written to a terminal.
std::string ConsoleTitleSequence(const std::string& title);
