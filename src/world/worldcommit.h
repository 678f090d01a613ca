#pragma once
// The two world files are replaced together or not at all: both are written
// to temporaries and synced, then a small commit marker naming the two
// temporaries is written and synced, then both are renamed into place and
// the marker is removed. A start that finds the marker finishes the renames;
// temporaries without a marker belong to a save that never finished and are
// removed, leaving the previous files.
#include <string>

class cAtomicFile;

inline constexpr const char* kWorldCommitMarker = "orvworld.commit";

// Both files must be open (written); false when either could not be synced
// or published (logged at 'E'). On a failure before the first rename both
// previous files stay; a failure between the two renames leaves the marker,
// so the next recovery completes the new pair.
bool CommitWorldFiles(cAtomicFile& first, cAtomicFile& second);

// Finishes or clears what an interrupted save left behind; temporaries of
// `alsoRewritten` (another file the save rewrites) are removed too.
void RecoverWorldFiles(const std::string& first, const std::string& second, const std::string& alsoRewritten = "");
