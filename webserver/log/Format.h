#pragma once
// printf-style formatting into a std::string, for report and log texts.
#include <string>

std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
