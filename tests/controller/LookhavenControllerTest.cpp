// The main controller against the fake capture backend, a fake web server and
// a view that records what it was told, in order with the message boxes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "FakeCaptureBackend.h"
#include "LogXML.h"
#include "LookhavenController.h"
#include "MessageBox.h"
#include "WebRtcReceiver.h"
#include "WhepSessions.h"
#include "Resources.h"
#include "TempConfig.h"

namespace {

// One thirtieth of a second in units of 100 ns.
constexpr std::int64_t k30Fps = 333333;

// What the fake servers saw, shared by every server the factory makes.
struct ServerRecord {
    int created = 0;
    int stopped = 0;
    int pictures = 0;
    std::shared_ptr<const Image> lastPicture;
    int lastPictureHeight = 0;
    int lastPictureWidth = 0;
    // What InitServer answers. Set it to false before the start to play a server that cannot
    // listen.
    bool initResult = true;
    std::vector<std::string> inits;  // "address:port root user pass wap"
    // The live video reads its RTSP port from this file, so it must be written before the
    // controller starts the server.
    std::string settingsFile;        // shared with the live video when set
    std::shared_ptr<IWhepSessions> whep;  // what the live video handed the WHEP address
};

// Writes everything into the shared record and keeps nothing itself. The record outlives the
// server, so a test can still read what happened after the controller has dropped it.
class FakeWebServer : public IWebServer {
public:
    explicit FakeWebServer(ServerRecord& record) : m_record(record) { ++m_record.created; }
    bool InitServer(LogXML*, const std::string& address, int port, const std::string& root,
                    const std::string& user, const std::string& pass, bool wap) override {
        m_record.inits.push_back(address + ":" + std::to_string(port) + " " + root + " " + user +
                                 " " + pass + (wap ? " wap" : ""));
        return m_record.initResult;
    }
    // Keeps the shared pointer and not a copy of the pixels, so a test can tell whether the very
    // image composed by the capture was handed over and whether it changes later.
    void SetPicture(std::shared_ptr<const Image> picture, int height, int width) override {
        EXPECT_TRUE(picture && picture->IsValid());
        m_record.lastPicture = picture;
        ++m_record.pictures;
        m_record.lastPictureHeight = height;
        m_record.lastPictureWidth = width;
    }
    void StopServer() override { ++m_record.stopped; }
    WebServerShared SharedWithLive() override {
        WebServerShared shared;
        shared.settingsFile = m_record.settingsFile;
        // Called with sessions when WebRTC starts and with null when the WHEP address is taken
        // back, so an empty record.whep means that no offers are accepted.
        shared.setWhepSessions = [this](std::shared_ptr<IWhepSessions> sessions) {
            m_record.whep = std::move(sessions);
        };
        return shared;
    }

private:
    ServerRecord& m_record;
};

// The diagnostics answer in full, so the version comes from them alone; the file calls refuse. A
// test changes the diagnostics member before Initialize to play an older machine.
class FakeDx : public IDxPlatform {
public:
    DxDiagnostics diagnostics{9, 0, std::string("c")};
    bool ReadDiagnostics(DxDiagnostics& out) override {
        out = diagnostics;
        return true;
    }
    bool GetSystemFolder(std::string&) override { return false; }
    bool ReadFileVersion(const std::string&, std::uint64_t&) override { return false; }
};

// The window: records view calls and message boxes into one list.
class RecordingView : public IMainView, public ICaptureWindow, public IMessageBoxSink {
public:
    // Declares the test's thread the UI thread and routes global message boxes here, so boxes
    // raised anywhere land in the same list as the view calls.
    RecordingView() {
        MarkUiThread();
        SetMessageBoxSink(this);
    }
    // Both registrations are global and would otherwise point to a destroyed view in the next
    // test.
    ~RecordingView() override {
        SetMessageBoxSink(nullptr);
        UnmarkUiThread();
    }

    // Set by Make once the controller exists; SendDeviceLost needs it.
    CLookhavenController* controller = nullptr;
    std::vector<std::string> calls;
    int framesPosted = 0;
    int graphNotifies = 0;

