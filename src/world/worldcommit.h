#pragma once
// The two world files are replaced together or not at all: both are written
// to temporaries and synced, then a small commit marker naming the two
// temporaries is written and synced, then both are renamed into place and
// the marker is removed. A start that finds the marker finishes the renames;
// temporaries without a marker belong to a save that never finished and are
// removed, leaving the previous files.
#include <cstdint>
#include <string>

class cAtomicFile;

inline constexpr const char* kWorldCommitMarker = "orvworld.commit";

enum class eWorldCommit : uint8_t {
    Done,     // both new files are in place
    Kept,     // nothing was replaced: both previous files stay
    Pending,  // the first is new, the second still waits in its temporary
};

// Both files must be open (written); failures are logged at 'E'. When the
// second rename fails after the first, the second temporary and the marker
// stay, so the next recovery (the next save or start) completes the pair.
eWorldCommit CommitWorldFiles(cAtomicFile& first, cAtomicFile& second);

// Finishes or clears what an interrupted save left behind; temporaries of
// `alsoRewritten` (another file the save rewrites) are removed too.
void RecoverWorldFiles(const std::string& first, const std::string& second, const std::string& alsoRewritten = "");
