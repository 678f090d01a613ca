/*
 * Keeps one flag that can be set, looked at, or taken and cleared in one call, and wipes memory
 * through libsodium, skipping null or empty ranges.
 */
#include "core/typedsecret.h"

#include <sodium.h>

namespace {
bool marked = false;
}  // namespace

void MarkTypedSecret() { marked = true; }
bool TypedSecretMarked() { return marked; }

bool TakeTypedSecret() {
    const bool was = marked;
    marked = false;
    return was;
}

void WipeBytes(void* p, unsigned long size) {
    if (p != nullptr && size > 0) sodium_memzero(p, size);
}
