#pragma once
// Character operations kept beside riding: the human-body test and the war
// mode switch.
class cCharacter;

// True when the character's true body (the one under any polymorph) is
// human: 400 or 401. False for null.
bool IsHumanBody(const cCharacter* character);
// Flips the war flag and shows the change to every client in range.
void ToggleWarMode(cCharacter* character);
