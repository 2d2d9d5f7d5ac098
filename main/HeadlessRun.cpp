#include "HeadlessRun.h"

#include <ostream>

#include "DxPlatform.h"
#include "HeadlessWindow.h"
#include "LocalAddresses.h"
#include "LogXML.h"
#include "LookhavenController.h"
#include "MessageBox.h"
#include "OptionText.h"
#include "ModulePaths.h"
#include "ProgramParts.h"
#include "SignalWatcher.h"

namespace {

// Nobody can answer a box here: it is written down and taken as OK.
class CHeadlessMessageSink : public IMessageBoxSink {
public:
    explicit CHeadlessMessageSink(std::ostream& err) : m_err(err) {}
    // Returns at once, so a caller waiting for the answer is not held up. The third argument is
    // ignored, as there are no buttons to show.
    int Show(const std::string& text, const std::string& caption, unsigned) override {
        m_err << caption << ": " << text << std::endl;
        g_LogXML.AddItem(caption + ": " + text, "Headless", "ShowMessageBox");
        return kIdOk;
    }

private:
    std::ostream& m_err;
};

// The message-box seam served by this thread for as long as it lives.
class MessageBoxesOnThisThread {
public:
    // Keeps references to the sink and the window, so both must outlive this object.
    MessageBoxesOnThisThread(IMessageBoxSink& sink, CHeadlessWindow& window) {
        SetMessageBoxSink(&sink);
        MarkUiThread();
        SetMessageBoxWakeup([&window] { window.WakeForMessageBoxes(); });
    }
    ~MessageBoxesOnThisThread() {
        // Undone in the reverse order of the constructor, with the sink withdrawn last.
        SetMessageBoxWakeup(nullptr);
        UnmarkUiThread();
        SetMessageBoxSink(nullptr);
    }
    MessageBoxesOnThisThread(const MessageBoxesOnThisThread&) = delete;
    MessageBoxesOnThisThread& operator=(const MessageBoxesOnThisThread&) = delete;
};

std::string AddressList(const std::vector<std::string>& addresses) {
    std::string list;
    for (const std::string& address : addresses) list += (list.empty() ? "" : ", ") + address;
    return list.empty() ? "none" : list;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
    CHeadlessWindow window;
    CHeadlessMessageSink sink(err);
    MessageBoxesOnThisThread boxes(sink, window);
    CSignalWatcher signals([&window] { window.RequestClose(); });

    ControllerSetup setup{GetModuleFolder(), {}, LogicalFont{}, Md5PasswordDigest()};
    // Filled in before the controller is constructed, since the controller receives the setup
    // there.
    setup.addressFailure = ListLocalIPv4Addresses(setup.localAddresses);
    CLookhavenController controller(window, window, CreateCaptureBackend(),
                                    CreateWebServerFactory(), GetDxPlatform(), setup);
    window.SetController(&controller);

    // The stored options are loaded first, so that the command line's address and port replace
    // them and not the other way round.
    controller.LoadServerOptions();
    CServerOptions& server = controller.ServerOptions();
    if (options.address && !server.SelectAddress(*options.address)) {
        err << *options.address << " is not an address of this machine (its addresses: "
            << AddressList(server.addresses) << ")." << std::endl;
        // Leaves before Initialize, so a mistyped address starts nothing.
        return kExitBadAddress;
    }
    if (options.port) server.portText = *options.port;

    const bool initialised = controller.Initialize();
    if (initialised && controller.GetServerState() == CLookhavenController::kServerRunning) {
        out << "Lookhaven serves " << (controller.WebServerUsesTls() ? "https" : "http")
            << "://" << server.SelectedAddressText() << ":"
            << ParsePort(server.portText) << "/ (Ctrl+C or SIGTERM stops it)." << std::endl;
        if (!server.HasLogin()) {
            out << "Image requests are refused until a login is set: stop Lookhaven, run "
                   "\"lookhaven --set-login USER\" and type the password, then start it again."
                << std::endl;
        }
    }

    window.RunUntilClosed();
    controller.OnClose();
    // The || binds tighter than the ?:, so either failure gives kExitNotServing, and only a run
    // without both returns 0.
    return !initialised || window.ServerWasLost() ? kExitNotServing : 0;
}
