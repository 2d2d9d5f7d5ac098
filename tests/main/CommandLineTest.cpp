/*
 * Checks ParseCommandLine on argument lists without the program name: accepted lines yield a mode
 * and its values, refused ones yield nothing and an exact error text. The texts are compared in
 * full, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

TEST(CommandLine, AcceptedLines) {
    std::string error;
    // An empty list is a valid line and selects the default mode.
    auto line = ParseCommandLine({}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode, CommandLine::Mode::Default);

    line = ParseCommandLine({"--headless", "--address", "127.0.0.1", "--port", "8080"}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode, CommandLine::Mode::Headless);
    EXPECT_EQ(line->address, "127.0.0.1");
    EXPECT_EQ(line->port, "8080");

    line = ParseCommandLine({"--set-login", "ana"}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode, CommandLine::Mode::SetLogin);
    EXPECT_EQ(line->loginUser, "ana");

    // Help wins over a mode given before it.
    line = ParseCommandLine({"--headless", "--help"}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->mode, CommandLine::Mode::Help);
}

TEST(CommandLine, RefusedLinesSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // A missing value and an empty one are told apart, so each has its own message.
    const Case cases[] = {
        {{"--set-login"}, "--set-login needs a value"},
        {{"--set-login", ""}, "--set-login needs a user name"},
        {{"--port"}, "--port needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
        // The password is never taken from the command line.
        {{"--set-login", "ana", "secret123"}, "unknown option secret123"},
        {{"--set-login", "ana", "--port", "80"}, "--set-login takes no other option"},
    };
    for (const Case& c : cases) {
        // A fresh string per case keeps one message from passing for the next.
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.arguments, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
