#pragma once
// The wizard's window: the picture on the left, the welcome page with the three
// choices (or the repair page) on the right, Next and Cancel at the bottom.
// Child widgets carry the names below as their object names.
#include <QFont>
#include <QWidget>

#include "FormSettings.h"

class CQuillmap;
class CWizardPicture;
class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 495;
    static constexpr int kClientHeight = 357;
    static constexpr int kPictureWidth = 164;
    static constexpr int kBottomBarHeight = 41;
    // Commands of the window's system menu.
    static constexpr int kAboutCommand = 1025;
    static constexpr int kMinimizeCommand = 0xF020;
    static constexpr int kCloseCommand = 0xF060;

    explicit TfrmMain(CQuillmap& wizard, QWidget* parent = nullptr);

    // Without a setup program only removing makes sense.
    void LeaveOnlyRemove();

    // The window's system menu. The window manager keeps its own menu to
    // itself, so this one opens on a right click in the window.
    QMenu* SystemMenu() const { return m_SystemMenu; }
    void WMSysCommand(int command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void btnNextClick();
    void btnCancelClick();
    void rboRepairClick();

private:
    void BuildControls();
    void FormCreate();
    void FormDestroy();
    void LoadPicture();

    CQuillmap& m_Wizard;
    bool m_ActionRunning = false;
    QMenu* m_SystemMenu = nullptr;

    CWizardPicture* imgWizardImage = nullptr;
    QWidget* pnlMain = nullptr;
    QLabel* lblWelcomeTitle = nullptr;
    QLabel* lblWelcomeMessage = nullptr;
    QLabel* imgRepair = nullptr;
    QLabel* imgModify = nullptr;
    QLabel* imgRemove = nullptr;
    QRadioButton* rboRepair = nullptr;
    QRadioButton* rboAddRemove = nullptr;
    QRadioButton* rboRemove = nullptr;
    QButtonGroup* m_Choices = nullptr;
    QWidget* pnlRepair = nullptr;
    QLabel* lblRepairMessage = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The font a "quillmap.ini" font entry describes.
QFont MakeFont(const FontSpec& chosen);
