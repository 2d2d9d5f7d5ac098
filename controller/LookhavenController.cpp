/*
 * Drives the main window's sequences, keeping the web server, the live stream and the capture
 * engine in step. The server starts first and capture follows only if it runs; the full stop
 * sequences end capture before the server. The live stream starts after InitServer succeeds and
 * stops before the server does. Each frame goes from the capture window's notification through the
 * engine, which applies the overlay, to both the live encoder and the web server. m_serverState
 * and m_captureState record what the sequences reached, and later commands branch on them.
 */
#include "LookhavenController.h"

#include "CXmlConfig.h"
#include "DxVersion.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "OptionText.h"
#include "Resources.h"

namespace {

constexpr const char* kUnit = "LookhavenDlg";
constexpr const char* kInitDialog = "CLookhavenDlg::OnInitDialog";
constexpr const char* kStartServer = "CLookhavenDlg::StartServer";
constexpr const char* kStopCommand = "CLookhavenDlg::OnBnClickedBtnPlay";
constexpr const char* kClose = "CLookhavenDlg::OnClose";

// Strings of the resource library.
constexpr int kTextNoDevice = 105;
constexpr int kTextSizesFailed = 106;
constexpr int kTextNoCaptureFramework = 124;
constexpr int kTextFrameworkInitFailed = 125;
constexpr int kTextBadAddress = 166;
constexpr int kTextBadPort = 167;
constexpr int kStatusRunning = 168;
constexpr int kStatusStopped = 169;
constexpr int kStatusPaused = 190;
constexpr int kTextAddressesUnreadable = 173;
constexpr int kTextNetworkUnavailable = 174;

// Boxes the application owns carry its name.
constexpr const char* kAppCaption = "Lookhaven";

void Log(const char* entry, const char* function) { g_LogXML.AddItem(entry, kUnit, function); }

}  // namespace

// One backend is shared by two members: the controller initialises it through m_captureBackend and
// the engine captures with it. Members are initialised in declaration order, so the copy into
// m_captureBackend happens before the move into m_capture; declaring them the other way round
// would leave m_captureBackend null.
CLookhavenController::CLookhavenController(IMainView& view, ICaptureWindow& window,
                                           std::shared_ptr<ICaptureBackend> captureBackend,
                                           WebServerFactory serverFactory,
                                           IDxPlatform& dxPlatform, ControllerSetup setup)
    : m_view(view),
      m_window(window),
      m_captureBackend(captureBackend),
      m_serverFactory(std::move(serverFactory)),
      m_dxPlatform(dxPlatform),
      m_setup(std::move(setup)),
      m_capture(std::move(captureBackend)) {
    m_serverOptions.addresses = m_setup.localAddresses;
}

CLookhavenController::~CLookhavenController() {
    // The engine's graph must not outlive its window; the close handling
    // normally did this already.
    m_capture.Stop();
    // Before the server, because stopping the live stream calls back into it to withdraw the
    // WebRTC sessions.
    m_live.Stop();
    if (m_server) m_server->StopServer();
}

void CLookhavenController::Box(int textNumber, const std::string& caption, unsigned flags) {
    m_view.ShowMessage(g_Resources.LoadString(textNumber), caption, flags);
}

// Shows the reason, then asks the window to close. The caller must still return false itself.
void CLookhavenController::FailInitialisation(int textNumber, const std::string& caption,
                                              unsigned flags) {
    Box(textNumber, caption, flags);
    m_view.RequestClose();
}

