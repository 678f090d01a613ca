/*
 * Runs the server as a child process and gathers what it prints, through a non-blocking pipe, into
 * one growing string. Start stores the launch parameters and calls Launch, which forks; from then
 * on output is read and the exit noticed only inside the waits, by ReadAvailable and Reap. When a
 * wait sees an end caused by a taken port, MovedToNewPort rewrites the settings and calls Launch
 * again with the same parameters. Launch takes the port from the world's settings, so the
 * directory must be prepared before Start.
 */
#include "serverprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>


namespace fs = std::filesystem;

namespace {

// Starts given up on one after another: some other fault, not chance.
constexpr int kMostPortMoves = 5;
// Looked for literally in the child's output, so it must stay the same as the message the server
// prints.
constexpr const char* kBindFailure = "Unable to bind socket";
// Exit statuses are cut to eight bits, so a child that exits with -1 shows up as 255 too.
constexpr int kStartupFailure = 255;

// A steady clock, so setting the system time neither stretches nor shortens a wait.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The directory must exist already; nothing here creates it.
bool PrepareWorldDir(const std::string& dir, uint16_t port, const std::string& scriptDir, const std::string& dataDir,
                     const std::string& extraSettings) {
    std::error_code error;
    // When scriptDir cannot be opened the loop body is skipped, and the check after the loop
    // reports the failure.
    for (const auto& entry : fs::directory_iterator(scriptDir, error)) {
        if (entry.path().extension() != ".scp" && entry.path().extension() != ".gmp") continue;
        fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename(), fs::copy_options::skip_existing, error);
        if (error) return false;
    }
    if (error) return false;
    // Written after the copying and truncated on opening, so a server.scp among the scripts gives
    // way to this one.
    std::ofstream out(fs::path(dir) / "server.scp");
    out << "SECTION MULS\n{\nAUTODETECT 0\nMULPATH " << dataDir << "/\n}\n\n"
        << "SECTION GAMESERVERNETWORKING\n{\nGAMESERVERPORT " << port << "\n}\n\n"
        << "SECTION LOGGING\n{\nSERVER_LOG 1\n}\n\n"
        << extraSettings << "EOF\n";
    return static_cast<bool>(out);
}

// The blocking Reap after the kill keeps a zombie from staying behind. A child already reaped is
// not signalled, since its pid may belong to another process by then.
cServerProcess::~cServerProcess() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (out_ >= 0) close(out_);
}

bool cServerProcess::Start(const std::string& binary, const std::string& dir, const std::vector<std::string>& env,
                           const std::vector<std::string>& args) {
    binary_ = binary;
    dir_ = dir;
    env_ = env;
    args_ = args;
    moves_ = 0;
    output_.clear();
    return Launch();
}

// One attempt. It leaves output_ alone and notes its length in attemptAt_, so a later search can
// tell this attempt's output from that of earlier ones.
bool cServerProcess::Launch() {
    if (out_ >= 0) close(out_);
    out_ = -1;
    attemptAt_ = output_.size();
    port_ = WorldPort(dir_);
    int fds[2];
    // Close-on-exec, so a second server started by this process never keeps
    // the first one's pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The child's stdin: the input text in a pipe, or /dev/null; never the
    // terminal the tests run from.
    int in[2] = {-1, -1};
    // The text is written before the fork, when nobody reads the pipe yet, so it must fit the
    // pipe's buffer; input above 4096 bytes makes the launch fail.
    if (!input_.empty() && (input_.size() > 4096 || pipe2(in, O_CLOEXEC) != 0)) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (in[1] >= 0) {
        const bool written = write(in[1], input_.data(), input_.size()) == static_cast<ssize_t>(input_.size());
        // Closed before the fork, so that the child holds no write end itself and sees end of
        // input after the text.
        close(in[1]);
        if (!written) {
            close(in[0]);
            close(fds[0]);
            close(fds[1]);
            return false;
        }
    } else {
        in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        if (in[0] >= 0) close(in[0]);
        return false;
    }
    if (pid_ == 0) {
        if (in[0] >= 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]);
        }
        // The copies made by dup2 lose the close-on-exec flag, so the three standard streams
        // outlive execv while the pipe's own descriptors do not.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // A relative binary path is resolved from dir_, as this comes before execv. Status 127
        // differs from kStartupFailure, so a failed exec is not retried on another port.
        if (chdir(dir_.c_str()) != 0) _exit(127);
        setenv("ORVALDE_LISTEN_ADDRESS", "127.0.0.1", 1);
        unsetenv("ORVALDE_ADMIN_PASSWORD");
        unsetenv("ORVALDE_CLIENT_INSTALL");
        unsetenv("ORVALDE_PASS_TIMES");
        // Applied after the defaults above, so a caller's entry wins over them. putenv keeps the
        // pointer it is given, hence the copy.
        for (const std::string& e : env_) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary_.c_str()));
        for (const std::string& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary_.c_str(), argv.data());
        _exit(127);
    }
    if (in[0] >= 0) close(in[0]);
    close(fds[1]);
    out_ = fds[0];
    // ReadAvailable reads until the pipe is empty; a blocking pipe would hang it on the last read.
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL, 0) | O_NONBLOCK);
    exited_ = false;
    exitCode_ = -1;
    return true;
}

