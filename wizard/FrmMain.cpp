/*
 * Builds the wizard's window and passes the user's choice on to CQuillmap, which supplies the
 * settings and runs the actions. The constructor creates the widgets first and then fills them
 * with texts, fonts, picture and visibility. Next runs the checked action inside its click
 * handler, with m_ActionRunning set to keep the window from closing meanwhile. Next, Cancel,
 * Escape and the menu's Close all end in close(), so closeEvent is the one place that refuses a
 * close or writes the paths back.
 */
#include "FrmMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "BuiltinArt.h"
#include "Quillmap.h"
#include "WizardPicture.h"
#include "WizardPrompts.h"

namespace {

// With the present sizes the page is 495 - 164 = 331 wide and 357 - 41 - 2 = 314 high, so a change
// to the window's constants moves everything laid out from these.
constexpr int kPageWidth = TfrmMain::kClientWidth - TfrmMain::kPictureWidth;
constexpr int kSeparatorHeight = 2;
constexpr int kPageHeight = TfrmMain::kClientHeight - TfrmMain::kBottomBarHeight - kSeparatorHeight;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// LH_VERSION has to be a string literal, because the compiler joins it with the texts around it.
const char* const kAboutText =
    "quillmap, the maintenance wizard of Lookhaven\n"
    "Version " LH_VERSION
    "\n\n"
    "Repairs, modifies or removes the installed application.";

// fromStdString reads the bytes as UTF-8, which matches how IniFile opens its file.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The parent owns the label and deletes it. The label has the same size as the icons, so they are
// shown unscaled.
QLabel* MakeIcon(QWidget* parent, const char* name, const QImage& icon, int y) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(16, y, 32, 32);
    label->setPixmap(QPixmap::fromImage(icon));
    return label;
}

QRadioButton* MakeChoice(QWidget* parent, const char* name, int y) {
    auto* choice = new QRadioButton(parent);
    choice->setObjectName(name);
    // The 6 pixels centre the 20-pixel button on the 32-pixel icon that starts at the same y. The
    // width ends 12 pixels short of the page's edge.
    choice->setGeometry(60, y + 6, kPageWidth - 72, 20);
    return choice;
}

}  // namespace

QFont MakeFont(const FontSpec& chosen) {
    QFont font(Q(chosen.face));
    // Qt accepts only point sizes above zero, so a zero or negative size from the file leaves the
    // default size in place.
    if (chosen.size > 0) font.setPointSize(chosen.size);
    const FontStyle style = ParseFontStyle(chosen.style);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    return font;
}

