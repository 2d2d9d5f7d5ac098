// Dates, percent-coding, Base64 and header lines.
#include <gtest/gtest.h>

#include <cstring>

#include "HttpText.h"

namespace {

TEST(HttpDate, TheThreeFormsOfOneInstantParseAlike) {
    const char* forms[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",   // RFC 1123
        "Sunday, 06-Nov-94 08:49:37 GMT",  // RFC 850, two-digit year
        "Sun Nov  6 08:49:37 1994",        // asctime
        "sun, 06 NOV 1994 08:49:37 GMT",   // names in any case
    };
    // A new SystemTime in each round keeps a field from passing on the value of an earlier form.
    // Day 0 of the week is Sunday.
    for (const char* text : forms) {
        SystemTime t;
        ASSERT_TRUE(ParseHttpDate(text, &t)) << text;
        EXPECT_EQ(t.year, 1994) << text;
        EXPECT_EQ(t.month, 11) << text;
        EXPECT_EQ(t.day, 6) << text;
        EXPECT_EQ(t.dayOfWeek, 0) << text;
        EXPECT_EQ(t.hour, 8) << text;
        EXPECT_EQ(t.minute, 49) << text;
        EXPECT_EQ(t.second, 37) << text;
        EXPECT_EQ(t.milliseconds, 0) << text;
    }
}

// The boundary lies between 49 and 50: 49 becomes 2049 and 50 becomes 1950. The day name is not
// checked against the date, since 3 January 1950 was a Tuesday and the text still parses.
TEST(HttpDate, TwoDigitYearsOfTheLongFormPickTheirCentury) {
    SystemTime t;
    ASSERT_TRUE(ParseHttpDate("Monday, 03-Jan-49 00:00:00 GMT", &t));
    EXPECT_EQ(t.year, 2049);
    ASSERT_TRUE(ParseHttpDate("Monday, 03-Jan-50 00:00:00 GMT", &t));
    EXPECT_EQ(t.year, 1950);
}

TEST(HttpDate, RefusedTexts) {
    const char* refused[] = {
        "Sun,",                            // five characters or fewer
        "Xyz, 06 Nov 1994 08:49:37 GMT",   // unknown day name
        "Sun, 06 Foo 1994 08:49:37 GMT",   // unknown month
        "Sun, 06 Nov 1994",                // missing tokens
        "Sunday, 06 November 1994 08:49:37 GMT",  // long month names are not known
    };
    // Every text here differs from a valid form in one respect, so each refusal points to a single
    // check.
    for (const char* text : refused) {
        SystemTime t;
        EXPECT_FALSE(ParseHttpDate(text, &t)) << text;
    }
}

TEST(HttpDate, FormatsTheRfc1123Form) {
    SystemTime t;
    ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", &t));
    EXPECT_EQ(FormatHttpDate(t), "Sun, 06 Nov 1994 08:49:37 GMT");
    // 784111777 is the same instant in seconds since 1970, and it is checked in both directions.
    EXPECT_EQ(FormatHttpDate(ToSystemTime(784111777)), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FromSystemTime(t), 784111777);
}

TEST(UrlCoding, DecodeTurnsValidEscapesIntoBytesAndKeepsTheRest) {
    // An escape needs two hex digits of either case. A percent sign at the end, with one digit or
    // with other letters, stays as it is, and nothing is reported as an error.
    const std::pair<const char*, const char*> cases[] = {
        {"/a%20b.htm", "/a b.htm"}, {"/a%3Fb", "/a?b"},   {"/u%40h", "/u@h"},
        {"/a%2f%2F", "/a//"},       {"/100%", "/100%"},   {"/x%4", "/x%4"},
        {"/x%zz", "/x%zz"},         {"%41%42", "AB"},     {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(UrlDecode(in), out) << in;
}

TEST(UrlCoding, EncodeKeepsTheUnreservedSet) {
    EXPECT_EQ(UrlEncode("aZ09!$'()*+,-._"), "aZ09!$'()*+,-._");
    // The slash is encoded too, hex digits are upper case, and the byte 0xFF must give %FF even
    // where char is signed.
    EXPECT_EQ(UrlEncode("a b/c%\"<\xff"), "a%20b%2Fc%25%22%3C%FF");
}

TEST(Base64, DecodesGroupsAndSkipsForeignCharacters) {
    // Spaces and line breaks are skipped and the padding may be missing, so "Y W\nI" reads as
    // "YWI". A single "Y" carries only six bits, too few for a byte, and gives an empty result
    // that still counts as success.
    const std::pair<const char*, const char*> cases[] = {
        {"dXNlcjpwYXNz", "user:pass"}, {"YQ==", "a"}, {"YWI=", "ab"},
        {"Y W\nI", "ab"},              {"", ""},     {"Y", ""},
    };
    for (auto [in, out] : cases) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(Base64Decode(in, std::strlen(in), &bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), out) << in;
    }
    EXPECT_FALSE(Base64Decode(nullptr, 0, nullptr));
}

TEST(HeaderLine, SplitsAtTheFirstColonAndTrims) {
    std::string name = "keep", value = "keep";
    EXPECT_FALSE(SplitHeaderLine("", &name, &value));
    EXPECT_FALSE(SplitHeaderLine("no colon here", &name, &value));
    // A refused line leaves both outputs as they were.
    EXPECT_EQ(name, "keep");
    // Only the first colon splits, so the one before 8080 stays in the value, and tabs are trimmed
    // like spaces.
    ASSERT_TRUE(SplitHeaderLine("  Host :  example:8080 \t", &name, &value));
    EXPECT_EQ(name, "Host");
    EXPECT_EQ(value, "example:8080");
}

TEST(HtmlText, EscapesMarkupCharacters) {
    // The ampersand in the text is escaped once; those that the other replacements bring in must
    // not be escaped again.
    EXPECT_EQ(HtmlEscape("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
