/*
 * Turns the argument list into a CommandLine in one pass from left to right, then checks which
 * options go together; the first error stops it. Address and port are kept as typed, to be checked
 * by whoever uses them.
 */
#include "CommandLine.h"

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the following argument and moves i past it, so the loop does not read it as an
        // option. With {"--port", "8080"} i goes from 0 to 1, and the loop ends at 2.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (argument == "--headless") {
            // Gives way to a mode already chosen: "--set-login bob --headless" still sets the
            // login.
            if (line.mode == CommandLine::Mode::Default) line.mode = CommandLine::Mode::Headless;
        } else if (argument == "--set-login") {
            const auto user = value();
            if (!user) return std::nullopt;
            if (user->empty()) {
                error = "--set-login needs a user name";
                return std::nullopt;
            }
            line.mode = CommandLine::Mode::SetLogin;
            line.loginUser = *user;
        } else if (argument == "--address" || argument == "--port") {
            const auto text = value();
            if (!text) return std::nullopt;
            (argument == "--address" ? line.address : line.port) = *text;
        } else if (argument == "--help" || argument == "-h") {
            // Parsing goes on, so an unknown option after --help is still an error.
            line.mode = CommandLine::Mode::Help;
        } else {
            error = "unknown option " + argument;
            return std::nullopt;
        }
    }
    // Checked after the loop, so that the order of the options makes no difference.
    if (line.mode == CommandLine::Mode::SetLogin && (line.address || line.port)) {
        error = "--set-login takes no other option";
        return std::nullopt;
    }
    return line;
}

std::string UsageText(const std::string& programName) {
    return "Usage:\n"
           "  " + programName + " [--headless] [--address IP] [--port PORT]\n"
           "      Captures and serves the camera. --headless runs without a window;\n"
           "      --address and --port choose where the web server listens, as the\n"
           "      server options would, and are kept for the next start.\n"
           "  " + programName + " --set-login USER\n"
           "      Sets the user and password that image requests must carry. The\n"
           "      password (at least 8 characters) is read from standard input;\n"
           "      only its MD5 digest is stored.\n";
}
