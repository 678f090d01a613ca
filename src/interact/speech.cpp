#include "interact/speech.h"

#include <cstring>

namespace {

char sharedText[kSpeechTextBufferSize];

}  // namespace

const char* UnicodeToAscii(const uint8_t* source, size_t maxChars) {
    memset(sharedText, 0, sizeof sharedText);
    if (source == nullptr) return sharedText;
    const size_t limit = maxChars < kSpeechTextBufferSize - 2 ? maxChars : kSpeechTextBufferSize - 2;
    for (size_t i = 0; i < limit; ++i) {
        const uint8_t c = source[2 * i];
        if (c == 0) break;
        sharedText[i] = static_cast<char>(c);
    }
    return sharedText;
}
