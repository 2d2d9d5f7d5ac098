/*
 * Runs the server option panel, whose fields show and change the options object held by the
 * controller. Typing goes straight into the options, while menu choices and the folder picker
 * arrive through OnCommand, update the options and the field, and restart the server. OnOK applies
 * the typed values as a whole and shows the result. OnInitDialog creates the labels and connects
 * the fields, so it has to come before any typing can reach the options.
 */
#include "DlgOpcionServer.h"

#include <QLabel>
#include <QLineEdit>

#include "CXmlConfig.h"
#include "LookhavenController.h"
#include "ResourceItems.h"
#include "SkinBitmap.h"
#include "TitledMenu.h"

namespace {

constexpr int kBackground = 159;
constexpr int kStoppedPicture = 206;
constexpr int kRunningPicture = 207;
constexpr int kTextPasswordTooShort = 160;
constexpr int kTextBadPort = 161;
constexpr int kTextFolderPickerTitle = 170;
constexpr int kTextWapOn = 158;
// Equal to kBackground without a clash: this number is looked up as a string and the other as a
// bitmap.
constexpr int kTextWapOff = 159;
constexpr int kTextLoginNeeded = 176;
// The status picture sits in the panel's top-right corner.
constexpr int kStatusSize = 32;
constexpr int kStatusMargin = 6;
// The no-login notice fills the strip below the password field.
constexpr int kNoticeLeft = 20;
constexpr int kNoticeTop = 252;
constexpr int kNoticeHeight = 26;

struct ToolTip {
    int control;
    int text;
};
constexpr ToolTip kToolTips[] = {
    {CDlgOpcionServer::kPortEdit, 152},     {CDlgOpcionServer::kAddressButton, 153},
    {CDlgOpcionServer::kDirectoryEdit, 154}, {CDlgOpcionServer::kBrowseButton, 154},
    {CDlgOpcionServer::kWapButton, 155},     {CDlgOpcionServer::kUserEdit, 156},
    {CDlgOpcionServer::kPasswordEdit, 157},
};

struct EditLimit {
    int control;
    int characters;
};
// Five characters are enough for the highest port, 65535. This limits length and not range, as
// 99999 fits too, so OnOK still has to check portValid.
constexpr EditLimit kEditLimits[] = {
    {CDlgOpcionServer::kPortEdit, 5},
    {CDlgOpcionServer::kUserEdit, 128},
    {CDlgOpcionServer::kPasswordEdit, 128},
};

std::string Std(const QString& text) { return text.toStdString(); }

}  // namespace

CDlgOpcionServer::CDlgOpcionServer(CLookhavenController& controller, QWidget* parent)
    : COptionPanel(kTemplate, controller, parent) {}

bool CDlgOpcionServer::OnInitDialog() {
    SetBitmapResource(kBackground);
    m_status = new QLabel(this);
    // Measured from the right edge: in a panel 400 wide the picture starts at 400 - 32 - 6 = 362.
    // It is worked out once, so a later change of width would not move it.
    m_status->setGeometry(width() - kStatusSize - kStatusMargin, kStatusMargin, kStatusSize,
                          kStatusSize);
    SetStatusIcon(CLookhavenController::kServerStopped);
    m_loginNeeded = new QLabel(LoadResourceString(kTextLoginNeeded), this);
    m_loginNeeded->setObjectName("loginNeeded");
    m_loginNeeded->setWordWrap(true);
    m_loginNeeded->setStyleSheet("color: #F0B050; font-size: 10px;");
    m_loginNeeded->setGeometry(kNoticeLeft, kNoticeTop, width() - 2 * kNoticeLeft, kNoticeHeight);

    for (const ToolTip& tip : kToolTips) {
        // A control absent from the layout is skipped here and in the steps below, so the panel
        // still opens without it.
        if (QWidget* control = Control(tip.control)) {
            control->setToolTip(LoadResourceString(tip.text));
        }
    }
    for (const EditLimit& limit : kEditLimits) {
        if (auto* edit = ControlAs<QLineEdit>(limit.control)) edit->setMaxLength(limit.characters);
    }
    if (auto* password = ControlAs<QLineEdit>(kPasswordEdit)) {
        password->setEchoMode(QLineEdit::Password);
    }

    // Only the user's typing is an edit: the panel filling its fields is not.
    CServerOptions& options = m_controller.ServerOptions();
    // Connects one field to one action. apply is copied into the connection because it is called
    // long after this function has returned.
    auto onEdit = [this](int control, auto apply) {
        if (auto* edit = ControlAs<QLineEdit>(control)) {
            connect(edit, &QLineEdit::textEdited, this,
                    [apply](const QString& text) { apply(Std(text)); });
        }
    };
    // The lambdas keep a reference to the controller's options and not to a local copy, so that
    // object must stay in place for as long as the fields can be edited.
    onEdit(kPortEdit, [&options](const std::string& text) { options.portText = text; });
    onEdit(kUserEdit, [&options](const std::string& text) { options.userText = text; });
    // Password and directory go through methods of the options, so a plain assignment as for port
    // and user would bypass them.
    onEdit(kPasswordEdit, [&options](const std::string& text) { options.OnPasswordEdited(text); });
    onEdit(kDirectoryEdit,
           [&options](const std::string& text) { options.OnDirectoryEdited(text); });
    return true;
}

// The options are loaded first, since ShowOptions only copies what they hold into the controls.
void CDlgOpcionServer::LoadSettings() {
    m_controller.LoadServerOptions();
    ShowOptions();
}

