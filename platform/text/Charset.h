#pragma once
// Conversion of the program's UTF-8 text into the 8-bit code page its files declare.
#include <string>
#include <string_view>

// Every character windows-1252 lacks, and every byte that is not part of valid
// UTF-8, becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);