void CLookhavenController::ReportAddressFailure() {
    constexpr const char* kPanelUnit = "DlgOpcionServer";
    constexpr const char* kPanelInit = "CDlgOpcionServer::OnInitDialog";
    switch (m_setup.addressFailure) {
        case LocalAddressFailure::kNone:
            return;
        case LocalAddressFailure::kNetworkUnavailable:
            Box(kTextNetworkUnavailable, "Error: 0x000001 ", kMbOk);
            g_LogXML.AddItem("WSAStartup failed!", kPanelUnit, kPanelInit);
            return;
        case LocalAddressFailure::kUnreadable:
            Box(kTextAddressesUnreadable, "Error: 0x000002 ", kMbOk);
            g_LogXML.AddItem("Impossible to get IP address!", kPanelUnit, kPanelInit);
            return;
    }
}

void CLookhavenController::LoadServerOptions() {
    ReportAddressFailure();
    m_serverOptions.LoadSettings(g_ConfigXML, m_setup.programFolder);
    m_serverOptionsLoaded = true;
}

bool CLookhavenController::Initialize() {
    if (!m_serverOptionsLoaded) LoadServerOptions();

    // Started ahead of the checks below, with capture still stopped, so the encoder gets a rate of
    // 0 for now. A false return further down leaves the server running until OnClose or the
    // destructor stops it.
    StartServer();

    std::uint32_t dxVersion = 0;
    char dxText[10];
    if (FAILED(GetDXVersion(m_dxPlatform, &dxVersion, dxText, sizeof dxText))) {
        FailInitialisation(kTextNoCaptureFramework, "Error: 0x000003", kMbIconInformation);
        return false;
    }
    // 8.0 itself passes. A machine where no marker file was found arrives here with 0 and is
    // refused, although GetDXVersion succeeded.
    if (dxVersion < kDxVersion80) {
        FailInitialisation(kTextNoCaptureFramework, "Error: 0x000002", kMbIconInformation);
        return false;
    }

    if (!m_captureBackend->Initialize()) {
        Log("Error initializate COM objets!", kInitDialog);
        FailInitialisation(kTextFrameworkInitFailed, "Error: 0x000004 ", kMbOk);
        return false;
    }

    // Not fatal: after the message the start-up goes on, and Initialize can still return true.
    if (FAILED(m_capture.EnumerateDevices())) {
        Log("Error listando dispositivos de captura", kInitDialog);
        Box(kTextNoDevice, "Error: 0x000005", kMbOk);
    }
    Log("Listados dispositivos", kInitDialog);

    // Hands the stored width, height and frame rate to the engine, so it must come before
    // EnumerateSizes and Start.
    LoadVideoOptions();

    // The saved device may have been unplugged since; an unlisted name is replaced by the empty
    // one.
    std::string device = m_videoOptions.deviceText;
    if (!m_capture.IsDeviceListed(device)) device.clear();  // the first listed device
    if (FAILED(m_capture.EnumerateSizes(device))) {
        Log("Error iniciando filtro de Video", kInitDialog);
        Box(kTextSizesFailed, "Error:0x000006", kMbOk);
        // Sets m_serverState to stopped if a server was there, which sends the test below to the
        // stopped icons instead of starting capture. The window stays open.
        StopWebServer();
    }

    double frameRate = m_capture.GetFrameRate();
    m_videoOptions.SyncFromEngine(m_capture.GetDeviceNames(), m_capture.GetSizes(),
                                  m_capture.GetWidth(), m_capture.GetHeight(), frameRate,
                                  m_capture.GetDefaultFrameRate());
    m_capture.SetFrameRate(frameRate);

    if (m_serverState == kServerRunning) {
        StartWebCapture();
    } else {
        m_view.ShowStoppedIcons();
    }
    Log("Creados dialogos de opciones", kInitDialog);
    return true;
}

void CLookhavenController::LoadVideoOptions() {
    const CVideoOptions::CaptureRequest request =
        m_videoOptions.LoadSettings(g_ConfigXML, m_setup.panelFont);
    m_capture.SetWidth(request.width);
    m_capture.SetHeight(request.height);
    m_capture.SetFrameRate(request.frameRate);
    // From here on OnFrameReady processes frames and OnClose saves the video section.
    m_hasVideoOptions = true;
}

