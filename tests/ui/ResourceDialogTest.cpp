/*
 * Builds dialogs and menus from resource bytes and checks what comes out. The dialog tests place a
 * layout in the global resource store, call Create on a recording dialog and look its controls up
 * by number; clicks come back as command numbers. The menu tests read XML into a QMenu and search
 * it by command id. Overrides in the store outlive a single test, so they are cleared after use.
 */
#include "ResourceDialog.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "DialogLayout.h"
#include "MenuResource.h"
#include "UiTestSupport.h"

namespace {

// SetUp stores the layout under this number and RecordingDialog is constructed with it, so both
// must use the same one.
constexpr int kTestTemplate = 150;

// The controlId entries are dynamic properties and give the numbers the tests use for lookups.
// LhTestControl is not a Qt class, so making it as its own type takes a registered factory.
const char kTestLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <widget class="QWidget" name="form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>120</height></rect></property>
  <property name="windowTitle"><string>Test panel</string></property>
  <widget class="QPushButton" name="apply">
   <property name="controlId" stdset="0"><number>1001</number></property>
   <property name="geometry"><rect><x>10</x><y>10</y><width>80</width><height>24</height></rect></property>
   <property name="text"><string>Apply</string></property>
  </widget>
  <widget class="QLabel" name="status">
   <property name="controlId" stdset="0"><number>1002</number></property>
   <property name="geometry"><rect><x>10</x><y>50</y><width>200</width><height>20</height></rect></property>
  </widget>
  <widget class="LhTestControl" name="custom">
   <property name="controlId" stdset="0"><number>1003</number></property>
  </widget>
 </widget>
</ui>)";

// A type of its own, so that a dynamic_cast can tell the registered factory's widget from an
// ordinary label.
class TestControl : public QLabel {
public:
    using QLabel::QLabel;
};

// Keeps the command numbers it receives, in order, and counts the initialisation calls. Setting
// initOk to false before Create makes initialisation refuse.
class RecordingDialog : public CResourceDialog {
public:
    RecordingDialog() : CResourceDialog(kTestTemplate) {}
    void OnCommand(int commandId) override { commands.push_back(commandId); }
    std::vector<int> commands;
    bool initOk = true;
    int initCalls = 0;

protected:
    bool OnInitDialog() override {
        ++initCalls;
        return initOk;
    }
};

class ResourceDialogTest : public testing::Test {
protected:
    void SetUp() override { UseResourceBytes(ResourceKind::Layout, kTestTemplate, kTestLayout); }
    void TearDown() override { g_Resources.ClearOverrides(); }
};

TEST_F(ResourceDialogTest, ControlsComeFromTheLayoutByNumber) {
    // Registered before Create, because the factory has to be known when the layout's widgets are
    // made.
    RegisterLayoutControl("LhTestControl", [](QWidget* parent) { return new TestControl(parent); });
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_EQ(dialog.windowTitle(), "Test panel");
    EXPECT_EQ(dialog.size(), QSize(240, 120));
    ASSERT_NE(dialog.ControlAs<QPushButton>(1001), nullptr);
    EXPECT_EQ(dialog.ControlAs<QPushButton>(1001)->geometry(), QRect(10, 10, 80, 24));
    EXPECT_NE(dialog.ControlAs<QLabel>(1002), nullptr);
    EXPECT_NE(dynamic_cast<TestControl*>(dialog.Control(1003)), nullptr);
    EXPECT_EQ(dialog.Control(1003)->objectName(), "custom");
    // An unknown number gives null, so callers have to check before using the result.
    EXPECT_EQ(dialog.Control(4711), nullptr);
    EXPECT_EQ(dialog.ControlAs<QPushButton>(1002), nullptr);  // wrong class
}

TEST_F(ResourceDialogTest, ButtonsSendTheirCommandNumbers) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.ControlAs<QPushButton>(1001)->click();
    // Comparing the whole list also catches a click that is reported twice.
    EXPECT_EQ(dialog.commands, std::vector<int>{1001});
}

TEST_F(ResourceDialogTest, CreationFails) {
    {
        // An override of nullopt makes the resource count as missing, replacing the layout that
        // SetUp stored.
        g_Resources.OverrideForTesting(ResourceKind::Layout, kTestTemplate, std::nullopt);
        RecordingDialog dialog;
        EXPECT_FALSE(dialog.Create()) << "missing layout";
        // Initialisation must not run when there are no controls for it to work on.
        EXPECT_EQ(dialog.initCalls, 0);
    }
    {
        UseResourceBytes(ResourceKind::Layout, kTestTemplate, "this is not a layout");
        RecordingDialog dialog;
        EXPECT_FALSE(dialog.Create()) << "unreadable layout";
    }
    {
        // The valid layout goes back in, so the failure below can only come from the refused
        // initialisation.
        UseResourceBytes(ResourceKind::Layout, kTestTemplate, kTestLayout);
        RecordingDialog dialog;
        dialog.initOk = false;
        EXPECT_FALSE(dialog.Create()) << "initialisation refused";
        EXPECT_FALSE(dialog.IsCreated());
        // The controls were built before the refusal, so a null here shows that no half-made
        // dialog is left behind.
        EXPECT_EQ(dialog.Control(1001), nullptr);
    }
}

TEST(MenuResource, TrayMenuHasTheCommandsOfTheMainWindow) {
    UseSourceResource(ResourceKind::Menu, 130, "menu/130.xml");
    std::unique_ptr<QMenu> menu = LoadMenuResource(130);
    // Cleared before the first assertion, which could leave the test early; the menu is already
    // built and no longer needs the resource.
    g_Resources.ClearOverrides();
    ASSERT_NE(menu, nullptr);
    QMenu* popup = FirstSubmenu(*menu);
    ASSERT_NE(popup, nullptr);
    std::vector<int> ids;
    for (QAction* action : popup->actions()) ids.push_back(MenuCommandId(*action));
    // options first (the default item), separators are -1
    EXPECT_EQ(ids, (std::vector<int>{32777, -1, 32775, 40006, 40004, -1, 32771}));
    // The search starts at the outer menu, descends into the popup and returns the action itself:
    // 40006 is the fourth entry, index 3, with separators counted.
    EXPECT_EQ(FindMenuCommand(*menu, 40006), popup->actions().at(3));
    EXPECT_EQ(FindMenuCommand(*menu, 12345), nullptr);
}

TEST(MenuResource, NestedPopupsAndMalformedDocuments) {
    // The item sits two popups deep, so finding it needs a search through more than one level.
    std::unique_ptr<QMenu> nested = BuildMenu(
        "<menu><popup text='a'><popup text='b'><item id='7' text='deep'/></popup></popup></menu>");
    ASSERT_NE(nested, nullptr);
    QAction* deep = FindMenuCommand(*nested, 7);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->text(), "deep");

    // In turn: empty text, no XML, a wrong root, an item without an id, an unknown element and an
    // unclosed document. Each refuses the whole menu instead of returning the part read so far.
    for (const char* bad : {"", "not xml", "<other/>", "<menu><item text='no id'/></menu>",
                            "<menu><popup text='a'><button id='1'/></popup></menu>",
                            "<menu><popup text='a'><item id='1'/>"}) {
        EXPECT_EQ(BuildMenu(bad), nullptr) << bad;
    }
    g_Resources.OverrideForTesting(ResourceKind::Menu, 131, std::nullopt);
    EXPECT_EQ(LoadMenuResource(131), nullptr);
    g_Resources.ClearOverrides();
}

}  // namespace
