// The main window's places and looks: the layout step, the tabs, the
// widening and narrowing, the lights, the window position and the background.
#include <QCoreApplication>
#include <QPainter>

#include "AnimationControl.h"
#include "CXmlConfig.h"
#include "DialogLayout.h"
#include "DlgOpcionServer.h"
#include "DlgOpcionVideo.h"
#include "IconStatic.h"
#include "LookhavenDlg.h"
#include "ResourceItems.h"
#include "SkinButton.h"
#include "SkinPanelDialog.h"
#include "StatusLine.h"
#include "VideoArea.h"

using namespace mainwnd;

namespace {

// Tool tips of the buttons.
constexpr int kPauseTip = 149;
constexpr int kStartTip = 150;
constexpr int kStopTip = 148;
constexpr int kExpandTip = 151;

// Pixels per step of the walk; a smaller value means more repaints and a slower change of width.
constexpr int kWidenStep = 10;

}  // namespace

// The cast drops the fraction: a background 632 pixels wide gives 252.8, so 252.
int CLookhavenDlg::NarrowWidth() const { return static_cast<int>(0.4 * m_background.width()); }

// Only fills m_position, so it has to run before InitLayout, which moves the window there.
void CLookhavenDlg::LoadWindowPosition() {
    m_position = QPoint(g_ConfigXML.GetInt("GENERAL", "MAINWNDPOSX", 0),
                        g_ConfigXML.GetInt("GENERAL", "MAINWNDPOSY", 0));
}

bool CLookhavenDlg::SaveWindowPosition() {
    // move() takes the frame's corner, so that corner is stored; the client area's corner would
    // shift the window by its border and title bar at each start.
    const QPoint topLeft = frameGeometry().topLeft();
    // A nonzero result means failure; y is then not tried.
    if (g_ConfigXML.SetInt("GENERAL", "MAINWNDPOSX", topLeft.x()) != 0) return false;
    return g_ConfigXML.SetInt("GENERAL", "MAINWNDPOSY", topLeft.y()) == 0;
}

void CLookhavenDlg::InitLayout() {
    TraySetIcon(kRunningIcon);
    TraySetTip(LoadResourceString(kTrayTipText));
    TraySetMenu(kTrayMenu);
    EnableTrayMenuItems(true);
    TrayUpdate();

    // Qt sizes the client area and places the frame by its top-left corner,
    // so the frame's own height needs no allowance here. The size is fixed:
    // only the background is painted, nothing beyond it.
    move(m_position);
    // Has to precede the status line and the lights, whose places are worked out from height() and
    // width().
    setFixedSize(NarrowWidth(), m_background.height());

    QWidget* form = Form();
    m_videoArea = new CVideoArea(form);
    m_videoArea->setProperty(kControlIdProperty, kVideoArea);
    // A QRect made from two points includes both: (35, 79) to (214, 224) is 180 by 146 pixels.
    m_videoArea->setGeometry(kVideoAreaPlace);
    m_videoArea->setCursor(LoadCursorResource(kVideoCursor));
    connect(m_videoArea, &CVideoArea::clicked, this, [this] { OnCommand(kVideoArea); });
    m_captureWindow.SetVideoArea(m_videoArea);

    m_statusLine = new CStatusLine(form);
    m_statusLine->setProperty(kControlIdProperty, kStatusLine);
    // Starts 16 pixels above the bottom but is 32 high, so its lower half lies beyond the window.
    m_statusLine->setGeometry(QRect(QPoint(kStatusLeft, height() - kStatusAboveBottom), kStatusSize));

    m_lightA = new CIconStatic(form);
    m_lightB = new CIconStatic(form);
    for (CIconStatic* light : {m_lightA, m_lightB}) {
        light->setProperty(kControlIdProperty, kLight);
        light->resize(kLightSize, kLightSize);
    }
    PlaceLights();
    m_lightA->SetIcon(kLightAOn);
    m_lightB->SetIcon(kLightBOn);

    m_pauseButton = AddButton(kPauseButton, kPausePlace, kPauseTip);
    SetButtonLook(m_pauseButton, kPauseEnabled);
    m_startButton = AddButton(kStartButton, kStartPlace, kStartTip);
    SetButtonLook(m_startButton, kStartEnabled);
    m_stopButton = AddButton(kStopButton, kStopPlace, kStopTip);
    SetButtonLook(m_stopButton, kStopEnabled);
    m_expandButton = AddButton(kExpandButton, kExpandPlace, kExpandTip);
    SetButtonLook(m_expandButton, kExpandNarrow);
    for (const TabLook& tab : kTabs) AddButton(tab.command, tab.place, 0);
    // Looks the tab buttons up by number, so it has to follow the loop that creates them.
    SelectTab(kServerTab);

    // Created after the video area under the same parent, so it lies on top of it when shown.
    m_animation = new CAnimationControl(form);
    m_animation->setProperty(kControlIdProperty, kAnimation);
    m_animation->setGeometry(kAnimationPlace);
    m_animation->hide();

    update();
}

