/*
 * Builds the main window from its parts and runs the Qt event loop until the window finishes.
 * RunWindow creates the application and the message-box bridge before app.Run, and the window
 * itself only inside the callback.
 */
#include "WindowRun.h"

#include <algorithm>
#include <iostream>

#include <QApplication>

#include "DxPlatform.h"
#include "HeadlessRun.h"
#include "LocalAddresses.h"
#include "LookhavenDlg.h"
#include "ModulePaths.h"
#include "ProgramParts.h"
#include "QtMessageBoxes.h"
#include "SignalWatcher.h"

namespace {

int RunMainWindow(const WindowOptions& options, QApplication& application) {
    MainWindowParts parts;
    parts.addressFailure = ListLocalIPv4Addresses(parts.localAddresses);
    // Without a requested address there is nothing to check. A requested one must equal a listed
    // entry as text, so it is also refused when the list is empty.
    if (options.address && std::find(parts.localAddresses.begin(), parts.localAddresses.end(),
                                     *options.address) == parts.localAddresses.end()) {
        std::cerr << *options.address << " is not an address of this machine." << std::endl;
        return kExitBadAddress;
    }
    parts.captureBackend = CreateCaptureBackend();
    parts.serverFactory = CreateWebServerFactory();
    parts.dxPlatform = &GetDxPlatform();
    parts.programFolder = GetModuleFolder();
    parts.passwordDigest = Md5PasswordDigest();
    parts.address = options.address;
    parts.port = options.port;

    // Declared before the signal watcher and so destroyed after it: the watcher's thread is joined
    // before the window its callback refers to goes away.
    CLookhavenDlg window(std::move(parts));
    if (!window.Create()) {
        std::cerr << "The main window's layout is missing from the resource library." << std::endl;
        return 1;
    }
    // Minimised to the notification area the window is hidden, not closed:
    // only the close handling ends the run.
    application.setQuitOnLastWindowClosed(false);
    // With quitting on the last closed window turned off, this connection is what makes exec
    // return once the dialog is done.
    QObject::connect(&window, &QDialog::finished, &application, &QApplication::quit);
    // SIGINT and SIGTERM close the window as its frame would.
    CSignalWatcher terminationSignals([&window] { window.RequestClose(); });
    window.show();
    return application.exec();
}

}  // namespace

int RunWindow(CLookhavenApp& app, const WindowOptions& options, int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName("Lookhaven");
    CQtMessageBoxBridge boxes;
    return app.Run([&] { return RunMainWindow(options, application); });
}
