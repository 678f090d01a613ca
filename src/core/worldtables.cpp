#include "core/worldtables.h"

int32_t tokencount = 0;

bool AddCommandToken(char* token) {
    if (tokencount < 0) tokencount = 0;
    if (static_cast<uint32_t>(tokencount) >= kMaxCommandTokens) {
        // The table reports the extra token under its own name; the token is dropped.
        (void)comm[static_cast<uint32_t>(tokencount)];
        return false;
    }
    comm[static_cast<uint32_t>(tokencount)] = token;
    ++tokencount;
    return true;
}

void ClearCommandTokens() {
    for (uint32_t i = 0; i < kMaxCommandTokens; ++i) comm[i] = nullptr;
    tokencount = 0;
}