    int Show(const std::string& text, const std::string& caption, unsigned) override {
        // Caption and text are joined by one space, so the expected strings repeat the caption's
        // own spacing, trailing blanks included.
        calls.push_back("Box " + caption + " " + text);
        return kIdOk;
    }
    void ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        Show(text, caption, flags);
    }
    void SetStatusText(int number) override { calls.push_back("Status " + std::to_string(number)); }
    void ShowServerStopped() override { calls.push_back("ServerStopped"); }
    void ShowCaptureRunning() override { calls.push_back("CaptureRunning"); }
    void ShowStoppedIcons() override { calls.push_back("StoppedIcons"); }
    void ShowPausePressed() override { calls.push_back("PausePressed"); }
    void ShowStopPressed() override { calls.push_back("StopPressed"); }
    void PlayStartAnimation() override { calls.push_back("StartAnimation"); }
    void Repaint() override { calls.push_back("Repaint"); }
    void RequestClose() override { calls.push_back("RequestClose"); }
    bool SaveWindowPosition() override {
        calls.push_back("SavePosition");
        return true;
    }

    // Posting only counts. No message loop runs here, so the tests call OnFrameReady and
    // OnGraphNotify themselves at the point where the posted message would arrive.
    void PostFrameReady() override { ++framesPosted; }
    void PostGraphNotify() override { ++graphNotifies; }
    // Sent, not posted: the controller has finished its reaction to the loss when this returns, as
    // the capture engine's caller would see it.
    void SendDeviceLost() override {
        calls.push_back("DeviceLost");
        controller->OnDeviceLost();
    }
    void PaintFrame(const CaptureBitmap&) override {}
    bool ShowDeviceControls(const std::string&, const std::vector<DeviceControl>&,
                            const DeviceControlSetter&) override {
        calls.push_back("DeviceControls");
        return false;
    }

    bool Saw(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The calls from `first` on, in order.
    std::vector<std::string> Since(std::size_t first) const {
        // first must not exceed the number of calls; tests take it from calls.size() just before
        // the step they watch.
        return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
    }
};

// Texts of the resource library: "S" and the number.
const int kStrings[] = {105, 106, 124, 125, 166, 167, 173, 174};

// Builds a controller from fakes around a real configuration file and a real log in a temporary
// folder. Tests change config, addresses, dx, servers or backend first, then call Make for a
// controller that has not started, or Running for one that serves and captures.
class ControllerTest : public TempConfigTest {
protected:
    void SetUp() override {
        // The base class creates the folder and the path used below, so it has to run first. The
        // module path must be set before the log opens, since the log file is named after it.
        TempConfigTest::SetUp();
        g_ConfigXML.SetPath(path);
        g_LogXML.SetModulePath(folder + "/lookhaven");
        g_LogXML.Open();
        for (int number : kStrings) {
            const std::string text = "S" + std::to_string(number);
            g_Resources.OverrideForTesting(ResourceKind::String, number,
                                           std::vector<unsigned char>(text.begin(), text.end()));
        }
        // The first address is the one used when none is stored; a test that stores the second can
        // therefore tell a choice from the default.
        addresses = {"127.0.0.1", "192.168.7.7"};
        backend->devices.push_back({"Camera", {{320, 240, k30Fps, true}, {640, 480, k30Fps, true}}, {}, true});
    }
    void TearDown() override {
        // The controller goes first, while the log, the texts and the configuration it may still
        // use are in place.
        controller.reset();
        g_LogXML.Close();
        g_Resources.ClearOverrides();
        g_ConfigXML.SetPath("");
        TempConfigTest::TearDown();
    }

    CLookhavenController& Make() {
        ControllerSetup setup{folder, addresses, {}, [](const std::string& p) { return "MD5(" + p + ")"; },
                              addressFailure};
        controller = std::make_unique<CLookhavenController>(
            view, view, backend, [this] { return std::make_unique<FakeWebServer>(servers); }, dx,
            setup);
        view.controller = controller.get();
        return *controller;
    }
    // State 2 means running, for the server and the capture alike; a paused capture is 1 and a
    // stopped one 0.
    CLookhavenController& Running() {
        Make().Initialize();
        EXPECT_EQ(controller->GetServerState(), 2);
        EXPECT_EQ(controller->GetCaptureState(), 2);
        return *controller;
    }

