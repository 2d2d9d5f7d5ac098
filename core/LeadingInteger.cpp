#include "LeadingInteger.h"

#include <algorithm>
#include <cctype>

long long ParseLeadingInteger(std::string_view text, long long lowest, long long highest) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude stops growing one past LLONG_MAX, which is still LLONG_MIN's
    // own magnitude: the widest range is read exactly and any longer number
    // only saturates.
    constexpr unsigned long long kCeiling = static_cast<unsigned long long>(LLONG_MAX) + 1;
    unsigned long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        magnitude = magnitude > (kCeiling - digit) / 10 ? kCeiling : magnitude * 10 + digit;
    }
    long long value;
    if (negative) {
        value = magnitude == kCeiling ? LLONG_MIN : -static_cast<long long>(magnitude);
    } else {
        value = magnitude == kCeiling ? LLONG_MAX : static_cast<long long>(magnitude);
    }
    return std::clamp(value, lowest, highest);
}
