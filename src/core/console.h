#pragma once
#include <iosfwd>
#include <string>

// The operator's console. Only the output stream is written; it is flushed
// after every text so the console stays current even when the server stalls.
class cConsole {
public:
    cConsole(std::istream& in, std::ostream& out, std::ostream& err, std::ostream& log);

    void Write(const std::string& text);
    void Write(const char* text);

    // Redirects the output (tests capture it); null silences the console.
    std::ostream* SetOutput(std::ostream* out);

private:
    std::istream* in_;
    std::ostream* out_;
    std::ostream* err_;
    std::ostream* log_;
    bool ready_;
};

extern cConsole console;

// printf-style console writer; the text is cut to 4095 characters. Feeds no log file.
void ConsolePrintf(cConsole& con, const char* format, ...) __attribute__((format(printf, 2, 3)));