    std::string Log() {
        std::ifstream in(folder + "/lookhaven.LOG.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Searches for the complete element, so an entry that merely begins with the text does not
    // count: "No se ha iniciado servidor WEB" is kept apart from the entry that goes on with "IP
    // incorrecta". Upper and lower case matter as well.
    int LogCount(const std::string& entry) {
        const std::string log = Log();
        const std::string element = "<Entry>" + entry + "</Entry>";
        int count = 0;
        for (auto at = log.find(element); at != std::string::npos; at = log.find(element, at + 1)) ++count;
        return count;
    }

    // One frame of the graph's size, top row first, rows padded to 4 bytes.
    void DeliverFrame(int width, int height, unsigned char grey = 0x40) {
        // Rounds the row length up to a multiple of 4: a width of 321 needs 963 bytes and gets
        // 964, while 320 needs 960 and stays as it is.
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        std::vector<unsigned char> sample(stride * static_cast<std::size_t>(height), grey);
        // An ASSERT in a helper leaves only the helper, so the test goes on and its own checks
        // fail after this one.
        ASSERT_NE(backend->LiveGraph(), nullptr);
        ASSERT_TRUE(backend->LiveGraph()->Deliver(sample));
    }
    bool GraphRunning() {
        return backend->LiveGraph() && backend->LiveGraph()->state == FakeGraphState::Running;
    }

    std::vector<std::string> addresses;
    LocalAddressFailure addressFailure = LocalAddressFailure::kNone;
    std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
    ServerRecord servers;
    FakeDx dx;
    RecordingView view;
    // Declared last because it refers to the view, the server record and the version source above,
    // and so has to be destroyed before them.
    std::unique_ptr<CLookhavenController> controller;
};

// Every stored value differs from what a start without settings would use: the second address
// instead of the first, 640 x 480 instead of the first size, and access data and WAP, which are
// otherwise empty and off.
TEST_F(ControllerTest, StartUpServesAndCapturesWithTheStoredSettings) {
    config.SetString("SERVER", "IP", "192.168.7.7");
    config.SetString("SERVER", "USER", "ana");
    config.SetString("SERVER", "PASS", "ABCDEF");
    config.SetString("SERVER", "ENABLEWAP", "TRUE");
    // The key names must match the program's own letter by letter; under another spelling the
    // stored width would not be read and the first size would be used.
    config.SetInt("VIDEO\\SIZE", "WIDHT", 640);
    config.SetInt("VIDEO\\SIZE", "HEIGTH", 480);
    EXPECT_TRUE(Make().Initialize());

    ASSERT_EQ(servers.inits.size(), 1u);
    EXPECT_EQ(servers.inits[0], "192.168.7.7:8080 " + folder + "/root ana ABCDEF wap");
    EXPECT_TRUE(GraphRunning());
    EXPECT_EQ(backend->LiveGraph()->format.width, 640);
    EXPECT_EQ(controller->VideoOptions().sizeIndex, 1);
    EXPECT_EQ(controller->VideoOptions().frameRateText, "15");
    EXPECT_TRUE(view.Saw("Status 168"));
    EXPECT_TRUE(view.Saw("CaptureRunning"));
    EXPECT_FALSE(view.Saw("StoppedIcons"));
    for (const char* entry : {"Iniciado Servidor Web", "Listados dispositivos", "Creados dialogos de opciones"}) {
        EXPECT_EQ(LogCount(entry), 1) << entry;
    }
    // The log entry keeps the name of the dialog and its function, not the controller's, so the
    // expected text must not follow a renaming of the classes.
    EXPECT_NE(Log().find("<Filename>LookhavenDlg</Filename>\n    <Function>CLookhavenDlg::StartServer</Function>"),
              std::string::npos);
}

// The missing address is noticed after the server object is made but before InitServer, so the
// server is stopped once without having been started. Initialize still returns true: the window
// stays open in its stopped state.
TEST_F(ControllerTest, NoNetworkAddressShowsTheStoppedLookWithoutCapture) {
    addresses.clear();
    EXPECT_TRUE(Make().Initialize());
    EXPECT_EQ(view.calls.front(), "Box Lookhaven S166");
    EXPECT_EQ(LogCount("No se ha iniciado servidor WEB. IP incorrecta."), 1);
    EXPECT_TRUE(servers.inits.empty());
    EXPECT_EQ(servers.stopped, 1);  // the server made for the start is stopped again
    EXPECT_TRUE(view.Saw("StoppedIcons"));
    EXPECT_FALSE(GraphRunning());
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_EQ(controller->GetCaptureState(), 0);
}

TEST_F(ControllerTest, AddressesThatCannotBeReadAreReportedOnceBeforeTheStart) {
    struct Case {
        LocalAddressFailure failure;
        const char* box;
        const char* item;
    };
    for (const Case& c : {Case{LocalAddressFailure::kUnreadable, "Box Error: 0x000002  S173",
                               "Impossible to get IP address!"},
                          Case{LocalAddressFailure::kNetworkUnavailable, "Box Error: 0x000001  S174",
                               "WSAStartup failed!"}}) {
        // A failed query comes with an empty list, so the later start also finds no address and
        // shows its own box, S166.
        addresses.clear();
        addressFailure = c.failure;
        view.calls.clear();
        // The log stays open across both cases, so the count is compared with the one from before
        // and not with a fixed number.
        const int before = LogCount(c.item);
        // Loading the options reports the failure. Initialize after it must not report it a second
        // time, which the count of the box below checks.
        Make().LoadServerOptions();
        EXPECT_TRUE(controller->Initialize());
        ASSERT_FALSE(view.calls.empty());
        EXPECT_EQ(view.calls.front(), c.box);
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), c.box), 1);
        EXPECT_EQ(view.calls.at(1), "Box Lookhaven S166") << "then the start finds no address";
        EXPECT_EQ(LogCount(c.item), before + 1);
        EXPECT_NE(Log().find("<Filename>DlgOpcionServer</Filename>\n    <Function>"
                             "CDlgOpcionServer::OnInitDialog</Function>\n    <Entry>" +
                             std::string(c.item)),
                  std::string::npos);
        controller.reset();
    }
}

