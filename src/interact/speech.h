#pragma once
// What players type: the keyword form of Unicode speech decoded, each line
// sorted into prompt answer, staff command, world-wide yell or ordinary
// speech, heard by players in range and by a scripted NPC close by; and the
// two text conversions between 8-bit text and big-endian UTF-16.
#include <cstddef>
#include <cstdint>

class cCharacter;

constexpr size_t kSpeechTextBufferSize = 1024;
// The longest line handled; longer ones are cut.
constexpr size_t kSpeechTextMaxChars = 511;

// Takes every second byte from `source` (the low bytes of UTF-16 characters
// when it points at the first low byte) up to the first zero, at most
// `maxChars` and never more than the shared buffer holds. The result lives in
// one shared buffer, valid until the next conversion.
const char* UnicodeToAscii(const uint8_t* source, size_t maxChars);
// The text as big-endian UTF-16 (high bytes 0) into the same shared buffer,
// at most 511 characters, followed by a zero character.
const uint8_t* AsciiToUnicode(const char* text);

// Rewrites a keyword-form Unicode speech packet in the slot's row into the
// plain form. A packet whose text would start past its end is dropped: its
// length is set to 0, which the dispatcher refuses.
void DecodeKeywordSpeech(int32_t slot);
// The slot's character spoke the 8-bit text; the row still holds the packet.
void HandleSpeech(int32_t slot, const char* text);
// True when the line answered a pending prompt or page and goes no further.
bool HandleTypedPrompt(const char* text, cCharacter* character, int32_t slot);

// Parts of the server that speech reaches and that come later. Each owner
// installs its function; until then actions log at 'M' and do nothing,
// queries answer no.
struct cSpeechEntries {
    void (*dispatchCommand)(int32_t slot, const char* text);  // staff commands
    bool (*tillerSpeech)(int32_t slot, cCharacter* speaker, const char* upperText);
    void (*houseSpeech)(int32_t slot, const char* upperText);

    void Reset();
};

extern cSpeechEntries speechEntries;

// Puts the decoder and the handler into the dispatcher's entries.
void InstallSpeechHandlers();
