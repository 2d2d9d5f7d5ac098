/*
 * Converts between HTTP's textual forms and the program's values, without shared state beyond
 * constant tables. The splitters feed the parsers: a date is cut into tokens by FindTokens, its
 * numbers go through LeadingNumber and its names through case-blind table lookups. SystemTime is
 * the meeting point of the date code, reached from text, from time_t or from the clock, and it is
 * read as UTC throughout. Parsers report malformed input by their return value, while the decoders
 * copy or skip what they can't decode.
 */
#include "HttpText.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string_view>

#include "LeadingInteger.h"

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Text without a leading number gives 0, so a date field that is a word isn't rejected here.
uint16_t Number16(const std::string& text) { return static_cast<uint16_t>(LeadingNumber(text)); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks only must leave here, since the substring below needs a first character to
    // start from.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<TokenSpan> FindTokens(const std::string& text, const char* separators) {
    std::vector<TokenSpan> spans;
    std::size_t at = text.find_first_not_of(separators);
    while (at != std::string::npos) {
        // The last token has no separator after it, so npos is brought down to the text's size.
        // With separators ", :" the text "a, b" gives the spans 0-1 and 3-4; a run of separators
        // never yields an empty token.
        const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        spans.push_back(TokenSpan{at, end});
        at = text.find_first_not_of(separators, end);
    }
    return spans;
}

std::vector<std::string> Tokens(const std::string& text, const char* separators) {
    std::vector<std::string> tokens;
    for (const TokenSpan& span : FindTokens(text, separators)) {
        tokens.push_back(text.substr(span.begin, span.end - span.begin));
    }
    return tokens;
}

long LeadingNumber(const std::string& text) {
    return static_cast<long>(ParseLeadingInteger(text, LONG_MIN, LONG_MAX));
}

