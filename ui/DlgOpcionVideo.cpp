/*
 * Turns the panel's controls and menu commands into changes of the controller's video options, and
 * restarts the capture where a change needs it. Typing goes straight into the options, while a
 * pop-up menu packs the chosen entry into a command number that OnCommand unpacks. Overlay changes
 * such as text, font and nudges touch the options alone; a new device, size or frame rate also
 * goes through RestartCapture. The panel keeps no copy of the values, so a change made elsewhere
 * shows after ShowOptions.
 */
#include "DlgOpcionVideo.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>

#include "CXmlConfig.h"
#include "FontMapping.h"
#include "LookhavenController.h"
#include "ResourceItems.h"
#include "SkinButton.h"
#include "TitledMenu.h"

namespace {

constexpr int kBackground = 222;
constexpr int kTextBadFrameRate = 130;
constexpr int kTextPropertiesNeedCapture = 191;
// Side titles of the menus: strings of the resource library.
constexpr int kDeviceMenuTitle = 132;
constexpr int kSizeMenuTitle = 133;
constexpr int kTimeStampMenuTitle = 134;

// Both the wiring in OnInitDialog and the lookup in Nudge go through this pairing, so one row in
// kArrows covers both for a button.
struct Arrow {
    int button;
    CVideoOptions::Nudge direction;
};
constexpr Arrow kArrows[] = {
    {CDlgOpcionVideo::kUpButton, CVideoOptions::Nudge::Up},
    {CDlgOpcionVideo::kDownButton, CVideoOptions::Nudge::Down},
    {CDlgOpcionVideo::kLeftButton, CVideoOptions::Nudge::Left},
    {CDlgOpcionVideo::kRightButton, CVideoOptions::Nudge::Right},
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Both ends count: 49010 is still a device command, 49011 is not.
bool InRange(int value, int first, int last) { return value >= first && value <= last; }

}  // namespace

CDlgOpcionVideo::CDlgOpcionVideo(CLookhavenController& controller, QWidget* parent)
    : COptionPanel(kTemplate, controller, parent) {}

bool CDlgOpcionVideo::OnInitDialog() {
    SetBitmapResource(kBackground);
    // The lambdas below hold on to this reference, so the controller has to outlive the panel's
    // edit fields.
    CVideoOptions& options = m_controller.VideoOptions();
    if (auto* text = ControlAs<QLineEdit>(kTextEdit)) {
        text->setMaxLength(static_cast<int>(CVideoOptions::kMaxTextLength));
        text->clear();
        // textEdited fires for the user's typing and not for setText, so filling the field by
        // program does not write back into the options.
        connect(text, &QLineEdit::textEdited, this,
                [&options](const QString& typed) { options.text = typed.toStdString(); });
    }
    if (auto* rate = ControlAs<QLineEdit>(kFrameRateEdit)) {
        // The rate is kept as raw text, since a half-typed number need not be valid yet; OnOK has
        // it parsed.
        connect(rate, &QLineEdit::textEdited, this, [&options](const QString& typed) {
            options.frameRateText = typed.toStdString();
        });
    }
    // The pad nudges at the press and then on every repeat while held; the
    // release's click adds nothing.
    for (const Arrow& arrow : kArrows) {
        if (auto* button = ControlAs<CSkinButton>(arrow.button)) {
            button->SetRepeatWhileHeld(true);
            const int id = arrow.button;
            connect(button, &CSkinButton::repeated, this, [this, id] { Nudge(id); });
        }
    }
    // Without the filter, eventFilter would not see the button's tool tip event and the text could
    // not be chosen at that moment.
    if (QWidget* properties = Control(kPropertiesButton)) properties->installEventFilter(this);
    return true;
}

// The properties button's tool tip follows the capture state, which changes
// outside the panel: it is chosen when it is about to show.
bool CDlgOpcionVideo::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the button handles the event, so the button's own handling finds the
    // new text; an empty text shows no tip.
    if (event->type() == QEvent::ToolTip && watched == Control(kPropertiesButton)) {
        static_cast<QWidget*>(watched)->setToolTip(PropertiesTip());
    }
    return COptionPanel::eventFilter(watched, event);
}

QString CDlgOpcionVideo::PropertiesTip() const {
    return m_controller.Capture().IsStopped() ? LoadResourceString(kTextPropertiesNeedCapture)
                                              : QString();
}

LogicalFont CDlgOpcionVideo::PanelFont() { return ToLogicalFont(QApplication::font()); }

void CDlgOpcionVideo::ShowOptions() {
    const CVideoOptions& options = m_controller.VideoOptions();
    SetControlText(kDeviceButton, Q(options.deviceText));
    SetControlText(kSizeButton, Q(options.sizeText));
    SetControlText(kFrameRateEdit, Q(options.frameRateText));
    SetControlText(kTextEdit, Q(options.text));
    // The time-stamp kind doubles as the number of the string that names it.
    SetControlText(kTimeStampButton, LoadResourceString(options.timeStampKind));
}

bool CDlgOpcionVideo::SaveSettings() {
    const CVideoCapture& capture = m_controller.Capture();
    return m_controller.VideoOptions().SaveSettings(g_ConfigXML, capture.GetWidth(),
                                                    capture.GetHeight());
}

