#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Decimal digits with an optional leading minus; every other character counts
// as a 0 digit, except blanks around the number, which are skipped.
int DecimalToInt(const char* text);
std::vector<std::string> SplitString(const std::string& text, const char* separator, uint16_t maxParts);
void TrimString(std::string& text);  // blank, tab, vertical tab, form feed
std::string LowerString(const std::string& text);

// Text typed by a player or read from a script, as a number: blanks skipped,
// an optional sign, then the decimal digits up to the first other
// character (0 when there are none). Numbers beyond the 32-bit range give
// INT32_MIN or INT32_MAX by their sign.
int32_t ParseDecimalText(const char* text);
// Every character shifts one hexadecimal digit in: '0'-'9', 'A'-'F' and
// 'a'-'f' add their value, any other character adds nothing; a leading '-'
// negates. So "1F", "0x1F" and "1f" all give 31.
int32_t ParseHexText(const char* text);