void CDlgOpcionServer::ShowOptions() {
    const CServerOptions& options = m_controller.ServerOptions();
    SetControlText(kAddressButton, QString::fromStdString(options.SelectedAddressText()));
    SetControlText(kPortEdit, QString::fromStdString(options.portText));
    SetControlText(kDirectoryEdit, QString::fromStdString(options.directoryText));
    SetControlText(kUserEdit, QString::fromStdString(options.userText));
    SetControlText(kPasswordEdit, QString::fromStdString(options.passwordText));
    SetControlText(kWapButton, LoadResourceString(options.wapEnabled ? kTextWapOn : kTextWapOff));
    ShowLoginNotice();
}

void CDlgOpcionServer::ShowLoginNotice() {
    // Follows the stored options when the panel is filled or Enter is applied, and not each
    // keystroke.
    if (m_loginNeeded) m_loginNeeded->setVisible(!m_controller.ServerOptions().HasLogin());
}

// Passes on the result of the options' own save and shows no message itself.
bool CDlgOpcionServer::SaveSettings() {
    return m_controller.ServerOptions().SaveSettings(g_ConfigXML, m_controller.PasswordDigest());
}

void CDlgOpcionServer::SetStatusIcon(int state) {
    m_statusBitmap =
        state == CLookhavenController::kServerRunning ? kRunningPicture : kStoppedPicture;
    if (m_status) m_status->setPixmap(LoadSkinBitmap(m_statusBitmap));
}

void CDlgOpcionServer::OnCommand(int commandId) {
    CServerOptions& options = m_controller.ServerOptions();
    // Menu choices come back as command numbers. The offset from the first one is the index in the
    // address list, so kFirstAddressCommand + 2 picks the third address. If ChooseAddress returns
    // false, neither the button nor the server is touched.
    if (commandId >= kFirstAddressCommand && commandId <= kLastAddressCommand) {
        if (!options.ChooseAddress(commandId - kFirstAddressCommand)) return;
        SetControlText(kAddressButton, QString::fromStdString(options.SelectedAddressText()));
        m_controller.RestartServer();
        return;
    }
    if (commandId >= kWapOnCommand && commandId <= kLastWapCommand) {
        // Any command in this range other than kWapOnCommand switches the option off.
        SetWap(commandId == kWapOnCommand);
        m_controller.RestartServer();
        return;
    }
    switch (commandId) {
        case kAddressButton: ShowAddressMenu(); break;
        case kWapButton: ShowWapMenu(); break;
        case kBrowseButton: PickFolder(); break;
        default: COptionPanel::OnCommand(commandId);
    }
}

void CDlgOpcionServer::ShowAddressMenu() {
    const CServerOptions& options = m_controller.ServerOptions();
    CTitledMenu menu;
    for (std::size_t i = 0; i < options.addresses.size(); ++i) {
        const int index = static_cast<int>(i);
        // Numbers each entry by its place in the list, which OnCommand relies on to find the
        // address again. The last argument marks the current choice.
        menu.AddCommand(QString::fromStdString(options.addresses[i]), kFirstAddressCommand + index,
                        index == options.selectedAddress);
    }
    RunMenu(menu, kAddressButton, true);
}

void CDlgOpcionServer::ShowWapMenu() {
    const bool on = m_controller.ServerOptions().wapEnabled;
    CTitledMenu menu;
    menu.AddCommand(LoadResourceString(kTextWapOn), kWapOnCommand, on);
    menu.AddCommand(LoadResourceString(kTextWapOff), kWapOffCommand, !on);
    RunMenu(menu, kWapButton, false);
}

// Changes the option and the button text only. Restarting the server is left to the caller.
void CDlgOpcionServer::SetWap(bool enabled) {
    m_controller.ServerOptions().wapEnabled = enabled;
    SetControlText(kWapButton, LoadResourceString(enabled ? kTextWapOn : kTextWapOff));
}

void CDlgOpcionServer::PickFolder() {
    CServerOptions& options = m_controller.ServerOptions();
    // The picker opens at the virtual directory in the options, not at the text shown in the
    // field.
    const std::optional<QString> chosen =
        m_prompts.pickFolder(this, LoadResourceString(kTextFolderPickerTitle),
                             QString::fromStdString(options.virtualDirectory));
    // No folder was chosen, so the options, the field and the server stay as they are.
    if (!chosen) return;
    options.ApplyChosenFolder(Std(*chosen));
    SetControlText(kDirectoryEdit, QString::fromStdString(options.directoryText));
    m_controller.RestartServer();
}

// Focus moves on before anything is checked, so this happens even when the port is then rejected.
// A bad port ends the work at once, with no field refreshed and no restart. A password that is too
// short only brings up a message, and the remaining steps still run.
void CDlgOpcionServer::OnOK() {
    focusNextChild();
    CServerOptions& options = m_controller.ServerOptions();
    const CServerOptions::EnterResult result =
        options.ApplyEnter(g_ConfigXML, m_controller.PasswordDigest());
    if (!result.portValid) {
        ShowPanelMessage(kTextBadPort);
        return;
    }
    if (result.passwordTooShort) ShowPanelMessage(kTextPasswordTooShort);
    // Both fields are filled again from the options, so they show what ApplyEnter left there and
    // not what was typed.
    SetControlText(kPasswordEdit, QString::fromStdString(options.passwordText));
    SetControlText(kDirectoryEdit, QString::fromStdString(options.directoryText));
    ShowLoginNotice();
    // A stopped server stays stopped on Enter, whereas the menu and folder commands call
    // RestartServer without looking at the state.
    if (m_controller.GetServerState() == CLookhavenController::kServerRunning) {
        m_controller.RestartServer();
    }
}
