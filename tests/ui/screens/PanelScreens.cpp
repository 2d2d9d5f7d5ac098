// Shows both option panels, with the resource library of the build, over a
// controller running the fake camera, and saves screenshots for looking at
// them (scripts/panel-screens runs it under Xvfb). Not a test: it judges nothing.
//
//   lh_panel_screens <output folder>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLineEdit>
#include <QScreen>
#include <QThread>

#include "CXmlConfig.h"
#include "DlgOpcionServer.h"
#include "DlgOpcionVideo.h"
#include "FakeCaptureBackend.h"
#include "LookhavenController.h"
#include "ModulePaths.h"
#include "Resources.h"
#include "SkinButton.h"
#include "TitledMenu.h"

namespace {

QDir g_out;

// Keeps handling events for at least this many milliseconds so that windows get painted; the short
// sleep stops the loop from spinning.
void Settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void Save(const QPixmap& picture, const char* name) {
    const QString path = g_out.filePath(QString::fromLatin1(name) + ".png");
    // A failed save is only reported, and the remaining pictures are still taken.
    if (!picture.save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// Takes the whole screen, including separate windows such as an open menu, which grabbing one
// widget would leave out.
void ShootScreen(const char* name) { Save(QGuiApplication::primaryScreen()->grabWindow(0), name); }

// Sends the enter event directly to the control's centre without moving the cursor. No leave event
// follows, so two controls can be hovered in the same picture. A null control is ignored.
void Hover(QWidget* control) {
    if (!control) return;
    const QPointF inside(control->width() / 2.0, control->height() / 2.0);
    QEnterEvent enter(inside, inside, control->mapToGlobal(inside));
    QCoreApplication::sendEvent(control, &enter);
}

// Reports a successful start without opening any port, so the controller can run as if it were
// serving.
class NullServer : public IWebServer {
public:
    bool InitServer(LogXML*, const std::string&, int, const std::string&, const std::string&,
                    const std::string&, bool) override {
        return true;
    }
    void SetPicture(std::shared_ptr<const Image>, int, int) override {}
    void StopServer() override {}
};

// Plays both the main view and the capture window for the controller. Messages go to stderr, so no
// box waits for a click and holds up the run.
class QuietView : public IMainView, public ICaptureWindow {
public:
    void ShowMessage(const std::string& text, const std::string& caption, unsigned) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void SetStatusText(int) override {}
    void ShowServerStopped() override {}
    void ShowCaptureRunning() override {}
    void ShowStoppedIcons() override {}
    void ShowPausePressed() override {}
    void ShowStopPressed() override {}
    void PlayStartAnimation() override {}
    void Repaint() override {}
    void RequestClose() override {}
    bool SaveWindowPosition() override { return true; }
    void PostFrameReady() override {}
    void PostGraphNotify() override {}
    void SendDeviceLost() override {}
    void PaintFrame(const CaptureBitmap&) override {}
    bool ShowDeviceControls(const std::string&, const std::vector<DeviceControl>&,
                            const DeviceControlSetter&) override {
        return false;
    }
};

// Answers the diagnostics query with 9, 0 and "c"; the other two queries report failure.
class ModernDx : public IDxPlatform {
public:
    bool ReadDiagnostics(DxDiagnostics& out) override {
        out = DxDiagnostics{9, 0, std::string("c")};
        return true;
    }
    bool GetSystemFolder(std::string&) override { return false; }
    bool ReadFileVersion(const std::string&, std::uint64_t&) override { return false; }
};

}  // namespace

// Returns 2 for a wrong argument count, and 1 when the resource library or a panel layout cannot
// be loaded.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_panel_screens <output folder>\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Creates the output folder itself, with its parents, if it does not exist yet.
    g_out.mkpath(QStringLiteral("."));
    if (!g_Resources.Load()) {
        std::fprintf(stderr, "Error loading Resource.so\n");
        return 1;
    }
    // Settings in the output folder, so nothing of a real install is touched.
    g_ConfigXML.SetPath(g_out.filePath(QStringLiteral("panels.CONFIG.XML")).toStdString());
    // These values must be in place before LoadSettings and Initialize run below.
    g_ConfigXML.SetString("SERVER", "USER", "porch");
    g_ConfigXML.SetString("SERVER", "PASS", "0123456789ABCDEF0123456789ABCDEF");
    g_ConfigXML.SetString("VIDEO\\OVERLAYTEXT", "TEXT", "Porch camera");
    g_ConfigXML.SetInt("VIDEO\\OVERLAYTEXT", "TIMEDATA", 128);

    auto backend = std::make_shared<FakeCaptureBackend>();
    // Two devices give the menu further down two entries; the first offers two picture sizes, the
    // second one.
    backend->devices.push_back({"USB 2.0 Camera", {{640, 480, 333333, true}, {320, 240, 333333, true}}, {}, true});
    backend->devices.push_back({"Test pattern", {{320, 240, 333333, true}}, {}, true});
    QuietView view;
    ModernDx dx;
    ControllerSetup setup{GetModuleFolder(), {"127.0.0.1", "192.168.1.20"}, CDlgOpcionVideo::PanelFont(),
                          [](const std::string&) { return std::string(); }};
    // The same view object fills both roles. It and dx are declared earlier, so they outlive the
    // controller that works with them.
    CLookhavenController controller(view, view, backend,
                                    [] { return std::make_unique<NullServer>(); }, dx, setup);

    // Declared after the controller, so the panels are destroyed before it.
    CDlgOpcionServer server(controller);
    CDlgOpcionVideo video(controller);
    if (!server.Create() || !video.Create()) {
        std::fprintf(stderr, "a panel layout is missing\n");
        return 1;
    }
    server.LoadSettings();
    controller.Initialize();
    video.ShowOptions();
    // Comes after Initialize, so the icon shows the state the server has reached by then.
    server.SetStatusIcon(controller.GetServerState());

    server.move(0, 0);
    server.show();
    Settle();
    Save(server.grab(), "server-panel");
    Hover(server.Control(CDlgOpcionServer::kAddressButton));
    Hover(server.Control(CDlgOpcionServer::kBrowseButton));
    // Changes only the icon on the panel; the controller itself keeps running until OnStop.
    server.SetStatusIcon(CLookhavenController::kServerStopped);
    Settle();
    Save(server.grab(), "server-panel-hover-stopped");
    ShootScreen("server-screen");
    // The video panel goes to the same corner, so this one must be gone before the next picture of
    // the whole screen.
    server.hide();

    video.move(0, 0);
    video.show();
    Settle();
    Save(video.grab(), "video-panel");
    Hover(video.Control(CDlgOpcionVideo::kUpButton));
    Hover(video.Control(CDlgOpcionVideo::kDeviceButton));
    Settle();
    Save(video.grab(), "video-panel-hover");

    // The device menu open below its button, as a user sees it.
    CTitledMenu menu(QString::fromStdString(g_Resources.LoadString(132)));
    const CVideoOptions& options = controller.VideoOptions();
    for (std::size_t i = 0; i < options.deviceNames.size(); ++i) {
        // Command ids count up from 49000 by position, so the second device gets 49001. The last
        // argument is true only for the device in use.
        menu.AddCommand(QString::fromStdString(options.deviceNames[i]), 49000 + static_cast<int>(i),
                        static_cast<int>(i) == options.deviceIndex);
    }
    QWidget* deviceButton = video.Control(CDlgOpcionVideo::kDeviceButton);
    // The point (0, height) is the button's lower left corner, mapped to screen coordinates for
    // the menu. The call does not wait for a choice, so the picture can be taken while the menu is
    // open.
    menu.popup(deviceButton->mapToGlobal(QPoint(0, deviceButton->height())));
    Settle(500);
    ShootScreen("video-screen-menu");
    menu.close();

    controller.OnStop();
    g_Resources.Free();
    return 0;
}
