/*
 * Forks a child to take the measurement and brings its one double back through a pipe.
 */
#include "child_measure.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

double MeasureInChild(double (*measure)(), const char* tag) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        char dir[64];
        snprintf(dir, sizeof dir, "/tmp/orv-%s-XXXXXX", tag);
        const bool moved = mkdtemp(dir) != nullptr && chdir(dir) == 0;
        const double seconds = moved ? measure() : -1;
        if (moved) std::filesystem::remove_all(dir);
        const ssize_t written = write(fds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);
    }
    // The parent drops its write end before reading; otherwise a child that died without writing
    // would leave the read waiting forever instead of meeting end of file.
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}
