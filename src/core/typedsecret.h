#pragma once
// A staff command that takes a password marks its line while it runs; each
// layer the line came through (the receive record and row, the speech and
// command copies) wipes its own copy on the way back once it sees the mark.
// Main thread only.
void MarkTypedSecret();
bool TypedSecretMarked();
// Answers the mark and clears it: the outermost layer, once the line is done.
bool TakeTypedSecret();
// Overwrites `size` bytes at `p` so the compiler cannot drop it.
void WipeBytes(void* p, unsigned long size);
