#pragma once
// The real server binary run as a child process in a world directory: a copy
// of the shipped scripts, client data, a settings file with a loopback port.
// Everything the child prints is collected; every wait is bounded. Shared by
// the tests and the measuring tool.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "serverport.h"

// Fills dir with the scripts of scriptDir (a file already there is kept) and
// a server.scp for the port and the client data directory, with the server
// log on; extraSettings (whole sections) go at its end.
bool PrepareWorldDir(const std::string& dir, uint16_t port, const std::string& scriptDir, const std::string& dataDir,
                     const std::string& extraSettings = "");

class cServerProcess {
public:
    ~cServerProcess();

    // Starts the binary in dir, listening on loopback only. Extra environment
    // entries are "NAME=value". A start that ends because another process
    // took its game port (exit 255, "Unable to bind socket") is started
    // again on a fresh port, written into the world's settings, while a wait
    // below sees it end; the output of every attempt is kept.
    bool Start(const std::string& binary, const std::string& dir, const std::vector<std::string>& env = {},
               const std::vector<std::string>& args = {});
    // For a test of the taken port itself: such an end is left as it is.
    void KeepTakenPort() { movePort_ = false; }
    // The game port of the latest start; 0 when the settings name none.
    uint16_t Port() const { return port_; }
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
    bool Launch();
    void ReadAvailable(int waitMs);
    void Reap(bool block);
    // Started again on a new port when the child ended for its taken port.
    bool MovedToNewPort();

    std::string binary_;
    std::string dir_;
    std::vector<std::string> env_;
    std::vector<std::string> args_;
    bool movePort_ = true;
    int moves_ = 0;
    size_t attemptAt_ = 0;  // where the latest attempt's output begins
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::string input_;
};

// Every file under dir (recursively) whose contents hold the text.
std::vector<std::string> FilesContaining(const std::string& dir, const std::string& text);
