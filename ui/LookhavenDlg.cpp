#include "LookhavenDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "AboutDlg.h"
#include "AnimationControl.h"
#include "BlockingWait.h"
#include "DlgOpcionServer.h"
#include "DlgOpcionVideo.h"
#include "DlgVistaPrevia.h"
#include "IconStatic.h"
#include "MenuResource.h"
#include "MessageBox.h"
#include "ResourceItems.h"
#include "SkinButton.h"
#include "SkinPanelDialog.h"
#include "VideoArea.h"

using namespace mainwnd;

namespace {

ControllerSetup SetupFrom(const MainWindowParts& parts) {
    return ControllerSetup{parts.programFolder, parts.localAddresses,
                           CDlgOpcionVideo::PanelFont(), parts.passwordDigest,
                           parts.addressFailure};
}

// The option panels are dialogs of their own that live inside this window.
template <class Panel>
void EmbedPanel(Panel& panel) {
    panel.setWindowFlags(Qt::Widget);
    panel.move(kPanelPlace);
    panel.hide();
}

}  // namespace

CLookhavenDlg::CLookhavenDlg(MainWindowParts parts)
    : CTrayDialog(kTemplate),
      m_timing(parts.timing),
      m_address(std::move(parts.address)),
      m_port(std::move(parts.port)),
      m_captureWindow(this, nullptr),
      m_controller(*this, m_captureWindow, parts.captureBackend, std::move(parts.serverFactory),
                   *parts.dxPlatform, SetupFrom(parts)) {
    // A main window, not a dialog: the window manager offers minimise (which
    // hides it behind the tray icon) as well as close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    if (std::optional<QImage> background = LoadBitmapResource(kBackgroundBitmap)) {
        m_background = QPixmap::fromImage(*background);
    }
    m_captureWindow.OnFrameReady = [this] { m_controller.OnFrameReady(); };
    m_captureWindow.OnGraphNotify = [this] { m_controller.OnGraphNotify(); };
    m_captureWindow.OnDeviceLost = [this] { m_controller.OnDeviceLost(); };
}

CLookhavenDlg::~CLookhavenDlg() {
    // The engine posts to the capture window until it is stopped; the close
    // handling normally did it already.
    m_controller.Capture().Stop();
}

bool CLookhavenDlg::OnInitDialog() {
    SetWindowIconNumber(kRunningIcon);
    ShowSplash();
    LoadWindowPosition();
    InitLayout();
    m_panelExpanded = false;
    if (!CreatePanels()) {
        RequestClose();
        return true;
    }
    if (m_controller.Initialize() && m_controller.HasVideoOptions()) {
        m_videoPanel->ShowOptions();
    }
    return true;
}

// The panels exist from here to the close handling. The video panel is made
// now too; it shows the capture options once the controller has listed the
// devices.
bool CLookhavenDlg::CreatePanels() {
    m_infoPanel = std::make_unique<CSkinPanelDialog>(kInfoTemplate, Form());
    EmbedPanel(*m_infoPanel);
    if (!m_infoPanel->Create()) return false;
    m_infoPanel->SetBitmapResource(kInfoBackgroundBitmap);

    m_serverPanel = std::make_unique<CDlgOpcionServer>(m_controller, Form());
    EmbedPanel(*m_serverPanel);
    if (!m_serverPanel->Create()) return false;
    m_serverPanel->LoadSettings();
    // This run's address and port from the command line, shown and used as typed ones.
    CServerOptions& server = m_controller.ServerOptions();
    if (m_address) server.SelectAddress(*m_address);
    if (m_port) server.portText = *m_port;
    m_serverPanel->ShowOptions();

    m_videoPanel = std::make_unique<CDlgOpcionVideo>(m_controller, Form());
    EmbedPanel(*m_videoPanel);
    return m_videoPanel->Create();
}

void CLookhavenDlg::OnCommand(int commandId) {
    if (m_busy) return;  // the window takes no input while it waits
    switch (commandId) {
        case kStartButton:
        case kTrayStart: m_controller.OnStart(); break;
        case kPauseButton: m_controller.OnPause(); break;
        case kTrayPause:
            m_controller.OnPause();
            EnableTrayMenuItems(false);
            break;
        case kStopButton:
        case kTrayStop: m_controller.OnStop(); break;
        case kVideoArea: ShowPreview(); break;
        case kExpandButton: ToggleOptionsPanel(); break;
        case kVideoTab:
        case kServerTab:
        case kInfoTab: SelectTab(commandId); break;
        case kTrayOptions:
            TrayRestore();
            m_panelExpanded = false;
            ToggleOptionsPanel();
            break;
        case kTrayExit: close(); break;
        case kAboutCommand: ShowAbout(); break;
        default: break;
    }
}

void CLookhavenDlg::ShowPreview() {
    m_preview.reset();
    CVideoCapture& engine = m_controller.Capture();
    m_preview = std::make_unique<CDlgVistaPrevia>(this);
    m_preview->SetPicture(engine.GetCurrentImage(), engine.GetHeight(), engine.GetWidth());
    if (!m_preview->Create()) {
        m_preview.reset();
        return;
    }
    m_preview->show();
    m_preview->RedrawPicture();
}