// Listing the devices and starting the capture fail one after the other, and each has its own box.
// The server had already started, so the controller must take it down again.
TEST_F(ControllerTest, NoCaptureDeviceReportsBothFailuresAndStopsTheServer) {
    backend->devices.clear();
    EXPECT_TRUE(Make().Initialize());
    std::vector<std::string> boxes;
    // Keeps only the boxes, since their order and number matter here and the view calls between
    // them do not.
    std::copy_if(view.calls.begin(), view.calls.end(), std::back_inserter(boxes),
                 [](const std::string& call) { return call.rfind("Box", 0) == 0; });
    EXPECT_EQ(boxes, (std::vector<std::string>{"Box Error: 0x000005 S105", "Box Error:0x000006 S106"}));
    EXPECT_EQ(LogCount("Error listando dispositivos de captura"), 1);
    EXPECT_EQ(LogCount("Error iniciando filtro de Video"), 1);
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_TRUE(view.Saw("ServerStopped"));
    EXPECT_TRUE(view.Saw("StoppedIcons"));
    EXPECT_FALSE(controller->HasWebServer());
}

// The limits are tried from both sides. "80abc" is accepted, so text after the digits does not
// spoil a number that is in range, while an empty field is refused.
TEST_F(ControllerTest, PortsOutsideOneTo65535AreRefused) {
    struct Case {
        const char* port;
        bool accepted;
    };
    for (const Case& c : {Case{"0", false}, Case{"65536", false}, Case{"", false}, Case{"-1", false},
                          Case{"65535", true}, Case{"80abc", true}}) {
        SCOPED_TRACE(c.port);
        config.SetString("SERVER", "PORT", c.port);
        // Assigned in place, so the references held by the previous case's servers stay valid
        // until Make replaces their controller.
        servers = ServerRecord{};
        view.calls.clear();
        Make().LoadServerOptions();
        EXPECT_EQ(controller->StartServer(), c.accepted);
        EXPECT_EQ(view.Saw("Box Lookhaven S167"), !c.accepted);
        EXPECT_EQ(servers.inits.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(controller->GetServerState(), c.accepted ? 2 : 0);
    }
    // The log holds the ordinal sign as the single byte BA, not as a UTF-8 pair, so the search
    // text has to spell that byte out.
    EXPECT_NE(Log().find("<Entry>No se ha iniciado servidor WEB. N\xBA Puerto incorrecto</Entry>"),
              std::string::npos);
}

// A server that refuses to start is stopped once and dropped, and the capture is not started
// behind it.
TEST_F(ControllerTest, FailedServerStartIsLoggedAndLeavesNoServer) {
    servers.initResult = false;
    Make().Initialize();
    EXPECT_EQ(LogCount("No se ha iniciado servidor WEB"), 1);
    EXPECT_EQ(servers.stopped, 1);
    EXPECT_FALSE(controller->HasWebServer());
    EXPECT_FALSE(GraphRunning());
    EXPECT_TRUE(view.Saw("StoppedIcons"));
}

// The first stop is remembered, and a repeated press only repaints. Without that, the capture stop
// would be logged again.
TEST_F(ControllerTest, StopTwiceOnlyRepaintsTheSecondTime) {
    Running().OnStop();
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_EQ(controller->GetCaptureState(), 0);
    EXPECT_FALSE(GraphRunning());
    EXPECT_EQ(LogCount("Parada captura Web"), 1);

    const std::size_t before = view.calls.size();
    controller->OnStop();
    EXPECT_EQ(view.Since(before), (std::vector<std::string>{"Repaint"}));
    EXPECT_EQ(LogCount("Parada captura Web"), 1);
}

// Starting from a pause resumes the existing graph: the count of created servers stays at 1, and
// the start animation is left out because nothing was restarted.
TEST_F(ControllerTest, PauseThenStartResumesWithoutNewServerOrAnimation) {
    Running().OnPause();
    EXPECT_EQ(controller->GetCaptureState(), 1);
    EXPECT_EQ(backend->LiveGraph()->state, FakeGraphState::Paused);

    const std::size_t before = view.calls.size();
    controller->OnStart();
    EXPECT_EQ(controller->GetCaptureState(), 2);
    EXPECT_TRUE(GraphRunning());
    EXPECT_EQ(servers.created, 1);
    const auto since = view.Since(before);
    EXPECT_EQ(std::count(since.begin(), since.end(), "StartAnimation"), 0);
}

// The button still shows as pressed, but with no graph to pause the state must stay 0; a 1 here
// would make the next start resume something that does not exist.
TEST_F(ControllerTest, PauseBeforeAnyCaptureKeepsTheState) {
    addresses.clear();
    Make().Initialize();
    controller->OnPause();
    EXPECT_TRUE(view.Saw("PausePressed"));
    EXPECT_EQ(controller->GetCaptureState(), 0);
}

// A stop discards the server, so the next start makes a second one instead of reusing the first.
TEST_F(ControllerTest, StartAfterStopBeginsAFreshServer) {
    Running().OnStop();
    controller->OnStart();
    EXPECT_TRUE(view.Saw("StartAnimation"));
    EXPECT_EQ(servers.created, 2);
    EXPECT_EQ(controller->GetServerState(), 2);
    EXPECT_TRUE(GraphRunning());
    // The latch was cleared: the next stop is handled again.
    controller->OnStop();
    EXPECT_EQ(LogCount("Parada captura Web"), 2);
}

TEST_F(ControllerTest, UnplugWhileRunningStopsTheServerAndReplugKeepsItStopped) {
    Running();
    backend->Unplug("Camera");
    controller->OnGraphNotify();
    const auto box = std::find(view.calls.begin(), view.calls.end(), "Box Error! S105");
    // Needed before the next line, which looks at the call right after the box.
    ASSERT_NE(box, view.calls.end());
    EXPECT_EQ(*(box + 1), "DeviceLost");
    EXPECT_FALSE(controller->HasWebServer());
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_TRUE(view.Saw("Status 169"));
    EXPECT_TRUE(view.Saw("ServerStopped"));

    // A replugged camera brings back the capture but not the server: its state stays 0 and no
    // second server is made until the user starts again.
    backend->Replug("Camera");
    controller->OnGraphNotify();
    EXPECT_TRUE(GraphRunning());  // the engine restarts the graph by itself
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_EQ(servers.created, 1);
}

// An overlay that has not been placed gets its position from the first frame, x 0 and y equal to
// the frame's height, 240. That happens once; a position set afterwards must survive later frames.
TEST_F(ControllerTest, FramesGoToTheServerWithTheUnplacedPositionNormalisedOnce) {
    Running();
    DeliverFrame(320, 240);
    controller->OnFrameReady();
    EXPECT_EQ(servers.pictures, 1);
    EXPECT_EQ(servers.lastPictureHeight, 240);
    EXPECT_EQ(servers.lastPictureWidth, 320);
    EXPECT_EQ(controller->VideoOptions().x, 0);
    EXPECT_EQ(controller->VideoOptions().y, 240);

    controller->VideoOptions().y = 100;  // placed by the user: stays
    DeliverFrame(320, 240);
    controller->OnFrameReady();
    EXPECT_EQ(controller->VideoOptions().y, 100);
    EXPECT_EQ(servers.pictures, 2);
}

// The server may still be sending a picture while the next is composed, so each frame needs an
// image of its own. The first one is held here to see whether later frames write into it.
TEST_F(ControllerTest, TheServerKeepsTheComposedFrameItselfAndItNeverChanges) {
    Running();
    DeliverFrame(320, 240, 0x40);
    controller->OnFrameReady();
    const std::shared_ptr<const Image> first = servers.lastPicture;
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), &controller->Capture().GetCurrentImage()) << "handed over without a copy";
    // Away from the overlay's text, at the top left.
    const BgrColor firstColour = first->GetPixelColor(1, 238);
    EXPECT_EQ(firstColour, (BgrColor{0x40, 0x40, 0x40}));

    // Several frames are delivered, not one, so that an engine taking turns between a few buffers
    // would come back to the first image and be caught.
    for (unsigned char grey : {0x80, 0xC0, 0x20, 0x60}) {
        DeliverFrame(320, 240, grey);
        controller->OnFrameReady();
        EXPECT_NE(servers.lastPicture, first);
        EXPECT_EQ(servers.lastPicture->GetPixelColor(1, 238), (BgrColor{grey, grey, grey}));
    }
    EXPECT_EQ(first->GetPixelColor(1, 238), firstColour) << "a later frame was composed into it";
}

