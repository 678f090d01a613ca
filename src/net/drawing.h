#pragma once
// How characters appear in a client: a character with its worn items
// (0x78), the player's own character (0x20), the redraw of everything around
// a character that moved further than a step, a character leaving the world
// as staff see it, and the hallucination view in random colours. Staff view
// depth decides which hidden, logged-out and decoy characters are shown.
#include <cstdint>

#include "core/coord.h"

class cCharacter;

constexpr uint8_t kDrawFlagPoisoned = 0x04;
constexpr uint8_t kDrawFlagHidden = 0x80;
// Notoriety colour index of a character without standing.
constexpr uint8_t kNeutralNotoriety = 3;
constexpr uint16_t kMountGraphic = 0x3ECF;
constexpr uint16_t kMountGraphic3D = 0x3EBD;
constexpr uint8_t kMountLayer = 25;

// The colour index 0x78 shows the viewer for the drawn character.
uint8_t NotorietyColour(const cCharacter* viewer, const cCharacter* drawn);

// 0x78 of the character to the slot, subject to the view rules; the display
// height when useDispZ is set.
void DrawChar(int32_t slot, const cCharacter* character, bool useDispZ);
// The character in its own client (0x20 and a new walk sequence), then to
// every client in range of it, its own included.
void DrawGamePlayer(cCharacter* character);
// 0x78 marked hidden and neutral: a character leaving the world, as staff
// with view depth see it.
void DrawCharWithHiddenFlag(int32_t slot, const cCharacter* character);
// Everything around a character after a move: clients that saw it at
// `previous` forget it, clients near it now draw it, its own client gets its
// surroundings, its light and its region.
void TeleportRedraw(cCharacter* character, const cCoord& previous, bool showAll);
// The character in random colours to a hallucinating viewer.
void SendHallucinationChar(int32_t slot, const cCharacter* character, uint8_t colourHigh, uint8_t colourLow);

// A character that has just come into the world is drawn to every client
// that can see it once the pass's work is done, so that whatever its maker
// set after making it (body, name, place, plane) is what they draw. A client
// that was drawn it in the meantime (it walked into view, its maker drew it)
// is not drawn it again.
void QueueNewCharDraw(const cCharacter* character);
// The new character drawn now to every client in range that was not drawn
// it yet; it is no longer queued. For makers whose next packets (an effect,
// a line spoken) need the client to know it.
void DrawNewChar(const cCharacter* character);
// Every queued character drawn; the main loop calls it at the end of each
// pass, before the sockets are flushed.
void DrawNewChars();

// The world's drawing calls and the dispatcher's redraws go through these.
// Start-up calls it.
void InstallDrawingHooks();
