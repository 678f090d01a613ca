#pragma once
// Colours drawn from the named lists of colors.scp, and the hexadecimal
// reading that item, NPC and colour scripts share.
#include <cstdint>

// Every character shifts the value by one hex digit and adds its digit value
// (0-9, A-F, a-f; anything else adds 0); a leading "-" negates the result.
int32_t ReadScriptHex(const char* text);

// One line of section "RANDOMCOLOR <list>", picked uniformly; 0 when the list
// is missing (logged) or empty.
int32_t RandomColor(const char* list);