// Stopping the server alone leaves the capture running, so a frame can arrive with no receiver. It
// is still composed and only the hand-over is skipped.
TEST_F(ControllerTest, FramesWithoutServerAreComposedButHandedToNobody) {
    Running().StopWebServer();
    DeliverFrame(320, 240);
    controller->OnFrameReady();
    EXPECT_TRUE(controller->Capture().GetCurrentImage().IsValid());
    EXPECT_EQ(servers.pictures, 0);
}

TEST_F(ControllerTest, CloseWhileRunningStopsBothAndSavesBothSections) {
    config.SetString("SERVER", "PORT", "9090");
    // The plain password is not stored: closing runs it through the hash given in Make, whose
    // result is checked below.
    Running().ServerOptions().OnPasswordEdited("new secret");
    controller->OnClose();

    EXPECT_EQ(LogCount("Parada captura web"), 1);
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 1);
    EXPECT_EQ(servers.stopped, 1);
    EXPECT_FALSE(GraphRunning());
    EXPECT_TRUE(view.Saw("SavePosition"));
    EXPECT_EQ(config.GetString("SERVER", "PORT", "?"), "9090");
    EXPECT_EQ(config.GetString("SERVER", "IP", "?"), "127.0.0.1");
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "MD5(new secret)");
    EXPECT_EQ(config.GetString("VIDEO", "DEVICE", "?"), "Camera");
    EXPECT_EQ(config.GetInt("VIDEO\\SIZE", "WIDHT", 0), 320);
    EXPECT_EQ(config.GetString("VIDEO", "FPS", "?"), "15");
}

