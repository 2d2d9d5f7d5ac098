#pragma once
// The main window's sequences without the window: the start-up of server and
// capture, start, pause and stop, the road of each frame to the web server,
// device loss and the close handling. It owns the capture engine, the web
// server and the option models; the window (or the headless run) shows what
// the view calls say. Everything runs on the UI thread.
#include <memory>
#include <string>
#include <vector>

#include "CaptureBackend.h"
#include "CaptureWindow.h"
#include "DxPlatform.h"
#include "LiveVideo.h"
#include "LocalAddresses.h"
#include "MainView.h"
#include "ServerOptions.h"
#include "VideoOptions.h"
#include "VideoCapture.h"
#include "WebServerSeam.h"

struct ControllerSetup {
    std::string programFolder;                // default root folder lives below it
    std::vector<std::string> localAddresses;  // offered by the server options
    LogicalFont panelFont;                    // the video options' own font
    PasswordDigestFn passwordDigest;
    LocalAddressFailure addressFailure = LocalAddressFailure::kNone;  // why the list is empty
};

class CLookhavenController {
public:
    enum ServerState { kServerStopped = 0, kServerRunning = 2 };
    enum CaptureState { kCaptureStopped = 0, kCapturePaused = 1, kCaptureRunning = 2 };

    CLookhavenController(IMainView& view, ICaptureWindow& window,
                         std::shared_ptr<ICaptureBackend> captureBackend,
                         WebServerFactory serverFactory, IDxPlatform& dxPlatform,
                         ControllerSetup setup);
    ~CLookhavenController();
    CLookhavenController(const CLookhavenController&) = delete;
    CLookhavenController& operator=(const CLookhavenController&) = delete;

    // The server options panel's load; Initialize does it when nobody did. A
    // failure to read the machine's addresses is reported here, once.
    void LoadServerOptions();

    // The main window's initialisation once its panels exist: server options
    // loaded, server started, DirectX-class and capture framework checked,
    // devices and sizes listed, video options loaded and capture started when
    // the server runs. False when the window must close (it was asked to).
    bool Initialize();

    bool StartServer();
    void StopWebServer();
    bool StartWebCapture();
    void StopCapture();

    // The option panels' restart after a server setting changed: capture and
    // server stopped, the server started and, if it started, capture.
    void RestartServer();
    // The video panel's restart after a device, size or frame-rate change: the
    // engine stopped and started with the chosen indices, paused again when it
    // was paused. A failure leaves it stopped and is not reported here; the
    // window shows it through its controls. While capture is stopped nothing
    // starts: the choice waits for the next start.
    void RestartCapture();
    // The device's own controls, only while a graph exists (capture not stopped).
    void ShowDeviceProperties();
    // The digest the server options store a typed password as.
    const PasswordDigestFn& PasswordDigest() const { return m_setup.passwordDigest; }

    // Commands.
    void OnStart();
    void OnPause();
    void OnStop();
    // The close handling: capture and server stopped, position and both
    // option sections saved.
    void OnClose();

    // Notifications of the capture window.
    void OnFrameReady();
    void OnGraphNotify();
    void OnDeviceLost();

    int GetServerState() const { return m_serverState; }
    int GetCaptureState() const { return m_captureState; }
    CServerOptions& ServerOptions() { return m_serverOptions; }
    CVideoOptions& VideoOptions() { return m_videoOptions; }
    bool HasVideoOptions() const { return m_hasVideoOptions; }
    CVideoCapture& Capture() { return m_capture; }
    bool HasWebServer() const { return m_server != nullptr; }
    bool WebServerUsesTls() const { return m_server != nullptr && m_server->UsesTls(); }
    const CLiveVideo& LiveVideo() const { return m_live; }

private:
    void Box(int textNumber, const std::string& caption, unsigned flags);
    void FailInitialisation(int textNumber, const std::string& caption, unsigned flags);
    void LoadVideoOptions();
    void ReportAddressFailure();

    IMainView& m_view;
    ICaptureWindow& m_window;
    std::shared_ptr<ICaptureBackend> m_captureBackend;
    WebServerFactory m_serverFactory;
    IDxPlatform& m_dxPlatform;
    ControllerSetup m_setup;

    int m_serverState = kServerStopped;
    int m_captureState = kCaptureStopped;
    bool m_stopLatch = false;

    CVideoCapture m_capture;
    std::unique_ptr<IWebServer> m_server;  // exists from StartServer to StopWebServer
    CLiveVideo m_live;  // runs while m_server does
    CServerOptions m_serverOptions;
    bool m_serverOptionsLoaded = false;
    CVideoOptions m_videoOptions;
    bool m_hasVideoOptions = false;  // the video options are loaded (after the device list)
};
