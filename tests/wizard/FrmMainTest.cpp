// The window: layout, texts, fonts, pictures, visibility and the system menu,
// as "quillmap.ini" shapes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "FrmMain.h"
#include "Quillmap.h"
#include "WizardPicture.h"
#include "WizardTestKit.h"

namespace {

// Opens the real window over a throwaway folder that holds a data file and two programs that can
// be started, so Start finds nothing to ask about and one test differs from the next just in the
// ini text it passes to Open.
class FrmMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        WriteRecordingProgram(folder / "setup");
        WriteRecordingProgram(folder / "uninstall");
        WriteDataFile(folder.Path(), (folder / "setup").string(), (folder / "uninstall").string(),
                      "Lookhaven");
    }

    // The window as it opens with the given "quillmap.ini".
    TfrmMain& Open(const std::string& ini) {
        // The ini is on disk before the wizard exists, so it is seen whichever step reads it.
        WriteTextFile(folder / "quillmap.ini", ini);
        wizard = std::make_unique<CQuillmap>(folder.Path(), prompts);
        // True means that start-up found no action to run from the arguments and wants a window.
        EXPECT_TRUE(wizard->Start({}));
        window = wizard->CreateMainWindow();
        // Qt reports a child as visible only when its window is shown too, so without this the
        // isVisible checks would fail for the children expected to show.
        window->show();
        return *window;
    }
    template <class T>
    T* Child(const char* name) {
        // The lookup needs both the object name and the widget type to match. ASSERT_NE cannot be
        // used in a function that returns a value, so a miss is recorded as a failure and the null
        // still reaches the caller.
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Members are destroyed in reverse order: the window goes before the wizard that made it, and
    // the wizard before the prompts it was given.
    TempFolder folder;
    RecordingPrompts prompts;
    std::unique_ptr<CQuillmap> wizard;
    std::unique_ptr<TfrmMain> window;
};

}  // namespace

TEST_F(FrmMainWindow, LayoutHasThePictureTheBottomBarAndFixedSize) {
    TfrmMain& w = Open("");
    EXPECT_EQ(w.size(), QSize(495, 357));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::white));

    const QRect picture = Child<QWidget>("imgWizardImage")->geometry();
    EXPECT_EQ(picture.topLeft(), QPoint(0, 0));
    EXPECT_EQ(picture.width(), 164);
    // The sum is 313. QRect::bottom() is the last row inside the rectangle, so with the top at 0
    // the picture is 314 high, which is also the height a stretched picture has to fill in the
    // picture test.
    EXPECT_EQ(picture.bottom(), 357 - 41 - 1 - 2) << "full height down to the separator";
    for (const char* name : {"btnNext", "btnCancel"}) {
        const QRect button = Child<QPushButton>(name)->geometry();
        EXPECT_EQ(button.size(), QSize(75, 23)) << name;
        EXPECT_GE(button.top(), 357 - 41) << name;
        EXPECT_LE(button.bottom(), 356) << name;
    }
    EXPECT_LT(Child<QPushButton>("btnNext")->x(), Child<QPushButton>("btnCancel")->x());
    for (const char* name : {"imgRepair", "imgModify", "imgRemove"}) {
        EXPECT_EQ(Child<QLabel>(name)->size(), QSize(32, 32)) << name;
        EXPECT_TRUE(Child<QLabel>(name)->pixmap().hasAlphaChannel()) << name;
    }
    EXPECT_TRUE(Child<QWidget>("pnlMain")->isVisible());
    EXPECT_FALSE(Child<QWidget>("pnlRepair")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>("rboRepair")->isChecked());
    EXPECT_TRUE(Child<QPushButton>("btnNext")->isEnabled());
}

TEST_F(FrmMainWindow, DefaultTextsNameTheApplication) {
    TfrmMain& w = Open("");
    EXPECT_EQ(w.windowTitle(), "InnoSetup Wizard...");
    EXPECT_EQ(Child<QRadioButton>("rboRepair")->text(), "Re&pair the application");
    EXPECT_EQ(Child<QRadioButton>("rboAddRemove")->text(), "&Add/Remove components");
    EXPECT_EQ(Child<QRadioButton>("rboRemove")->text(), "&Remove the application");
    EXPECT_EQ(Child<QPushButton>("btnNext")->text(), "&Next >");
    EXPECT_EQ(Child<QPushButton>("btnCancel")->text(), "&Cancel");
    EXPECT_EQ(Child<QLabel>("lblWelcomeTitle")->text(),
              "Welcome to the Lookhaven maintenance program");
    EXPECT_EQ(Child<QLabel>("lblWelcomeMessage")->text(),
              "Welcome to the Lookhaven maintenance program. This program lets you modify the "
              "current installation. Please choose one of the options below:");
    EXPECT_EQ(Child<QLabel>("lblRepairMessage")->text(),
              "Please wait while the program is being repaired...");
}

