// lookhaven: the webcam server. On a desktop it runs with its main window,
// elsewhere (or with --headless) without one; --set-login stores the web
// login without starting anything.
#include <unistd.h>

#include <cstdlib>

#include <iostream>

#include "CommandLine.h"
#include "HeadlessRun.h"
#include "LookhavenApp.h"
#include "ModulePaths.h"
#include "Net.h"
#include "ProgramParts.h"
#include "SetLogin.h"
#include "SignalWatcher.h"
#include "WindowRun.h"

namespace {

// A display to open windows on (or a Qt platform chosen explicitly, such as
// the offscreen one).
bool HasDesktop() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CSignalWatcher::BlockTerminationSignals();

    const std::string modulePath = GetModulePath();
    const std::string programName = ModuleBaseName(modulePath);
    std::string error;
    const std::optional<CommandLine> line =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << programName << ": " << error << "\n" << UsageText(programName);
        return 2;
    }

    switch (line->mode) {
        case CommandLine::Mode::Help:
            std::cout << UsageText(programName);
            return 0;
        case CommandLine::Mode::SetLogin:
            return RunSetLogin(line->loginUser, ConfigPathFor(modulePath), std::cin,
                               isatty(STDIN_FILENO) != 0, std::cout, std::cerr,
                               Md5PasswordDigest());
        case CommandLine::Mode::Default:
        case CommandLine::Mode::Headless:
            break;
    }

    // Every client of the web server holds a descriptor; the soft limit is
    // often far below what the system allows.
    NetRaiseDescriptorLimit();
    CLookhavenApp app(modulePath);
    if (line->mode == CommandLine::Mode::Default && HasDesktop()) {
        return RunWindow(app, WindowOptions{line->address, line->port}, argc, argv);
    }
    // The window start of a second instance ends silently; a headless one is
    // started by a script or a service, which must learn that it did not start.
    return app.Run(
        [&] {
            return RunHeadless(HeadlessOptions{line->address, line->port}, std::cout, std::cerr);
        },
        [&] {
            std::cerr << programName << ": Lookhaven is already running from "
                      << FolderOf(modulePath) << "; stop it first, or start a copy installed "
                      << "in another folder.\n";
            return kExitNotServing;
        });
}