// Stopping logs "Web" and closing logs "web", so the count of 1 is the close's own entry. The
// server was already gone and must not be reported as finished again.
TEST_F(ControllerTest, CloseWhenStoppedLogsOnlyTheCaptureStop) {
    Running().OnStop();
    controller->OnClose();
    EXPECT_EQ(LogCount("Parada captura web"), 1);
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 0);
}

// Version 7.0 is below the required 8.0. The check comes after the server's start, so the server
// is still running when the window is asked to close, and OnClose has to stop it.
TEST_F(ControllerTest, OldCaptureFrameworkClosesTheWindow) {
    dx.diagnostics = DxDiagnostics{7, 0, std::string()};
    EXPECT_FALSE(Make().Initialize());
    EXPECT_TRUE(view.Saw("Box Error: 0x000002 S124"));
    EXPECT_EQ(view.calls.back(), "RequestClose");
    EXPECT_EQ(controller->GetServerState(), 2);  // started before the check; the close stops it
    controller->OnClose();
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 1);
}

// The framework fails before the video options are made, so code that runs after this must ask
// HasVideoOptions first.
TEST_F(ControllerTest, CaptureFrameworkThatCannotStartClosesTheWindow) {
    backend->initializeFails = true;
    EXPECT_FALSE(Make().Initialize());
    EXPECT_TRUE(view.Saw("Box Error: 0x000004  S125"));
    EXPECT_EQ(LogCount("Error initializate COM objets!"), 1);
    EXPECT_EQ(view.calls.back(), "RequestClose");
    EXPECT_FALSE(controller->HasVideoOptions());
}

