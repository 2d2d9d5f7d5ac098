/*
 * Checks the helpers that turn typed option text into numbers and that count or cut text by
 * character instead of by byte. The number tests run tables of input and expected result, and
 * print the failing text in quotes so that an empty or space-led case stays visible.
 */
#include <gtest/gtest.h>

#include "OptionText.h"

namespace {

TEST(OptionText, PortTexts) {
    struct Case {
        const char* text;
        int port;
    };
    // Reading stops at the first character that is not a digit, so 80abc gives 80. A value outside
    // 1 to 65535 gives 0.
    for (const Case& c : {Case{"80", 80}, Case{"80abc", 80}, Case{" 8080", 8080}, Case{"65535", 65535},
                          Case{"1", 1}, Case{"0", 0}, Case{"65536", 0}, Case{"-1", 0}, Case{"abc", 0},
                          Case{"", 0}, Case{"99999999999999999999", 0}, Case{"-99999999999999", 0}}) {
        EXPECT_EQ(ParsePort(c.text), c.port) << '"' << c.text << '"';
    }
}

TEST(OptionText, LeadingIntClampsInsteadOfOverflowing) {
    EXPECT_EQ(ParseLeadingInt("12abc"), 12);
    EXPECT_EQ(ParseLeadingInt("-7"), -7);
    EXPECT_EQ(ParseLeadingInt("+5"), 5);
    EXPECT_EQ(ParseLeadingInt("abc"), 0);
    EXPECT_EQ(ParseLeadingInt("99999999999999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int.
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999"), -2147483647 - 1);
}

TEST(OptionText, LeadingNumberWithAFullStop) {
    struct Case {
        const char* text;
        double number;
    };
    // A number too large for a double gives 0 here, whereas ParseLeadingInt clamps.
    for (const Case& c : {Case{"7.5", 7.5}, Case{" 25fps", 25}, Case{"+2.5", 2.5}, Case{"-3", -3},
                          Case{"1e1", 10}, Case{"7,5", 7}, Case{".5", 0.5}, Case{"abc", 0},
                          Case{"", 0}, Case{"+-1", 0}, Case{"1e999", 0}}) {
        EXPECT_EQ(ParseLeadingNumber(c.text), c.number) << '"' << c.text << '"';
    }
}

TEST(OptionText, CharactersNotBytes) {
    EXPECT_EQ(CountCharacters(""), 0u);
    EXPECT_EQ(CountCharacters("abcdefgh"), 8u);
    EXPECT_EQ(CountCharacters("contraseña"), 10u);  // ñ is two bytes
    EXPECT_EQ(FirstCharacters("contraseña", 10), "contraseña");
    EXPECT_EQ(FirstCharacters("contraseña!", 10), "contraseña");
    EXPECT_EQ(FirstCharacters("señal", 3), "señ");
    EXPECT_EQ(FirstCharacters("señal", 2), "se");
    EXPECT_EQ(FirstCharacters("", 5), "");
}

}  // namespace
