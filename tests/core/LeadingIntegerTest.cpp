// The leading-integer reader every part of the program reads whole numbers
// with: what it skips, where it stops, and how it keeps a number in range.
#include "LeadingInteger.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

constexpr long long kWidest[] = {LLONG_MIN, LLONG_MAX};
constexpr long long kInt[] = {INT_MIN, INT_MAX};
constexpr long long kSymmetricInt[] = {-INT_MAX, INT_MAX};
constexpr long long kPort[] = {1, 65535};

TEST(LeadingInteger, ReadsTheLeadingNumberAndKeepsItInRange) {
    struct Case {
        std::string text;
        const long long* range;
        long long number;
    };
    const Case cases[] = {
        // Where the number starts and stops.
        {"160", kInt, 160},
        {"120px", kInt, 120},
        {"12 34", kInt, 12},
        {"007", kInt, 7},
        {" \t\n\v\f\r42", kInt, 42},
        {"+5", kInt, 5},
        {"-7", kInt, -7},
        {"-0", kInt, 0},
        {std::string{'1', '2', '\0', '3'}, kInt, 12},
        // No digit where one must be: 0.
        {"", kInt, 0},
        {"   ", kInt, 0},
        {"abc", kInt, 0},
        {"x12", kInt, 0},
        {"+", kInt, 0},
        {"-", kInt, 0},
        {"+-1", kInt, 0},
        {"--1", kInt, 0},
        {"- 5", kInt, 0},
        {"0x1A", kInt, 0},
        {"\xD9\xA1", kInt, 0},  // ARABIC-INDIC DIGIT ONE is no decimal digit here
        // The int range, at and past both ends.
        {"2147483647", kInt, INT_MAX},
        {"2147483648", kInt, INT_MAX},
        {"-2147483648", kInt, INT_MIN},
        {"-2147483649", kInt, INT_MIN},
        {"99999999999999999999", kInt, INT_MAX},
        {"-99999999999999999999", kInt, INT_MIN},
        // A range as far below zero as above it.
        {"-2147483647", kSymmetricInt, -INT_MAX},
        {"-2147483648", kSymmetricInt, -INT_MAX},
        {"-99999999999", kSymmetricInt, -INT_MAX},
        {"99999999999", kSymmetricInt, INT_MAX},
        // The widest range is read exactly up to its ends; longer numbers
        // saturate however many digits follow, never wrapping round.
        {"9223372036854775807", kWidest, LLONG_MAX},
        {"9223372036854775808", kWidest, LLONG_MAX},
        {"-9223372036854775807", kWidest, -LLONG_MAX},
        {"-9223372036854775808", kWidest, LLONG_MIN},
        {"-9223372036854775809", kWidest, LLONG_MIN},
        {"18446744073709551616", kWidest, LLONG_MAX},
        {"184467440737095516160", kWidest, LLONG_MAX},
        {"-184467440737095516160", kWidest, LLONG_MIN},
        {"4294967296", kWidest, 4294967296LL},
        {"-4294967296", kWidest, -4294967296LL},
        // A range that leaves zero out.
        {"0", kPort, 1},
        {"abc", kPort, 1},
        {"80", kPort, 80},
        {"65536", kPort, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLeadingInteger(c.text, c.range[0], c.range[1]), c.number)
            << '"' << c.text << "\" within " << c.range[0] << ".." << c.range[1];
    }
}

TEST(LeadingInteger, IntFormIsTheIntRange) {
    EXPECT_EQ(ParseLeadingInt(" -12abc"), -12);
    EXPECT_EQ(ParseLeadingInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999"), INT_MIN);
}

}  // namespace