// Five moves are allowed per Start, so a world is launched at most six times.
bool cServerProcess::MovedToNewPort() {
    if (!movePort_ || !exited_ || exitCode_ != kStartupFailure || moves_ >= kMostPortMoves) return false;
    // The child is gone, but its last lines may still be in the pipe, and Launch closes that pipe.
    ReadAvailable(0);
    if (output_.find(kBindFailure, attemptAt_) == std::string::npos) return false;
    const uint16_t taken = port_;
    const uint16_t port = FreeLoopbackPort();
    if (port == 0 || !MoveWorldPort(dir_, port)) return false;
    ++moves_;
    output_ += "\n[port " + std::to_string(taken) + " was taken; starting again on port " + std::to_string(port) +
               "]\n";
    return Launch();
}

// Waits up to waitMs for the first bytes only. One call takes at most 64 chunks of 64 KiB, 4 MiB,
// so a child that prints without pause cannot hold the caller beyond its deadline.
void cServerProcess::ReadAvailable(int waitMs) {
    if (out_ < 0) return;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char chunk[65536];
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return;
        output_.append(chunk, static_cast<size_t>(n));
    }
}

void cServerProcess::Reap(bool block) {
    if (pid_ <= 0 || exited_) return;
    int status = 0;
    // With WNOHANG the result is 0 while the child runs, and the state stays as it was.
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return;
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Searches the whole output, so text printed before the call counts as well. A move to another
// port does not extend the deadline.
bool cServerProcess::WaitForText(const std::string& text, int timeoutMs) {
    const int64_t end = NowMs() + timeoutMs;
    while (output_.find(text) == std::string::npos) {
        Reap(false);
        if (exited_) {
            ReadAvailable(0);
            if (output_.find(text) != std::string::npos) return true;
            if (MovedToNewPort()) continue;
            return false;
        }
        if (NowMs() >= end) return false;
        ReadAvailable(50);
    }
    return true;
}

bool cServerProcess::WaitForExit(int timeoutMs) {
    const int64_t end = NowMs() + timeoutMs;
    while (!exited_) {
        // Reading goes on during the wait, because a child blocked on a full pipe would not get to
        // its exit.
        ReadAvailable(20);
        Reap(false);
        if (exited_ && MovedToNewPort()) continue;
        if (NowMs() >= end) break;
    }
    // Collects what is left after the exit, ending at the first pass that brings nothing.
    for (int i = 0; i < 100 && out_ >= 0; ++i) {
        const size_t before = output_.size();
        ReadAvailable(0);
        if (output_.size() == before) break;
    }
    return exited_;
}

// The pid check matters: kill with -1, the value before a start, would address every process it
// may signal.
bool cServerProcess::Signal(int signal) { return pid_ > 0 && !exited_ && kill(pid_, signal) == 0; }

bool cServerProcess::Stop(int signal, int timeoutMs) {
    Signal(signal);
    if (WaitForExit(timeoutMs)) return true;
    kill(pid_, SIGKILL);
    Reap(true);
    return false;
}

// Files are read whole and in binary, so the text may span lines. A directory that cannot be
// opened gives an empty list.
std::vector<std::string> FilesContaining(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) break;
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (body.find(text) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}
