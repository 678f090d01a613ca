#pragma once
// Key lines of a character block in the character file: the writer emits
// the identifying keys always and every other key only where the character
// differs from a freshly initialised record, in the fixed order; the reader
// takes the keys in any order and applies each one's read-side effect.
#include <string>

class cCharacter;

void AppendCharKeys(const cCharacter& ch, const cCharacter& defaults, std::string& out);

// One key line of a character block (the shared NPC tags are tried by the
// caller first). False for a key it does not know; the line is ignored.
bool ReadCharKey(cCharacter* ch, const char* token, const char* value);
