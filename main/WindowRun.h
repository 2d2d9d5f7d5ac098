#pragma once
// `lookhaven` on a desktop: the main window for the whole run. The Qt
// application exists before the start-up runs, so that even its first
// message box ("Error loading Resource.so") is a window.
#include <optional>
#include <string>

#include "LookhavenApp.h"

struct WindowOptions {
    std::optional<std::string> address;  // a local address to serve on
    std::optional<std::string> port;
};

// Runs `app` with the main window; the process's exit code.
int RunWindow(CLookhavenApp& app, const WindowOptions& options, int argc, char** argv);
