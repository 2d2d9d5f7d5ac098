#pragma once
// Text helpers of the HTTP layer: dates, percent-coding, Base64, tokens, header lines.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "ClientRequest.h"

// RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), asctime ("Sun Nov  6 08:49:37
// 1994") and RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") forms. Both the day
// name and the month must be known.
bool ParseHttpDate(const std::string& text, SystemTime* time);
bool ParseDayName(const std::string& text, uint16_t* dayOfWeek);
bool ParseMonthName(const std::string& text, uint16_t* month);
// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(const SystemTime& time);

SystemTime ToSystemTime(std::time_t utc);
std::time_t FromSystemTime(const SystemTime& time);
SystemTime CurrentSystemTime();

// "%" and two hexadecimal digits become that byte; anything else stays. With
// rawAt, also where in text each decoded byte came from, then text's size.
std::string UrlDecode(const std::string& text, std::vector<std::size_t>* rawAt = nullptr);
// Letters, digits and !$'()*+,-._ stay; every other byte becomes %XX.
std::string UrlEncode(const std::string& text);
// The standard alphabet; every other character is skipped.
bool Base64Decode(const char* text, std::size_t length, std::vector<unsigned char>* out);
// Where the runs of text between runs of separator characters stand.
struct TokenSpan {
    std::size_t begin;
    std::size_t end;
};
std::vector<TokenSpan> FindTokens(const std::string& text, const char* separators);
// The same runs as text.
std::vector<std::string> Tokens(const std::string& text, const char* separators);

// "Name: value" split at the first colon, both sides trimmed; false for an
// empty line or one without a colon (name and value untouched).
bool SplitHeaderLine(const std::string& line, std::string* name, std::string* value);

// Text placed into an HTML page: &, <, > and " escaped.
std::string HtmlEscape(const std::string& text);
// The leading decimal number (optional sign); 0 when there is none. Held
// within long.
long LeadingNumber(const std::string& text);
// The body length a Content-Length value declares: its leading decimal
// digits, held within long (a longer number reads as the largest, never
// wrapped); -1 when the value does not begin with a digit (a sign, a word,
// nothing), as no body can be framed by it.
long ContentLengthValue(const std::string& value);
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string ToUpper(std::string text);
