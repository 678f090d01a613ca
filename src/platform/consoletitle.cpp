/*
 * Builds the title escape sequence and writes it to stdout only when that is a terminal, flushing
 * at once because it carries no newline.
 */
#include "platform/consoletitle.h"

#include <cstdio>
#include <unistd.h>

std::string ConsoleTitleSequence(const std::string& title) {
    std::string out = "\033]0;";
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    for (char c : title) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    out += '\007';
    return out;
}

void SetConsoleTitle(const std::string& title) {
    if (!isatty(STDOUT_FILENO)) return;
    const std::string sequence = ConsoleTitleSequence(title);
    fwrite(sequence.data(), 1, sequence.size(), stdout);
    fflush(stdout);
}
