/*
 * Checks the MD5 helper against published digests, written as 32 upper-case hex digits, and
 * against input that holds a NUL byte.
 */
#include <gtest/gtest.h>

#include "Md5.h"

namespace {

// The test suite of RFC 1321, in upper case.
TEST(Md5HexDigest, ReferenceVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        // Starts with other text, so a digest that was appended to it, or never written, would not
        // match.
        std::string digest = "stale";
        EXPECT_TRUE(Md5HexDigest(c.text, digest));
        EXPECT_EQ(digest, c.digest) << '"' << c.text << '"';
    }
}

TEST(Md5HexDigest, HashesBytesIncludingNul) {
    std::string digest;
    // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
    // The digest must differ from that of "ab", which shows that the NUL itself is hashed.
    ASSERT_TRUE(Md5HexDigest(std::string("a\0b", 3), digest));
    std::string withoutNul;
    ASSERT_TRUE(Md5HexDigest("ab", withoutNul));
    EXPECT_NE(digest, withoutNul);
    EXPECT_EQ(digest.size(), 32u);
}

}  // namespace