void CLookhavenDlg::ShowAbout() {
    CAboutDlg about(this);
    if (about.Create()) about.exec();
}

// The window's menu offers the About box, as a system menu would.
void CLookhavenDlg::contextMenuEvent(QContextMenuEvent* event) {
    const QString aboutText = LoadResourceString(kAboutItemText);
    if (aboutText.isEmpty()) return;
    QMenu menu(this);
    QAction* about = menu.addAction(aboutText);
    if (menu.exec(event->globalPos()) == about) OnCommand(kAboutCommand);
}

void CLookhavenDlg::EnableTrayMenuItems(bool running) {
    QMenu* menu = TrayPopupMenu();
    if (!menu) return;
    const struct {
        int command;
        bool enabled;
    } items[] = {{kTrayStart, !running}, {kTrayStop, running}, {kTrayPause, running}};
    for (const auto& item : items) {
        if (QAction* action = FindMenuCommand(*menu, item.command)) {
            action->setEnabled(item.enabled);
        }
    }
}

void CLookhavenDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter moves on to the next control; it never closes the window.
            focusNextChild();
            return;
        case Qt::Key_Escape:
            // Escape closes like the window frame does: capture and server
            // stopped, settings saved. Posted, since the close destroys the
            // panels whose field may be delivering this very key.
            RequestClose();
            return;
        default: CTrayDialog::keyPressEvent(event);
    }
}

void CLookhavenDlg::reject() { close(); }

void CLookhavenDlg::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        // A close in the middle of a start would leave the start to finish
        // after the close handling; it waits until the window is done.
        event->ignore();
        m_closeDeferred = true;
        return;
    }
    event->accept();
    if (m_closed) return;
    m_closed = true;
    RunCloseHandling();
    done(0);
}

void CLookhavenDlg::RunCloseHandling() {
    m_controller.OnClose();
    m_serverPanel.reset();
    m_videoPanel.reset();
    m_infoPanel.reset();
    m_preview.reset();
}

// IMainView ------------------------------------------------------------------

void CLookhavenDlg::ShowMessage(const std::string& text, const std::string& caption,
                                unsigned flags) {
    ShowMessageBox(text, caption, flags);
}

void CLookhavenDlg::ShowServerStopped() {
    m_videoArea->hide();
    m_animation->show();
    m_animation->PlayOnce(kStoppedAnimation);
    ShowLightsFor(false);
    m_stopButton->setEnabled(false);
    SetButtonLook(m_stopButton, kStopDisabled);
    m_pauseButton->setEnabled(false);
    SetButtonLook(m_pauseButton, kPauseServerStopped);
    m_startButton->setEnabled(true);
    SetButtonLook(m_startButton, kStartEnabled);
    if (m_serverPanel) m_serverPanel->SetStatusIcon(CLookhavenController::kServerStopped);
}

void CLookhavenDlg::ShowCaptureRunning() {
    m_animation->Stop();
    m_animation->hide();
    m_videoArea->show();
    ShowLightsFor(true);
    m_startButton->setEnabled(false);
    SetButtonLook(m_startButton, kStartDisabled);
    m_pauseButton->setEnabled(true);
    SetButtonLook(m_pauseButton, kPauseEnabled);
    m_stopButton->setEnabled(true);
    SetButtonLook(m_stopButton, kStopEnabled);
    if (m_serverPanel) m_serverPanel->SetStatusIcon(CLookhavenController::kServerRunning);
    SetWindowIconNumber(kRunningIcon);
    TraySetIcon(kRunningIcon);
    EnableTrayMenuItems(true);
    TrayUpdate();
    update();
}

void CLookhavenDlg::ShowStoppedIcons() {
    SetWindowIconNumber(kStoppedIcon);
    TraySetIcon(kStoppedIcon);
    EnableTrayMenuItems(false);
    TrayUpdate();
}

void CLookhavenDlg::ShowPausePressed() {
    m_pauseButton->setEnabled(false);
    SetButtonLook(m_pauseButton, kPausePaused);
    m_stopButton->setEnabled(true);
    SetButtonLook(m_stopButton, kStopEnabled);
    m_startButton->setEnabled(true);
    SetButtonLook(m_startButton, kStartEnabled);
}

void CLookhavenDlg::ShowStopPressed() {
    m_stopButton->setEnabled(false);
    SetButtonLook(m_startButton, kStartEnabled);
    SetButtonLook(m_pauseButton, kPauseEnabled);
}

void CLookhavenDlg::PlayStartAnimation() {
    m_animation->PlayOnce(kStartingAnimation);
    WaitBusy(m_timing.startWaitMs);
}

void CLookhavenDlg::WaitBusy(int ms) {
    m_busy = true;
    BlockingWait(ms);
    m_busy = false;
    if (m_closeDeferred) {
        m_closeDeferred = false;
        RequestClose();
    }
}

void CLookhavenDlg::Repaint() { update(); }

void CLookhavenDlg::RequestClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CLookhavenDlg::SetWindowIconNumber(int number) {
    m_windowIcon = number;
    setWindowIcon(LoadIconResource(number));
}