TEST_F(FrmMainWindow, TextsComeFromTheIniFile) {
    // The two welcome texts are formats: %s takes the application name and %% becomes one percent
    // sign, so "%s, pick one (100%%)" ends as "Lookhaven, pick one (100%)".
    TfrmMain& w = Open(
        "[frmMain]\nCaption=Fix it\nAddRemoveRadio=Change\nRemoveRadio=Drop\nRepairRadio=Mend\n"
        "CancelButton=Stop\nNextButton=Go\n[Messages]\nWelcomeTitle=Hi %s\n"
        "WelcomeMessage=%s, pick one (100%%)\nPleaseWaitMessage=Hold on\n");
    EXPECT_EQ(w.windowTitle(), "Fix it");
    EXPECT_EQ(Child<QRadioButton>("rboAddRemove")->text(), "Change");
    EXPECT_EQ(Child<QRadioButton>("rboRemove")->text(), "Drop");
    EXPECT_EQ(Child<QRadioButton>("rboRepair")->text(), "Mend");
    EXPECT_EQ(Child<QPushButton>("btnCancel")->text(), "Stop");
    EXPECT_EQ(Child<QPushButton>("btnNext")->text(), "Go");
    EXPECT_EQ(Child<QLabel>("lblWelcomeTitle")->text(), "Hi Lookhaven");
    EXPECT_EQ(Child<QLabel>("lblWelcomeMessage")->text(), "Lookhaven, pick one (100%)");
    EXPECT_EQ(Child<QLabel>("lblRepairMessage")->text(), "Hold on");
}

TEST_F(FrmMainWindow, FontsFollowTheirKeysAndAreCopiedToTheirPartners) {
    // The title gets just a style here and the message no name, so the rows below also pin the
    // defaults: Verdana at 12 points and MS Shell Dlg. Style letters add up, so "bi" is bold and
    // italic.
    TfrmMain& w = Open(
        "[Fonts]\nTitleFontStyle=bi\nControlsFontStyle=u\nControlsFontSize=10\n"
        "ControlsFontName=DejaVu Sans Mono\nMessageFontStyle=s\nMessageFontSize=9\n"
        "RadioFontStyle=i\nRadioFontSize=11\nRadioFontName=DejaVu Serif\n");
    // Rows pair a source with its partners: the welcome title with the repair message, the window
    // with both buttons, and the repair choice with the other two choices.
    const struct {
        QFont font;
        bool bold, italic, underline, strikeOut;
        int size;
        const char* face;
        const char* what;
    } cases[] = {
        {Child<QLabel>("lblWelcomeTitle")->font(), true, true, false, false, 12, "Verdana",
         "title"},
        {Child<QLabel>("lblRepairMessage")->font(), true, true, false, false, 12, "Verdana",
         "repair page takes the title font"},
        {w.font(), false, false, true, false, 10, "DejaVu Sans Mono", "window"},
        {Child<QPushButton>("btnNext")->font(), false, false, true, false, 10, "DejaVu Sans Mono",
         "next"},
        {Child<QPushButton>("btnCancel")->font(), false, false, true, false, 10, "DejaVu Sans Mono",
         "cancel"},
        {Child<QLabel>("lblWelcomeMessage")->font(), false, false, false, true, 9, "MS Shell Dlg",
         "message"},
        {Child<QRadioButton>("rboRepair")->font(), false, true, false, false, 11, "DejaVu Serif",
         "repair choice"},
        {Child<QRadioButton>("rboAddRemove")->font(), false, true, false, false, 11, "DejaVu Serif",
         "add/remove choice"},
        {Child<QRadioButton>("rboRemove")->font(), false, true, false, false, 11, "DejaVu Serif",
         "remove choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.bold(), c.bold);
        EXPECT_EQ(c.font.italic(), c.italic);
        EXPECT_EQ(c.font.underline(), c.underline);
        EXPECT_EQ(c.font.strikeOut(), c.strikeOut);
        EXPECT_EQ(c.font.pointSize(), c.size);
        // family() gives back the name that was asked for, not the font the system substitutes, so
        // the check holds where Verdana is not installed.
        EXPECT_EQ(c.font.family(), c.face);
    }
}

TEST_F(FrmMainWindow, HiddenRepairDisablesNextUntilAChoiceIsClicked) {
    // The two spellings of no show that case is ignored.
    Open("[Visibility]\nRepairVisible=no\nAddRemoveVisible=NO\n");
    EXPECT_FALSE(Child<QRadioButton>("rboRepair")->isVisible());
    EXPECT_FALSE(Child<QLabel>("imgRepair")->isVisible());
    EXPECT_FALSE(Child<QRadioButton>("rboAddRemove")->isVisible());
    EXPECT_FALSE(Child<QLabel>("imgModify")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>("rboRemove")->isVisible());
    EXPECT_TRUE(Child<QLabel>("imgRemove")->isVisible());

    auto* next = Child<QPushButton>("btnNext");
    // Hiding repair takes away the preselected choice, so Next has nothing to act on until the
    // user picks something.
    EXPECT_FALSE(next->isEnabled());
    Child<QRadioButton>("rboRemove")->click();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>("rboRemove")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("rboRepair")->isChecked());
}