bool CLookhavenController::StartServer() {
    // StopWebServer also drops m_server, so the next line asks the factory for a new one. The
    // failure paths below drop it as well, so no half-started server is left.
    if (m_serverState == kServerRunning) StopWebServer();  // a start begins with a fresh server
    if (!m_server) m_server = m_serverFactory();

    const std::string address = m_serverOptions.SelectedAddressText();
    if (address.empty()) {
        Box(kTextBadAddress, kAppCaption, kMbOk);
        Log("No se ha iniciado servidor WEB. IP incorrecta.", kStartServer);
        StopWebServer();
        return false;
    }
    // Negative numbers are refused with 0 and the numbers above 65535.
    const int port = ParsePort(m_serverOptions.portText);
    if (port == 0) {
        Log("No se ha iniciado servidor WEB. Nº Puerto incorrecto", kStartServer);
        Box(kTextBadPort, kAppCaption, kMbOk);
        StopWebServer();
        return false;
    }

    if (m_server->InitServer(&g_LogXML, address, port, m_serverOptions.directoryText,
                             m_serverOptions.userText, m_serverOptions.StoredPasswordDigest(),
                             m_serverOptions.wapEnabled)) {
        Log("Iniciado Servidor Web", kStartServer);
        m_serverState = kServerRunning;
        // A server started while capture runs or is paused passes on the negotiated rate.
        // Otherwise it passes 0, and StartWebCapture announces the rate later.
        const double captureRate =
            m_captureState == kCaptureStopped ? 0 : m_capture.GetFrameRate();
        m_live.Start(&g_LogXML, {address, m_serverOptions.userText,
                                 m_serverOptions.StoredPasswordDigest(), captureRate,
                                 m_server->SharedWithLive()});
        return true;
    }
    Log("No se ha iniciado servidor WEB", kStartServer);
    StopWebServer();
    return false;
}

void CLookhavenController::StopWebServer() {
    m_live.Stop();  // its sessions end with the MJPEG streams
    // Without a server the status text and the server state are left alone, so a repeated call
    // only repaints.
    if (m_server) {
        m_server->StopServer();
        m_serverState = kServerStopped;
        m_server.reset();
        m_view.SetStatusText(kStatusStopped);
        m_view.ShowServerStopped();
    }
    m_view.Repaint();
}

bool CLookhavenController::StartWebCapture() {
    // The engine may still hold a graph, for instance a paused one when OnStart resumes.
    m_capture.Stop();
    if (FAILED(m_capture.Start(&m_window, m_videoOptions.deviceIndex,
                                      m_videoOptions.sizeIndex))) {
        m_captureState = kCaptureStopped;
        m_capture.Stop();
        // A server without pictures is not kept, so a failed capture start takes it down too.
        // RestartCapture, by contrast, leaves the server running when its start fails.
        StopWebServer();
        return false;
    }
    m_captureState = kCaptureRunning;
    // Only now is the rate known; the encoder was built before capture started.
    m_live.CaptureStarted(m_capture.GetFrameRate());
    m_view.SetStatusText(kStatusRunning);
    m_view.ShowCaptureRunning();
    m_view.Repaint();
    return true;
}

void CLookhavenController::StopCapture() {
    m_capture.Stop();
    m_captureState = kCaptureStopped;
}

void CLookhavenController::RestartServer() {
    // Capture goes first, so m_captureState is stopped when StartServer picks the rate for the
    // encoder and the old rate is not handed over.
    StopCapture();
    StopWebServer();
    if (StartServer()) StartWebCapture();
}