CSkinButton* CLookhavenDlg::AddButton(int commandId, const QRect& place, int toolTipText) {
    auto* button = new CSkinButton(Form());
    button->setProperty(kControlIdProperty, commandId);
    button->setGeometry(place);
    if (toolTipText) button->setToolTip(LoadResourceString(toolTipText));
    // Captures commandId by value, because clicks arrive after this call has returned.
    connect(button, &QAbstractButton::clicked, this, [this, commandId] { OnCommand(commandId); });
    return button;
}

CSkinButton* CLookhavenDlg::Button(int commandId) const { return ControlAs<CSkinButton>(commandId); }

void CLookhavenDlg::SetButtonLook(CSkinButton* button, ButtonLook look) {
    button->SetNormalBitmap(look.normal);
    button->SetHoverBitmap(look.hover);
}

void CLookhavenDlg::SelectTab(int tabCommand) {
    for (const TabLook& tab : kTabs) {
        CSkinButton* button = Button(tab.command);
        if (!button) continue;
        // The selected tab uses one picture twice, so it does not react to the mouse. With
        // kVideoTab chosen, that button gets 169 and 169, while the server tab goes back to 179
        // and 165.
        SetButtonLook(button, tab.command == tabCommand ? ButtonLook{tab.selected, tab.selected}
                                                        : tab.normal);
    }
    const struct {
        int tab;
        QWidget* panel;
    } panels[] = {{kServerTab, m_serverPanel.get()},
                  {kVideoTab, m_videoPanel.get()},
                  {kInfoTab, m_infoPanel.get()}};
    for (const auto& entry : panels) {
        if (entry.panel) entry.panel->setVisible(entry.tab == tabCommand);
    }
}

void CLookhavenDlg::ToggleOptionsPanel() {
    // Taken afresh because the user may have dragged the window; each step then moves it back to
    // this corner.
    m_position = frameGeometry().topLeft();
    const int fullWidth = m_background.width();
    const int height = m_background.height();
    const auto walkTo = [this, height](int width) {
        move(m_position);
        setFixedSize(width, height);
        // Paints at once, where update() would only queue the painting.
        repaint();
        // Lets the display show each step; input waits until the walk is done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (!m_panelExpanded) {
        SetButtonLook(m_expandButton, kExpandWidened);
        for (int width = NarrowWidth(); width <= fullWidth; width += kWidenStep) walkTo(width);
        m_panelExpanded = true;
        SelectTab(kServerTab);
    } else {
        SetButtonLook(m_expandButton, kExpandNarrow);
        // Steps of 10 seldom end on the narrow width, so the call after the loop sets it. From 625
        // the loop runs 625, 615 and so on to 255, stops at 245, and the last call sets 250.
        for (int width = fullWidth; width >= 0.4 * fullWidth; width -= kWidenStep) walkTo(width);
        walkTo(NarrowWidth());
        m_panelExpanded = false;
        if (m_serverPanel) m_serverPanel->hide();
    }
    // The lights hang on the right edge, so they are placed again once the final width is set.
    PlaceLights();
    ShowLightsFor(m_controller.GetServerState() == CLookhavenController::kServerRunning);
}

void CLookhavenDlg::PlaceLights() {
    // In a client area of 250 by 400, right is 245 and top 386: light A goes to x 232 and light B
    // to 217, with 2 pixels between them.
    const int right = width() - kLightRightInset;
    const int top = height() - kLightBottomInset - kLightSize;
    m_lightA->move(right - kLightSize, top);
    m_lightB->move(right - kLightSize - kLightSpacing, top);
}

void CLookhavenDlg::ShowLightsFor(bool serverRunning) {
    m_lightB->SetIcon(serverRunning ? kLightBOn : kLightBOff);
    m_lightA->SetIcon(serverRunning ? kLightAOn : kLightAOff);
}

void CLookhavenDlg::SetStatusText(int stringNumber) {
    m_statusLine->SetText(LoadResourceString(stringNumber));
}

void CLookhavenDlg::paintEvent(QPaintEvent*) {
    if (m_background.isNull()) return;
    QPainter painter(this);
    // Drawn unscaled from the corner, so the narrow window shows the left part and widening
    // uncovers the rest.
    painter.drawPixmap(0, 0, m_background);
}
