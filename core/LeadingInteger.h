#pragma once
// The leading decimal integer of a text: how the settings document, the option
// fields, the image URLs and the request headers read a whole number. The
// readers differ only in the range they keep the result in.
#include <climits>
#include <string_view>

// White space first (as isspace sees it), then an optional sign, then the
// digits up to the first other character: "  -12px" is -12. A text without a
// digit right after its sign reads as 0. A number outside [lowest, highest]
// gives the nearer bound, however many digits it has; it never wraps.
long long ParseLeadingInteger(std::string_view text, long long lowest, long long highest);

// The same held within int, as settings and typed fields are.
inline int ParseLeadingInt(std::string_view text) {
    return static_cast<int>(ParseLeadingInteger(text, INT_MIN, INT_MAX));
}
