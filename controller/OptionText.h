#pragma once
// How the option models read numbers and switches typed into their fields.
// A whole number reads as the settings file reads it (ParseLeadingInt).
#include <string>

#include "LeadingInteger.h"

// The leading decimal number of a text ("7.5 fps" is 7.5), with a full stop
// as the decimal separator whatever the user's locale, since the settings file
// must read the same everywhere; 0 when the text starts with no number.
double ParseLeadingNumber(const std::string& text);

// A port typed into a field: 1 to 65535 when the text starts with one, else 0.
int ParsePort(const std::string& text);

// Characters (not bytes) of a UTF-8 text.
std::size_t CountCharacters(const std::string& utf8);
// The first `count` characters of a UTF-8 text, never splitting one.
std::string FirstCharacters(const std::string& utf8, std::size_t count);

constexpr const char* kTrueText = "TRUE";
constexpr const char* kFalseText = "FALSE";
inline const char* BoolText(bool value) { return value ? kTrueText : kFalseText; }
