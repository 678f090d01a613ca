// Writes the demo shard's client data: map, statics, difference files, tile
// data, art index and multis, and optionally the matching scripts.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "demoset.h"

namespace {

// Checks the command line, makes the target directories and leaves the writing to
// demo::WriteDemoSet, then prints how long it took. The first directory is required, the second
// optional; an empty second name stands for no scripts all the way through. The exit status is 0
// on success, 1 when a directory or the data could not be written and 2 for wrong usage.
void Usage() {
    fprintf(stderr,
            "usage: orvalde-mkdata [-q] <client data directory> [<script directory>]\n"
            "  Writes map0.mul, staidx0.mul, statics0.mul, the difference files, tiledata.mul,\n"
            "  artidx.mul, multi.idx and multi.mul into the client data directory (made when\n"
            "  missing) and, when a script directory is given, maps.scp and house.scp there.\n"
            "  -q  no progress lines\n");
}

bool MakeDirectory(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The return value of create_directories is no help here, as it is false for a directory that
    // already exists; the error code and a look at the path decide.
    if (error || !std::filesystem::is_directory(dir)) {
        fprintf(stderr, "cannot create directory %s: %s\n", dir.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = true;
    std::string dirs[2];
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-q") == 0) {
            // -q may stand before, between or after the directories; another word with a dash or a
            // third directory is refused.
            verbose = false;
        } else if (argv[i][0] == '-' || given == 2) {
            Usage();
            return 2;
        } else {
            dirs[given++] = argv[i];
        }
    }
    if (given == 0) {
        Usage();
        return 2;
    }
    if (!MakeDirectory(dirs[0]) || (!dirs[1].empty() && !MakeDirectory(dirs[1]))) return 1;

    const auto started = std::chrono::steady_clock::now();
    if (!demo::WriteDemoSet(dirs[0], dirs[1], verbose)) {
        fprintf(stderr, "orvalde-mkdata: writing the demo client data failed\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("demo client data written to %s in %.2f s\n", dirs[0].c_str(), seconds);
    return 0;
}
