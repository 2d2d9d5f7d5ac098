#pragma once
// What the command line asks the program to do.
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Mode { Default, Headless, SetLogin, Help };

    Mode mode = Mode::Default;
    std::string loginUser;               // --set-login USER
    std::optional<std::string> address;  // --address: serve on this local address
    std::optional<std::string> port;     // --port
};

// Parses argv[1..]; nullopt with `error` set when the line makes no sense.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);

// The usage text shown by --help and after a bad command line.
std::string UsageText(const std::string& programName);