TEST_F(FrmMainWindow, HiddenRemoveHidesItsIconAndKeepsNextEnabled) {
    // The word false hides as well as no does. Repair is not hidden here, so Next needs no click.
    Open("[Visibility]\nRemoveVisible=false\n");
    EXPECT_FALSE(Child<QRadioButton>("rboRemove")->isVisible());
    EXPECT_FALSE(Child<QLabel>("imgRemove")->isVisible());
    EXPECT_TRUE(Child<QPushButton>("btnNext")->isEnabled());
}

TEST_F(FrmMainWindow, PictureFileIsFoundBesideTheWizardAndDrawnAsItsKeysSay) {
    // RGB32 has no alpha, so a see-through pixel can come only from the drawing. The single green
    // pixel tells kept colours from removed ones.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    picture.setPixel(5, 5, qRgb(0, 128, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "side.png").string())));

    // Centring in the 164 by 314 area puts the 20 by 10 picture at (164 - 20) / 2 = 72 and (314 -
    // 10) / 2 = 152.
    const struct {
        const char* keys;
        QRect expected;
    } cases[] = {
        {"", QRect(QPoint(72, 152), QSize(20, 10))},  // centred by default
        {"WizardImageCenter=no\n", QRect(0, 0, 20, 10)},
        {"WizardImageStretch=yes\n", QRect(0, 0, 164, 314)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Open(std::string("[Images]\nWizardImageFile=side.png\n") + c.keys);
        auto* image = Child<CWizardPicture>("imgWizardImage");
        EXPECT_EQ(image->Picture().size(), QSize(20, 10));
        EXPECT_EQ(image->PictureRect(), c.expected);
        EXPECT_EQ(image->DrawnPicture().pixelColor(0, 0).alpha(), 255);
    }

    // The bottom-left pixel (0, 9) is magenta, so magenta is cleared in the top-left corner too,
    // while the green at (5, 5) stays opaque.
    Open("[Images]\nWizardImageFile=side.png\nWizardImageTransparent=yes\n");
    const QImage drawn = Child<CWizardPicture>("imgWizardImage")->DrawnPicture();
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << "the bottom-left colour is see-through";
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(0, 128, 0));
}

TEST_F(FrmMainWindow, MissingPictureFileKeepsTheBuiltInPicture) {
    for (const char* file : {"<default>", "no-such.png"}) {
        Open(std::string("[Images]\nWizardImageFile=") + file + "\n");
        auto* image = Child<CWizardPicture>("imgWizardImage");
        // The built-in picture is recognised by having exactly the widget's size.
        EXPECT_EQ(image->Picture().size(), image->size()) << file;
    }
}

TEST_F(FrmMainWindow, SystemMenuCarriesAboutSetupAfterASeparator) {
    TfrmMain& w = Open("");
    const QList<QAction*> items = w.SystemMenu()->actions();
    // Fatal, because the next line indexes the entry before the last.
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items.last()->text(), "&About Setup...");
    EXPECT_EQ(items.last()->data().toInt(), 1025);

    // Going through the action rather than a handler also proves that the entry is connected. The
    // box lands in prompts.boxes instead of on the screen.
    items.last()->trigger();
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_FALSE(prompts.boxes[0].error);
    EXPECT_EQ(prompts.boxes[0].owner, &w);
    EXPECT_EQ(prompts.boxes[0].caption, "About Setup...");
    EXPECT_TRUE(prompts.boxes[0].text.contains("Version")) << prompts.boxes[0].text.toStdString();
    EXPECT_TRUE(w.isVisible());

    w.WMSysCommand(TfrmMain::kCloseCommand);
    EXPECT_FALSE(w.isVisible());
}
