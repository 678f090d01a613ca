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
