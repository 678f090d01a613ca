#pragma once
// The real server binary run as a child process in a world directory: a copy
// of the shipped scripts, client data, a settings file with a loopback port.
// Everything the child prints is collected; every wait is bounded. Shared by
// the tests and the measuring tool.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
uint16_t FreeLoopbackPort();

// Fills dir with the scripts of scriptDir (a file already there is kept) and
// a server.scp for the port and the client data directory, with the server
// log on; extraSettings (whole sections) go at its end.
bool PrepareWorldDir(const std::string& dir, uint16_t port, const std::string& scriptDir, const std::string& dataDir,
                     const std::string& extraSettings = "");

class cServerProcess {
public:
    ~cServerProcess();

    // Starts the binary in dir, listening on loopback only. Extra environment
    // entries are "NAME=value".
    bool Start(const std::string& binary, const std::string& dir, const std::vector<std::string>& env = {},
               const std::vector<std::string>& args = {});
    // What the child reads on stdin (a pipe, never a terminal; closed after
    // the text). Without it stdin is /dev/null. Set before Start.
    void SetInput(const std::string& text) { input_ = text; }
    // Reads output until it holds the text, the child exits or the time is up.
    bool WaitForText(const std::string& text, int timeoutMs);
    // Waits for the exit; false when the child is still running at the end.
    bool WaitForExit(int timeoutMs);
    bool Signal(int signal);
    // Stops with the signal and waits for the exit (killed after the time-out).
    bool Stop(int signal, int timeoutMs);

    bool Exited() const { return exited_; }
    // The exit code, or -1 when the child was killed by a signal.
    int ExitCode() const { return exitCode_; }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }

private:
    void ReadAvailable(int waitMs);
    void Reap(bool block);

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::string input_;
};

// Every file under dir (recursively) whose contents hold the text.
std::vector<std::string> FilesContaining(const std::string& dir, const std::string& text);
