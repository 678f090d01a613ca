/*
 * Sends console text to a replaceable output stream, flushing after each write so that it appears
 * at once. Formatted text takes the same path.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

cConsole::cConsole(std::istream& in, std::ostream& out, std::ostream& err, std::ostream& log)
    : in_(&in), out_(&out), err_(&err), log_(&log), ready_(true) {
    (void)in_;
    (void)err_;
    (void)log_;
    (void)ready_;
}

void cConsole::Write(const std::string& text) {
    // A null stream discards the text.
    if (out_ == nullptr) return;
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    out_->flush();
}

void cConsole::Write(const char* text) {
    if (text != nullptr) Write(std::string(text));
}

// Hands back the previous stream so the caller can restore it.
std::ostream* cConsole::SetOutput(std::ostream* out) {
    std::ostream* old = out_;
    out_ = out;
    return old;
}

void ConsolePrintf(cConsole& con, const char* format, ...) {
    char buf[4096];
    va_list args;
    va_start(args, format);
    // Text beyond 4095 characters is cut.
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    con.Write(buf);
}