long ContentLengthValue(const std::string& value) {
    // Checking the first character keeps "0", a real length, apart from a value with no number,
    // which LeadingNumber would also read as 0. A leading blank fails too, so the value must come
    // trimmed, as SplitHeaderLine leaves it.
    if (value.empty() || value[0] < '0' || value[0] > '9') return -1;
    return static_cast<long>(ParseLeadingInteger(value, 0, LONG_MAX));
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string ToUpper(std::string text) {
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Accepts short and long names in any case, numbering from Sunday as 0 like tm_wday. The output is
// written only on a match.
bool ParseDayName(const std::string& text, uint16_t* dayOfWeek) {
    for (uint16_t day = 0; day < 7; ++day) {
        if (EqualsNoCase(text, kDayNames[day]) || EqualsNoCase(text, kLongDayNames[day])) {
            *dayOfWeek = day;
            return true;
        }
    }
    return false;
}

bool ParseMonthName(const std::string& text, uint16_t* month) {
    for (uint16_t m = 0; m < 12; ++m) {
        if (EqualsNoCase(text, kMonthNames[m])) {
            *month = static_cast<uint16_t>(m + 1);
            return true;
        }
    }
    return false;
}

bool ParseHttpDate(const std::string& text, SystemTime* time) {
    // Guarantees that text[3], which selects the form below, exists.
    if (text.size() <= 5) return false;
    time->milliseconds = 0;
    const char form = text[3];
    // The fourth character tells the forms apart: "Sun," has a comma, "Sun Nov" a blank and
    // "Sunday" a letter. Only the last form also splits at "-", which turns "06-Nov-94" into three
    // tokens. Splitting the time at ":" brings each form to at least seven tokens; a trailing
    // "GMT" is an eighth that nothing reads.
    std::vector<std::string> t = Tokens(text, form == ',' || form == ' ' ? ", :" : ", :-");
    if (t.size() < 7) return false;
    std::string monthName;
    if (form == ' ') {  // asctime: day name, month, day, time, year
        monthName = t[1];
        time->day = Number16(t[2]);
        time->hour = Number16(t[3]);
        time->minute = Number16(t[4]);
        time->second = Number16(t[5]);
        time->year = Number16(t[6]);
    } else {  // RFC 1123 and RFC 850: day name, day, month, year, time
        time->day = Number16(t[1]);
        monthName = t[2];
        time->year = Number16(t[3]);
        time->hour = Number16(t[4]);
        time->minute = Number16(t[5]);
        time->second = Number16(t[6]);
        if (form != ',') {
            // Two-digit years pivot at 50: 49 becomes 2049 and 94 becomes 1994. A year of 100 or
            // more is kept as written.
            if (time->year < 50) {
                time->year = static_cast<uint16_t>(time->year + 2000);
            } else if (time->year < 100) {
                time->year = static_cast<uint16_t>(time->year + 1900);
            }
        }
    }
    // The names are checked last, so on false the numeric fields of time may already be
    // overwritten; callers must not use them then. Number ranges aren't checked, nor whether the
    // weekday fits the date.
    return ParseDayName(t[0], &time->dayOfWeek) && ParseMonthName(monthName, &time->month);
}

std::string FormatHttpDate(const SystemTime& time) {
    char text[64];
    // Indexes are forced into the tables whatever the fields hold: weekday 7 prints as "Sun", and
    // month 0 or 13 as "Jan". The names come from the tables rather than from the locale, as HTTP
    // dates are always English.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDayNames[time.dayOfWeek % 7], time.day,
                  kMonthNames[(time.month >= 1 && time.month <= 12) ? time.month - 1 : 0], time.year,
                  time.hour, time.minute, time.second);
    return text;
}

SystemTime ToSystemTime(std::time_t utc) {
    std::tm parts{};
    // The _r variant fills the caller's own struct, so concurrent calls don't share gmtime's
    // static buffer.
    gmtime_r(&utc, &parts);
    SystemTime time;
    time.year = static_cast<uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<uint16_t>(parts.tm_mon + 1);
    time.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    time.day = static_cast<uint16_t>(parts.tm_mday);
    time.hour = static_cast<uint16_t>(parts.tm_hour);
    time.minute = static_cast<uint16_t>(parts.tm_min);
    time.second = static_cast<uint16_t>(parts.tm_sec);
    return time;
}

// Inverse of ToSystemTime to the second; milliseconds and dayOfWeek play no part. timegm reads the
// fields as UTC, where mktime would apply the local time zone.
std::time_t FromSystemTime(const SystemTime& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    return timegm(&parts);
}

SystemTime CurrentSystemTime() {
    auto now = std::chrono::system_clock::now();
    SystemTime time = ToSystemTime(std::chrono::system_clock::to_time_t(now));
    // Taken from the same clock reading as the seconds above; a second reading could fall into the
    // next second and pair the wrong parts.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    time.milliseconds = static_cast<uint16_t>(ms.count());
    return time;
}

std::string UrlDecode(const std::string& text, std::vector<std::size_t>* rawAt) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Recorded once per output byte, before i skips an escape's digits. "a%20b" decodes to "a
        // b" with positions 0, 1, 4 and the final 5, so decoded byte k spans rawAt[k] to rawAt[k +
        // 1]. Entries are appended, so the vector should come in empty.
        if (rawAt != nullptr) rawAt->push_back(i);
        // Both digits must lie inside the text, so a trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    if (rawAt != nullptr) rawAt->push_back(text.size());
    return out;
}

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps isalnum defined and the shift below within 0 to 15 for
    // bytes above 0x7F.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("!$'()*+,-._").find(static_cast<char>(c)) !=
                                   std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool Base64Decode(const char* text, std::size_t length, std::vector<unsigned char>* out) {
    if (text == nullptr || out == nullptr) return false;
    out->clear();
    uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        int value = Base64Value(text[i]);
        // Padding and line breaks are skipped here as well, so they need no handling of their own.
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        // At most 6 bits wait between rounds, so each character completes at most one byte. For
        // "TQ==", 19 and 16 make 1232 in 12 bits; shifted right by 4 that is 77, "M", and the 4
        // leftover bits are dropped. Older bits fall off the top of the unsigned word harmlessly.
        if (count >= 8) {
            count -= 8;
            out->push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

bool SplitHeaderLine(const std::string& line, std::string* name, std::string* value) {
    std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string::npos) return false;
    *name = Trim(line.substr(0, colon));
    *value = Trim(line.substr(colon + 1));
    return true;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an inserted entity is never escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