void CDlgOpcionVideo::OnCommand(int commandId) {
    CVideoOptions& options = m_controller.VideoOptions();
    // The command less the first of its range is the list index: 49003 gives device 3. A refused
    // choice returns before the restart, so the running capture is not interrupted.
    if (InRange(commandId, kFirstDeviceCommand, kLastDeviceCommand)) {
        if (!options.ChooseDevice(commandId - kFirstDeviceCommand)) return;
        SetControlText(kDeviceButton, Q(options.deviceText));
        m_controller.RestartCapture();
        return;
    }
    if (InRange(commandId, kFirstSizeCommand, kLastSizeCommand)) {
        if (!options.ChooseSize(commandId - kFirstSizeCommand)) return;
        SetControlText(kSizeButton, Q(options.sizeText));
        m_controller.RestartCapture();
        return;
    }
    if (InRange(commandId, kFirstTimeStampCommand, kLastTimeStampCommand)) {
        // Subtracting 48974 gives a kind, not a list index: 49101 becomes 127. No restart follows,
        // since the time stamp belongs to the overlay and not to what the device delivers.
        if (options.ChooseTimeStamp(commandId - kTimeStampCommandOffset)) {
            SetControlText(kTimeStampButton, LoadResourceString(options.timeStampKind));
        }
        return;
    }
    switch (commandId) {
        case kDeviceButton: ShowDeviceMenu(); break;
        case kSizeButton: ShowSizeMenu(); break;
        case kTimeStampButton: ShowTimeStampMenu(); break;
        case kPropertiesButton: ShowDeviceProperties(); break;
        case kFontButton: PickFont(); break;
        case kCentreButton: options.ResetPosition(m_controller.Capture().GetHeight()); break;
        default: COptionPanel::OnCommand(commandId);
    }
}

// A click that can do nothing says why at once instead of waiting for a hover.
void CDlgOpcionVideo::ShowDeviceProperties() {
    // The tip doubles as the test: it is empty while the capture is not stopped, and then the
    // click goes on to the controller.
    const QString tip = PropertiesTip();
    if (tip.isEmpty()) {
        m_controller.ShowDeviceProperties();
        return;
    }
    QWidget* button = Control(kPropertiesButton);
    button->setToolTip(tip);
    QToolTip::showText(button->mapToGlobal(button->rect().center()), tip, button);
}

void CDlgOpcionVideo::ShowDeviceMenu() {
    const CVideoOptions& options = m_controller.VideoOptions();
    CTitledMenu menu(LoadResourceString(kDeviceMenuTitle));
    for (std::size_t i = 0; i < options.deviceNames.size(); ++i) {
        const int index = static_cast<int>(i);
        // The index travels in the command number, so two devices whose cut names look alike stay
        // distinct.
        menu.AddCommand(Q(CutDeviceName(options.deviceNames[i])), kFirstDeviceCommand + index,
                        index == options.deviceIndex);
    }
    RunMenu(menu, kDeviceButton, false);
}

void CDlgOpcionVideo::ShowSizeMenu() {
    const CVideoOptions& options = m_controller.VideoOptions();
    CTitledMenu menu(LoadResourceString(kSizeMenuTitle));
    for (std::size_t i = 0; i < options.sizes.size(); ++i) {
        const int index = static_cast<int>(i);
        menu.AddCommand(Q(options.sizes[i]), kFirstSizeCommand + index,
                        index == options.sizeIndex);
    }
    RunMenu(menu, kSizeButton, false);
}

void CDlgOpcionVideo::ShowTimeStampMenu() {
    const int current = m_controller.VideoOptions().timeStampKind;
    CTitledMenu menu(LoadResourceString(kTimeStampMenuTitle));
    // Relies on the kinds being consecutive numbers. The offset added here is the one OnCommand
    // takes off again: kind 126 is sent as 49100.
    for (int kind = kTimeStampNone; kind <= kTimeStampLocale; ++kind) {
        menu.AddCommand(LoadResourceString(kind), kind + kTimeStampCommandOffset, kind == current);
    }
    RunMenu(menu, kTimeStampButton, false);
}

void CDlgOpcionVideo::PickFont() {
    CVideoOptions& options = m_controller.VideoOptions();
    const std::optional<FontChoice> chosen =
        m_prompts.pickFont(this, FontChoice{ToQFont(options.font), ToQColor(options.color)});
    // Without a choice, font and colour stay as they were; with one, both are replaced.
    if (!chosen) return;
    options.font = ToLogicalFont(chosen->font);
    options.color = ToColorRef(chosen->colour);
}

void CDlgOpcionVideo::Nudge(int arrowButton) {
    // The frame size is read at the nudge itself, since a device or size choice may have changed
    // it after the panel was made.
    const CVideoCapture& capture = m_controller.Capture();
    for (const Arrow& arrow : kArrows) {
        if (arrow.button == arrowButton) {
            m_controller.VideoOptions().NudgePosition(arrow.direction, capture.GetWidth(),
                                                      capture.GetHeight());
        }
    }
}

void CDlgOpcionVideo::OnOK() {
    // The focus moves on even when the rate is then refused.
    focusNextChild();
    const double rate = m_controller.VideoOptions().TypedFrameRate();
    // Zero counts as an unusable entry: the message appears, the engine keeps its rate and nothing
    // restarts.
    if (rate == 0) {
        ShowPanelMessage(kTextBadFrameRate);
        return;
    }
    CVideoCapture& capture = m_controller.Capture();
    // Enter on an unchanged rate ends here and spares the capture an interruption. A new rate is
    // set before the restart, so that the restarted capture can use it.
    if (rate == capture.GetFrameRate()) return;
    capture.SetFrameRate(rate);
    m_controller.RestartCapture();
}