void CLookhavenController::RestartCapture() {
    if (m_captureState == kCaptureStopped) {
        // The window says stopped: no camera may run behind it.
        m_capture.SelectSize(m_videoOptions.sizeIndex);
        return;
    }
    m_capture.Stop();
    if (FAILED(m_capture.Start(&m_window, m_videoOptions.deviceIndex, m_videoOptions.sizeIndex))) {
        m_capture.Stop();  // a half-built graph would still hold the device
        return;
    }
    m_live.CaptureStarted(m_capture.GetFrameRate());
    // Start leaves the new graph running, so the pause has to be applied again to match
    // m_captureState.
    if (m_captureState == kCapturePaused) m_capture.Pause();
}

void CLookhavenController::ShowDeviceProperties() {
    // Asks the engine rather than m_captureState, since the dialog needs the engine's own graph.
    if (!m_capture.IsStopped()) m_capture.ShowDeviceProperties(&m_window);
}

void CLookhavenController::OnStart() {
    // Resuming restarts only the capture; the web server and its viewers' connections are not
    // touched.
    if (m_captureState == kCapturePaused) {
        StartWebCapture();
        return;
    }
    m_stopLatch = false;
    m_view.PlayStartAnimation();
    // Replaces a server that is already running. The state is tested afterwards because a bad
    // address or port leaves it stopped.
    StartServer();
    if (m_serverState == kServerRunning) StartWebCapture();
}

void CLookhavenController::OnPause() {
    m_view.ShowPausePressed();
    // The button shows as pressed either way, but the state and status text change only if the
    // engine did pause.
    if (SUCCEEDED(m_capture.Pause())) {
        m_captureState = kCapturePaused;
        m_view.SetStatusText(kStatusPaused);
    }
}

void CLookhavenController::OnStop() {
    // The latch makes a second press do no more than repaint, until OnStart clears it.
    if (!m_stopLatch) {
        m_stopLatch = true;
        StopCapture();
        Log("Parada captura Web", kStopCommand);
        StopWebServer();
        m_view.ShowStopPressed();
        m_view.ShowStoppedIcons();
    }
    m_view.Repaint();
}

void CLookhavenController::OnClose() {
    // Capture stops first, so no new frames are produced while the live stream and the server go
    // down.
    m_capture.Stop();
    Log("Parada captura web", kClose);
    m_live.Stop();
    if (m_server) {
        m_server->StopServer();
        Log("Finalizado Servidor Web", kClose);
        m_server.reset();
        m_serverState = kServerStopped;
    }
    m_view.SaveWindowPosition();
    m_serverOptions.SaveSettings(g_ConfigXML, m_setup.passwordDigest);
    // If start-up ended before the video options were loaded, saving would overwrite the stored
    // section with values that never came from it.
    if (m_hasVideoOptions) {
        m_videoOptions.SaveSettings(g_ConfigXML, m_capture.GetWidth(), m_capture.GetHeight());
    }
}

void CLookhavenController::OnFrameReady() {
    if (!m_hasVideoOptions) return;
    const OverlaySettings overlay =
        m_videoOptions.PrepareOverlay(m_capture.GetWidth(), m_capture.GetHeight());
    // ProcessFrame stands left of the &&, so the frame is processed even when there is no web
    // server to receive it.
    if (m_capture.ProcessFrame(overlay) && m_server) {
        // The same frame, not a copy, for the web server and the H.264 encode.
        std::shared_ptr<const Image> frame = m_capture.GetCurrentFrame();
        m_live.SetPicture(frame, m_capture.GetCurrentCaptureTime());
        // The last use of the pointer, hence the move; the live stream above received its own
        // reference. This call takes height before width.
        m_server->SetPicture(std::move(frame), m_capture.GetHeight(), m_capture.GetWidth());
    }
}

void CLookhavenController::OnGraphNotify() {
    m_capture.HandleGraphEvent(&m_window, m_videoOptions.deviceIndex, m_videoOptions.sizeIndex);
}

void CLookhavenController::OnDeviceLost() {
    // The engine stopped itself when the device went.
    m_captureState = kCaptureStopped;
    // Ends the live stream as well and shows the server as stopped; a new start is left to the
    // user.
    StopWebServer();
}
