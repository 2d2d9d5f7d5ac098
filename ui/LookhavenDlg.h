#pragma once
// The main window: the video area with the start, pause and stop buttons, the
// indicator lights and status line, the option panels beside the video when
// the window is widened, and the notification-area icon with its menu when it
// is minimised. The sequences (server and capture start and stop, frames to
// the web server, device loss, the close handling) are the controller's; the
// window shows what it is told and turns the user's commands into its calls.
//
// Run it with Create(), show() and the application's event loop; `finished`
// is emitted once the close handling has run.
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>

#include "LookhavenController.h"
#include "MainWindowLooks.h"
#include "MainView.h"
#include "QtCaptureWindow.h"
#include "TrayDialog.h"

class CAnimationControl;
class CDlgOpcionServer;
class CDlgOpcionVideo;
class CDlgVistaPrevia;
class CIconStatic;
class CSkinButton;
class CSkinPanelDialog;
class CStatusLine;
class CVideoArea;

// The waits of the start-up and of the start command, in milliseconds. They
// block the window; tests shorten them.
struct MainWindowTiming {
    int splashFirstMs = 1000;  // before the first text
    int splashStepMs = 1000;   // after each text but the last
    int splashLastMs = 1500;   // after the last text
    int splashFadeInMs = 500;
    int splashFadeOutMs = 200;
    int startWaitMs = 1000;  // the start animation's wait before the server starts
};

// What the window runs with: the real parts in the program, doubles in tests.
struct MainWindowParts {
    std::shared_ptr<ICaptureBackend> captureBackend;
    WebServerFactory serverFactory;
    IDxPlatform* dxPlatform = nullptr;
    std::string programFolder;
    std::vector<std::string> localAddresses;
    LocalAddressFailure addressFailure = LocalAddressFailure::kNone;
    PasswordDigestFn passwordDigest;
    // This run's address and port, instead of the stored ones (the command line).
    std::optional<std::string> address;
    std::optional<std::string> port;
    MainWindowTiming timing;
};

class CLookhavenDlg : public CTrayDialog, public IMainView {
    Q_OBJECT
public:
    explicit CLookhavenDlg(MainWindowParts parts);
    ~CLookhavenDlg() override;

    void OnCommand(int commandId) override;

    // Widens the window to show the option panels, or narrows it back.
    void ToggleOptionsPanel();
    void LoadWindowPosition();
    // Greys the tray menu's start item while running, its stop and pause otherwise.
    void EnableTrayMenuItems(bool running);

    // IMainView
    void ShowMessage(const std::string& text, const std::string& caption,
                     unsigned flags) override;
    void SetStatusText(int stringNumber) override;
    void ShowServerStopped() override;
    void ShowCaptureRunning() override;
    void ShowStoppedIcons() override;
    void ShowPausePressed() override;
    void ShowStopPressed() override;
    void PlayStartAnimation() override;
    void Repaint() override;
    void RequestClose() override;
    // False when the position could not be stored.
    bool SaveWindowPosition() override;

    // What tests and the screenshots look at.
    CLookhavenController& Controller() { return m_controller; }
    CVideoArea* VideoArea() const { return m_videoArea; }
    CAnimationControl* Animation() const { return m_animation; }
    CSkinButton* Button(int commandId) const;
    CIconStatic* LightA() const { return m_lightA; }
    CIconStatic* LightB() const { return m_lightB; }
    CStatusLine* StatusLine() const { return m_statusLine; }
    CDlgOpcionServer* ServerPanel() const { return m_serverPanel.get(); }
    CDlgOpcionVideo* VideoPanel() const { return m_videoPanel.get(); }
    CSkinPanelDialog* InfoPanel() const { return m_infoPanel.get(); }
    CDlgVistaPrevia* Preview() const { return m_preview.get(); }
    int WindowIconNumber() const { return m_windowIcon; }
    bool IsPanelExpanded() const { return m_panelExpanded; }
    int NarrowWidth() const;
    int FullWidth() const { return m_background.width(); }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void reject() override;

private:
    void ShowSplash();
    void InitLayout();
    bool CreatePanels();
    CSkinButton* AddButton(int commandId, const QRect& place, int toolTipText);
    void SetButtonLook(CSkinButton* button, mainwnd::ButtonLook look);
    void SelectTab(int tabCommand);
    void PlaceLights();
    void ShowLightsFor(bool serverRunning);
    void SetWindowIconNumber(int number);
    void ShowPreview();
    void ShowAbout();
    void RunCloseHandling();
    // Blocks for `ms` (the splash's and the start's waits): commands that come
    // meanwhile are dropped and a close waits until the end.
    void WaitBusy(int ms);

    MainWindowTiming m_timing;
    std::optional<std::string> m_address;
    std::optional<std::string> m_port;
    QPixmap m_background;
    CQtCaptureWindow m_captureWindow;
    CLookhavenController m_controller;

    QPoint m_position;
    bool m_panelExpanded = false;
    bool m_closed = false;
    bool m_busy = false;
    bool m_closeDeferred = false;
    int m_windowIcon = 0;

    CVideoArea* m_videoArea = nullptr;
    CAnimationControl* m_animation = nullptr;
    CStatusLine* m_statusLine = nullptr;
    CIconStatic* m_lightA = nullptr;
    CIconStatic* m_lightB = nullptr;
    CSkinButton* m_pauseButton = nullptr;
    CSkinButton* m_startButton = nullptr;
    CSkinButton* m_stopButton = nullptr;
    CSkinButton* m_expandButton = nullptr;

    std::unique_ptr<CSkinPanelDialog> m_infoPanel;
    std::unique_ptr<CDlgOpcionServer> m_serverPanel;
    std::unique_ptr<CDlgOpcionVideo> m_videoPanel;
    std::unique_ptr<CDlgVistaPrevia> m_preview;
};