// The server does not stay up without pictures: a failed run takes it down and the view is told.
TEST_F(ControllerTest, FailedCaptureStartStopsTheServer) {
    backend->runFails = true;
    Make().Initialize();
    EXPECT_EQ(controller->GetCaptureState(), 0);
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_TRUE(view.Saw("ServerStopped"));
}

// A restart replaces the server, and the capture runs again afterwards with the options as they
// stand in memory, without saving them first.
TEST_F(ControllerTest, PanelRestartStartsAFreshServerWithTheChangedSettings) {
    Running().ServerOptions().wapEnabled = true;
    controller->RestartServer();
    EXPECT_EQ(servers.created, 2);
    EXPECT_EQ(servers.stopped, 1);
    // The separators stay when user and password are empty, hence the three spaces before wap.
    EXPECT_EQ(servers.inits.back(), "127.0.0.1:8080 " + folder + "/root   wap");
    EXPECT_EQ(controller->GetCaptureState(), 2);
    EXPECT_TRUE(GraphRunning());

    // A port that is refused turns the restart into a stop: the old server is gone, no new one
    // comes, and the capture ends with it.
    controller->ServerOptions().portText = "0";
    controller->RestartServer();
    EXPECT_EQ(controller->GetServerState(), 0);
    EXPECT_EQ(controller->GetCaptureState(), 0);
    EXPECT_FALSE(GraphRunning());
}

// Only the capture is rebuilt, so the server count stays at 1. When the graph cannot run, the
// engine must report itself stopped and not keep the former graph.
TEST_F(ControllerTest, CaptureRestartTakesTheChosenSizeAndAFailureLeavesItStopped) {
    Running().VideoOptions().ChooseSize(1);
    controller->RestartCapture();
    ASSERT_TRUE(GraphRunning());
    EXPECT_EQ(backend->LiveGraph()->format.width, 640);
    EXPECT_EQ(servers.created, 1);

    backend->runFails = true;
    controller->RestartCapture();
    EXPECT_FALSE(GraphRunning());
    EXPECT_TRUE(controller->Capture().IsStopped());
}

// The same request is made twice, running and stopped. Stopping drops the graph that holds the
// device, so the second request must not open the dialog.
TEST_F(ControllerTest, DeviceControlsOnlyWhileCaptureIsNotStopped) {
    Running().ShowDeviceProperties();
    EXPECT_TRUE(view.Saw("DeviceControls"));
    view.calls.clear();
    controller->OnStop();
    controller->ShowDeviceProperties();
    EXPECT_FALSE(view.Saw("DeviceControls"));
}

}  // namespace

namespace {

// The address is bound with port 0, which lets the system choose a free one; getsockname then
// reads the choice, in network byte order. The socket is closed so that the RTSP server can bind
// the number itself.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

// RTSP has no switch of its own in the controller: it must end in each way that ends the web
// streams. Each case starts a whole controller, checks that RTSP runs, applies one ending and
// checks that it has stopped.
TEST_F(ControllerTest, RtspRunsWithTheServerAndEndsWhereTheMjpegStreamsEnd) {
    struct Case {
        const char* what;
        std::function<void(FakeCaptureBackend&, CLookhavenController&)> end;
    };
    const Case cases[] = {
        {"Stop", [](FakeCaptureBackend&, CLookhavenController& c) { c.OnStop(); }},
        {"device loss",
         [](FakeCaptureBackend& camera, CLookhavenController& c) {
             camera.Unplug("Camera");
             c.OnGraphNotify();
         }},
        {"the window's close", [](FakeCaptureBackend&, CLookhavenController& c) { c.OnClose(); }},
        {"the panels' server restart, until it starts again",
         [](FakeCaptureBackend&, CLookhavenController& c) {
             // The two stopping steps are called directly, because RestartServer would start RTSP
             // again before the check could see it stopped.
             c.StopCapture();
             c.StopWebServer();
         }},
    };
    servers.settingsFile = folder + "/WebServer.config.xml";
    config.SetString("SERVER", "IP", "127.0.0.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the file before the controller starts, so the complete text
            // is on disk when the port is read. A new port is taken for each case.
            std::ofstream settings(servers.settingsFile);
            settings << "<?xml version=\"1.0\"?><WebServer><LIVE><RtspPort>" << FreeLoopbackPort()
                     << "</RtspPort></LIVE></WebServer>";
        }
        CLookhavenController& running = Running();
        ASSERT_TRUE(running.LiveVideo().IsRunning());
        c.end(*backend, running);
        EXPECT_FALSE(running.LiveVideo().IsRunning());
        controller.reset();
        // One ending unplugs the camera, so the next case gets a new backend with the camera
        // present. The controller using the old one is dropped first.
        backend = std::make_shared<FakeCaptureBackend>();
        backend->devices.push_back({"Camera", {{320, 240, k30Fps, true}, {640, 480, k30Fps, true}}, {}, true});
    }
    EXPECT_NE(Log().find("RTSP on rtsp://127.0.0.1:"), std::string::npos);
}

