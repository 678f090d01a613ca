#pragma once
// Text conversions of the speech code. Only the UTF-16 to 8-bit conversion
// lives here so far; the speech handler completes this file.
#include <cstddef>
#include <cstdint>

constexpr size_t kSpeechTextBufferSize = 1024;

// Takes every second byte from `source` (the low bytes of UTF-16 characters
// when it points at the first low byte) up to the first zero, at most
// `maxChars` and never more than the shared buffer holds. The result lives in
// one shared buffer, valid until the next conversion.
const char* UnicodeToAscii(const uint8_t* source, size_t maxChars);
