#include "Charset.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CharsetTest, Utf8BecomesWindows1252WithQuestionMarksForTheRest) {
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"plain ASCII & <tags>", "plain ASCII & <tags>"},
        {"C\xC3\xA1mara N\xC2\xBA 2", "C\xE1mara N\xBA 2"},
        {"\xE2\x82\xAC \xE2\x80\x94 \xC5\x92", "\x80 \x97 \x8C"},  // euro, em dash, OE
        {"\xE2\x86\x92", "?"},                                     // arrow: one character, one "?"
        {"a\xF0\x9F\x98\x80z", "a?z"},                             // four-byte character
        {"\xC2\x81", "?"},                                         // a code the page leaves unused
        {"x\xFFy\xC3", "x?y?"},                                    // bytes that are not UTF-8
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.expected) << c.utf8;
}

TEST(CharsetTest, LongTextConvertsWhole) {
    std::string utf8;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        utf8 += "\xC3\xA9\xE2\x86\x92";
        expected += "\xE9?";
    }
    EXPECT_EQ(Utf8ToWindows1252(utf8), expected);
}

}  // namespace