// WebRTC runs without RTSP; a browser's session ends within 2 s of whatever
// ends the MJPEG streams, and the WHEP address is taken back first.
TEST_F(ControllerTest, WebRtcSessionsEndWithinTwoSecondsWhereTheMjpegStreamsEnd) {
    struct Case {
        const char* what;
        std::function<void(FakeCaptureBackend&, CLookhavenController&)> end;
    };
    const Case cases[] = {
        {"Stop", [](FakeCaptureBackend&, CLookhavenController& c) { c.OnStop(); }},
        {"device loss",
         [](FakeCaptureBackend& camera, CLookhavenController& c) {
             camera.Unplug("Camera");
             c.OnGraphNotify();
         }},
        {"the window's close", [](FakeCaptureBackend&, CLookhavenController& c) { c.OnClose(); }},
    };
    servers.settingsFile = folder + "/WebServer.config.xml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Port 0 turns RTSP off and shows that WebRTC does not depend on it.
    std::ofstream(servers.settingsFile)
        << "<?xml version=\"1.0\"?><WebServer><LIVE><RtspPort>0</RtspPort></LIVE></WebServer>";
    // The session is offered on this address, which keeps the connection between both ends inside
    // the machine.
    config.SetString("SERVER", "IP", "127.0.0.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLookhavenController& running = Running();
        ASSERT_TRUE(servers.whep);
        WebRtcReceiver browser;
        // Fulfilled by the session's end callback. It can be set once only, so a session must
        // report its end a single time.
        std::promise<void> ended;
        const IWhepSessions::Answer answer = servers.whep->Offer(
            browser.MakeOffer(), [&ended](std::uint64_t) { ended.set_value(); });
        ASSERT_EQ(answer.outcome, IWhepSessions::Answer::Outcome::Created) << answer.error;
        ASSERT_TRUE(browser.Accept(answer.sdp));
        // Taken before the ending starts, so the two seconds include the time the controller's own
        // stop needs and not just the wait after it.
        const auto before = std::chrono::steady_clock::now();
        c.end(*backend, running);
        EXPECT_EQ(ended.get_future().wait_until(before + std::chrono::seconds(2)),
                  std::future_status::ready);
        // The server no longer holds the sessions object, so a browser that asks now finds no
        // session to join.
        EXPECT_FALSE(servers.whep);
        EXPECT_FALSE(running.LiveVideo().WebRtcRunning());
        controller.reset();
        backend = std::make_shared<FakeCaptureBackend>();
        backend->devices.push_back({"Camera", {{320, 240, k30Fps, true}, {640, 480, k30Fps, true}}, {}, true});
    }
    // The line break is part of the logged text. One entry for each of the three cases.
    EXPECT_EQ(LogCount("WebRTC at /whep, host candidates on 127.0.0.1, no STUN server\n"), 3);
}

// Port 0 is a valid setting and not an error: the start goes through as usual, and a single log
// entry explains why RTSP is not there.
TEST_F(ControllerTest, RtspPortZeroLeavesRtspOffAndSaysSo) {
    servers.settingsFile = folder + "/WebServer.config.xml";
    std::ofstream(servers.settingsFile)
        << "<?xml version=\"1.0\"?><WebServer><LIVE><RtspPort>0</RtspPort></LIVE></WebServer>";
    Running();
    EXPECT_FALSE(controller->LiveVideo().IsRunning());
    EXPECT_EQ(LogCount("RTSP is off (LIVE/RtspPort is 0)\n"), 1);
}
