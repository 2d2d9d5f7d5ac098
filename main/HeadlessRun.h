#pragma once
// `lookhaven --headless`: the controller without a window. Settings, web
// server and capture as the window would run them; message boxes go to
// standard error and the activity log; SIGINT and SIGTERM run the close
// handling. Runs inside the application's start-up (the log is open, the
// resource library loaded).
#include <iosfwd>
#include <optional>
#include <string>

struct HeadlessOptions {
    std::optional<std::string> address;  // a local address to serve on
    std::optional<std::string> port;
};

constexpr int kExitNotServing = 1;  // start-up failed, or the server did not start or was lost
constexpr int kExitBadAddress = 2;

int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);