// Keeps a reference to the wizard, which therefore has to outlive the window. Listing the window
// hints one by one leaves out the maximize button, which would be of no use with a fixed size.
TfrmMain::TfrmMain(CQuillmap& wizard, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_Wizard(wizard) {
    setObjectName("frmMain");
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // There may be no primary screen, and then the window system places the window. rect() already
    // has its final size here because setFixedSize ran before.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // FormCreate writes to the widgets made by BuildControls, so the order of these two calls
    // matters.
    BuildControls();
    FormCreate();
}

void TfrmMain::BuildControls() {
    imgWizardImage = new CWizardPicture(this);
    imgWizardImage->setObjectName("imgWizardImage");
    imgWizardImage->setGeometry(0, 0, kPictureWidth, kPageHeight);
    // The picture is painted to the widget's size, so the geometry must be set before. It serves
    // until LoadPicture finds a better one.
    imgWizardImage->SetPicture(DefaultWizardPicture(imgWizardImage->size()));

    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    pnlMain->setGeometry(kPictureWidth, 0, kPageWidth, kPageHeight);
    lblWelcomeTitle = new QLabel(pnlMain);
    lblWelcomeTitle->setObjectName("lblWelcomeTitle");
    lblWelcomeTitle->setGeometry(16, 16, kPageWidth - 32, 44);
    lblWelcomeTitle->setWordWrap(true);
    lblWelcomeTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblWelcomeMessage = new QLabel(pnlMain);
    lblWelcomeMessage->setObjectName("lblWelcomeMessage");
    lblWelcomeMessage->setGeometry(16, 66, kPageWidth - 32, 72);
    lblWelcomeMessage->setWordWrap(true);
    lblWelcomeMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    imgRepair = MakeIcon(pnlMain, "imgRepair", RepairIcon(), 150);
    imgModify = MakeIcon(pnlMain, "imgModify", ModifyIcon(), 196);
    imgRemove = MakeIcon(pnlMain, "imgRemove", RemoveIcon(), 242);
    rboRepair = MakeChoice(pnlMain, "rboRepair", 150);
    rboAddRemove = MakeChoice(pnlMain, "rboAddRemove", 196);
    rboRemove = MakeChoice(pnlMain, "rboRemove", 242);
    // One group, so that the choices stay exclusive even while some are hidden.
    m_Choices = new QButtonGroup(this);
    for (QRadioButton* choice : {rboRepair, rboAddRemove, rboRemove}) {
        m_Choices->addButton(choice);
        // All three choices share this slot. clicked comes from the user and not from setChecked,
        // so the preselection below does not touch Next.
        connect(choice, &QRadioButton::clicked, this, &TfrmMain::rboRepairClick);
    }
    rboRepair->setChecked(true);

    pnlRepair = new QWidget(this);
    pnlRepair->setObjectName("pnlRepair");
    // The repair page covers the same area as the main page and stays hidden until btnNextClick
    // swaps the two.
    pnlRepair->setGeometry(pnlMain->geometry());
    pnlRepair->hide();
    lblRepairMessage = new QLabel(pnlRepair);
    lblRepairMessage->setObjectName("lblRepairMessage");
    lblRepairMessage->setGeometry(0, 0, kPageWidth, kPageHeight);
    lblRepairMessage->setWordWrap(true);
    lblRepairMessage->setAlignment(Qt::AlignCenter);

    auto* separator = new QFrame(this);
    separator->setObjectName("bvlSeparator");
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    separator->setGeometry(0, kPageHeight, kClientWidth, kSeparatorHeight);

    // Centres the buttons in the bottom bar: 357 - 41 + (41 - 23) / 2 = 325. Cancel is placed from
    // the right edge at x = 410, and Next to its left at 327.
    const int buttonTop = kClientHeight - kBottomBarHeight + (kBottomBarHeight - kButtonHeight) / 2;
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(kClientWidth - 10 - kButtonWidth, buttonTop, kButtonWidth,
                           kButtonHeight);
    btnNext = new QPushButton(this);
    btnNext->setObjectName("btnNext");
    btnNext->setGeometry(btnCancel->x() - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    connect(btnNext, &QPushButton::clicked, this, &TfrmMain::btnNextClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    setTabOrder(btnNext, btnCancel);
}

void TfrmMain::FormCreate() {
    m_SystemMenu = new QMenu(this);
    const auto addCommand = [this](const QString& text, int command) {
        QAction* item = m_SystemMenu->addAction(text);
        item->setData(command);
        // The command is captured by value because the lambda runs long after addCommand has
        // returned.
        connect(item, &QAction::triggered, this, [this, command] { WMSysCommand(command); });
    };
    addCommand(tr("Mi&nimize"), kMinimizeCommand);
    addCommand(tr("&Close"), kCloseCommand);
    m_SystemMenu->addSeparator();
    addCommand(QStringLiteral("&About Setup..."), kAboutCommand);

    const FormSettings& s = m_Wizard.Settings();
    const std::string& appName = m_Wizard.AppName();
    setWindowTitle(Q(s.caption));
    rboAddRemove->setText(Q(s.addRemoveRadio));
    rboRemove->setText(Q(s.removeRadio));
    rboRepair->setText(Q(s.repairRadio));
    btnCancel->setText(Q(s.cancelButton));
    btnNext->setText(Q(s.nextButton));
    lblWelcomeTitle->setText(Q(FormatWithAppName(s.welcomeTitle, appName)));
    lblWelcomeMessage->setText(Q(FormatWithAppName(s.welcomeMessage, appName)));
    lblRepairMessage->setText(Q(s.pleaseWaitMessage));

    setFont(MakeFont(s.controlsFont));
    btnNext->setFont(font());
    btnCancel->setFont(font());
    lblWelcomeMessage->setFont(MakeFont(s.messageFont));
    lblWelcomeTitle->setFont(MakeFont(s.titleFont));
    // Copies the title's font, so it has to come after the line that sets it; the last two choices
    // copy from rboRepair in the same way.
    lblRepairMessage->setFont(lblWelcomeTitle->font());
    rboRepair->setFont(MakeFont(s.radioFont));
    rboAddRemove->setFont(rboRepair->font());
    rboRemove->setFont(rboRepair->font());

    LoadPicture();

    rboRepair->setVisible(s.repairVisible);
    rboRemove->setVisible(s.removeVisible);
    rboAddRemove->setVisible(s.addRemoveVisible);
    // Each icon follows the choice beside it, imgModify going with rboAddRemove. Positions are
    // fixed, so a hidden choice leaves a gap.
    imgRepair->setVisible(s.repairVisible);
    imgModify->setVisible(s.addRemoveVisible);
    imgRemove->setVisible(s.removeVisible);
    // Repair is checked from the start. When it is hidden, Next would run a choice the user cannot
    // see, so it stays disabled until one is clicked.
    if (!s.repairVisible) btnNext->setEnabled(false);
}

void TfrmMain::LoadPicture() {
    const FormSettings& s = m_Wizard.Settings();
    std::string file = s.wizardImageFile;
    // The name is tried as written first, then below the wizard's folder. Joining an absolute path
    // gives that path again, so the second try changes nothing for it.
    if (!FileExists(file)) file = (m_Wizard.Folder() / file).string();
    if (FileExists(file)) {
        QImage picture(Q(file));
        // A file that cannot be decoded gives a null image, and the picture already shown stays.
        if (!picture.isNull()) imgWizardImage->SetPicture(picture);
    }
    imgWizardImage->SetStretch(s.wizardImageStretch);
    imgWizardImage->SetCenter(s.wizardImageCenter);
    imgWizardImage->SetTransparent(s.wizardImageTransparent);
}

// The other two choices are greyed out but not hidden. Checking Remove also unchecks Repair, since
// they share an exclusive group.
void TfrmMain::LeaveOnlyRemove() {
    rboRepair->setEnabled(false);
    rboAddRemove->setEnabled(false);
    rboRemove->setChecked(true);
}

// Runs a command of the menu made in FormCreate. It is public, so a command can also be given
// without opening the menu; unknown numbers are ignored.
void TfrmMain::WMSysCommand(int command) {
    switch (command) {
        case kAboutCommand:
            m_Wizard.Prompts().ShowInformation(this, QString::fromUtf8(kAboutText),
                                               QStringLiteral("About Setup..."));
            break;
        case kMinimizeCommand:
            showMinimized();
            break;
        case kCloseCommand:
            close();
            break;
        default:
            break;
    }
}

void TfrmMain::rboRepairClick() {
    btnNext->setEnabled(true);
}

void TfrmMain::btnNextClick() {
    m_ActionRunning = true;
    bool wentAhead = true;
    if (rboRepair->isChecked()) {
        pnlMain->hide();
        pnlRepair->show();
        // The action runs before control returns to the event loop, so the page must be painted at
        // once for the waiting text to show.
        repaint();
        // Repair reports no refusal, so the window closes after it in any case.
        m_Wizard.RunRepair(this);
    } else if (rboAddRemove->isChecked()) {
        wentAhead = m_Wizard.RunAddRemove(this);
    } else if (rboRemove->isChecked()) {
        wentAhead = m_Wizard.RunRemove(this);
    }
    // Must be cleared before close(), or closeEvent would ignore the request.
    m_ActionRunning = false;
    // A No leaves the window open for another choice or Cancel.
    if (wentAhead) close();
}

void TfrmMain::btnCancelClick() {
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The repair's wait keeps the window painted; closing it then would pull
    // the window from under the running action.
    if (m_ActionRunning) {
        event->ignore();
        return;
    }
    // Runs only for a close that is accepted, so a refused one writes nothing.
    FormDestroy();
    event->accept();
}

void TfrmMain::FormDestroy() {
    m_Wizard.WriteBackPaths();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that Escape and Cancel cannot drift apart. Other keys go on
        // to QWidget.
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens in screen coordinates, hence globalPos. Its items call WMSysCommand
    // themselves, so the result of exec is not needed.
    m_SystemMenu->exec(event->globalPos());
}
