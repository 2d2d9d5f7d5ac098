/*
 * Reads numbers out of typed text and counts or cuts UTF-8 text by characters; the functions keep
 * no state, and text without a readable number gives 0 rather than an error.
 */
#include "OptionText.h"

#include <cctype>
#include <charconv>

double ParseLeadingNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    // from_chars takes a minus sign only; a plus is read here, not both.
    if (first < last && *first == '+' && ++first < last && *first == '-') return 0;
    double value = 0;
    // Text after the number is ignored, but a number beyond the range of a double, such as 1e999,
    // sets ec and reads as 0.
    const std::from_chars_result read = std::from_chars(first, last, value);
    return read.ec == std::errc() ? value : 0;
}

int ParsePort(const std::string& text) {
    const int port = ParseLeadingInt(text);
    return port >= 1 && port <= 65535 ? port : 0;
}

std::size_t CountCharacters(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++count;  // continuation bytes belong to the previous character
    }
    return count;
}

std::string FirstCharacters(const std::string& utf8, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        // With a count of 1, the bytes C3 A9 61 are cut at index 2, where the second character
        // starts.
        if (starts && characters++ == count) return utf8.substr(0, i);
    }
    return utf8;
}
