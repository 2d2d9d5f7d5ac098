/*
 * Checks when a tray dialog adds, updates and removes its notification icon, and whether its
 * window is visible meanwhile. Each fixture test gets a new dialog whose fake shell writes into a
 * log shared with the test, so the test can order refusals beforehand and read the calls even
 * after the dialog is gone. Tray messages go straight to OnTrayNotify, while minimising passes
 * through the event loop and has to be waited for. The last test leaves the dialog's default shell
 * in place.
 */
#include "TrayDialog.h"

#include <memory>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "MenuResource.h"
#include "UiTestSupport.h"

namespace {

// The notification area as the test steers it: it records every call and
// refuses what it is told to refuse.
struct ShellLog {
    bool refuseAdd = false;
    bool refuseDelete = false;
    std::vector<std::string> calls;
    CTrayIconRecord lastRecord;
    // Changes only when an add or delete succeeds, so it tells what the area holds, not what the
    // dialog believes.
    bool iconPresent = false;
};

class FakeTrayShell : public ITrayShell {
public:
    explicit FakeTrayShell(std::shared_ptr<ShellLog> log) : m_log(std::move(log)) {}
    bool Add(const CTrayIconRecord& record) override {
        m_log->calls.push_back("add");
        m_log->lastRecord = record;
        // The refusal comes after logging, so a refused add still shows up in calls and
        // lastRecord.
        if (m_log->refuseAdd) return false;
        m_log->iconPresent = true;
        return true;
    }
    bool Modify(const CTrayIconRecord& record) override {
        m_log->calls.push_back("modify");
        m_log->lastRecord = record;
        // An update succeeds only between a successful add and a successful delete.
        return m_log->iconPresent;
    }
    bool Delete(const CTrayIconRecord&) override {
        m_log->calls.push_back("delete");
        if (m_log->refuseDelete) return false;
        m_log->iconPresent = false;
        return true;
    }
    // The callback is dropped because the tests call OnTrayNotify themselves.
    void SetNotify(Notify) override {}

private:
    // Shared with the fixture, so the log survives the shell when the dialog is destroyed.
    std::shared_ptr<ShellLog> m_log;
};

class RecordingTrayDialog : public CTrayDialog {
public:
    void OnCommand(int commandId) override { commands.push_back(commandId); }
    std::vector<int> commands;
};

// SetUp replaces these two icons with plain green and plain red, so a record's colour tells which
// one it carries.
constexpr int kRunningIcon = 128;
constexpr int kStoppedIcon = 149;
constexpr int kTrayMenu = 130;

class TrayDialogTest : public testing::Test {
protected:
    void SetUp() override {
        UseResourceBytes(ResourceKind::Icon, kRunningIcon, PngOf(Qt::green));
        UseResourceBytes(ResourceKind::Icon, kStoppedIcon, PngOf(Qt::red));
        UseSourceResource(ResourceKind::Menu, kTrayMenu, "menu/130.xml");
        dialog = std::make_unique<RecordingTrayDialog>();
        dialog->SetTrayShell(std::make_unique<FakeTrayShell>(log));
        dialog->resize(200, 100);
        dialog->show();
    }
    // Minimising as the user does; the tray takes over from the event loop.
    void Minimise() {
        // The window ends up not minimised whether the icon is accepted (hidden) or refused (shown
        // again), so one wait serves both cases. A timeout is not reported here; the expectations
        // that follow would catch it.
        dialog->showMinimized();
        ProcessEventsUntil([&] { return !dialog->isMinimized(); }, 1000);
    }
    // g_Resources is global, so overrides left behind would reach the next test.
    void TearDown() override { g_Resources.ClearOverrides(); }

    static std::string PngOf(Qt::GlobalColor colour) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        return bytes.toStdString();
    }
    static QColor IconColour(const QIcon& icon) {
        // The test icons have a single colour, so the centre pixel stands for the whole picture.
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }

    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    std::unique_ptr<RecordingTrayDialog> dialog;
};

TEST_F(TrayDialogTest, VisibleWindowHasNoIconEvenAfterSetIconAndUpdate) {
    dialog->TraySetIcon(kRunningIcon);
    dialog->TraySetTip("Lookhaven");
    // With no icon shown there is nothing to update: the call returns false and the shell hears
    // nothing.
    EXPECT_FALSE(dialog->TrayUpdate());
    EXPECT_TRUE(log->calls.empty());
    EXPECT_FALSE(dialog->IsTrayIconShown());
}

TEST_F(TrayDialogTest, MinimiseShowsTheLatestIconAndTipAndDoubleClickRestores) {
    dialog->TraySetIcon(kRunningIcon);
    dialog->TraySetTip("first");
    dialog->TraySetIcon(kStoppedIcon);
    dialog->TraySetTip("Lookhaven");

    Minimise();
    ASSERT_TRUE(dialog->IsTrayIconShown());
    EXPECT_FALSE(dialog->isVisible());
    // A single add: the four settings made while the window was visible caused no calls of their
    // own.
    EXPECT_EQ(log->calls, std::vector<std::string>{"add"});
    // This refers to the log's own record, which the next modify overwrites, so the checks on it
    // must come before TrayUpdate.
    const CTrayIconRecord& added = log->lastRecord;
    EXPECT_EQ(added.window, dialog.get());
    EXPECT_EQ(added.iconId, 1);
    EXPECT_EQ(added.flags, kTrayMessageValid | kTrayIconValid | kTrayTipValid);
    EXPECT_EQ(added.tip, "Lookhaven");
    EXPECT_EQ(IconColour(added.icon), QColor(Qt::red));

    // While the icon is shown, an update reaches the notification area at once.
    dialog->TraySetIcon(kRunningIcon);
    EXPECT_TRUE(dialog->TrayUpdate());
    EXPECT_EQ(IconColour(log->lastRecord.icon), QColor(Qt::green));

    dialog->OnTrayNotify(1, kTrayLButtonDblClk);
    EXPECT_FALSE(dialog->IsTrayIconShown());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isMinimized());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"add", "modify", "delete"}));
}

TEST_F(TrayDialogTest, RefusedIconLeavesTheWindowShownAndNotMinimised) {
    log->refuseAdd = true;
    Minimise();
    EXPECT_FALSE(dialog->IsTrayIconShown());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isMinimized());
}

TEST_F(TrayDialogTest, RefusedDeleteKeepsTheWindowHiddenUntilALaterDoubleClick) {
    Minimise();
    log->refuseDelete = true;
    dialog->OnTrayNotify(1, kTrayLButtonDblClk);
    // The window must not come back while the icon is still there; the icon stays as the user's
    // way to try again.
    EXPECT_TRUE(dialog->IsTrayIconShown());
    EXPECT_FALSE(dialog->isVisible());
    log->refuseDelete = false;
    dialog->OnTrayNotify(1, kTrayLButtonDblClk);
    EXPECT_FALSE(dialog->IsTrayIconShown());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(TrayDialogTest, TrayDisabledMinimisesNormally) {
    dialog->SetTrayEnabled(false);
    dialog->showMinimized();
    // Minimise() would not do here: the window stays minimised, so it would wait out its full
    // second. One pass lets queued work run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(dialog->isMinimized());
    dialog->OnTrayNotify(1, kTrayLButtonDblClk);  // nothing to restore from
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(TrayDialogTest, TipIsCutTo63Characters) {
    const QString longTip(80, QChar('x'));
    dialog->TraySetTip(longTip);
    EXPECT_EQ(dialog->TrayRecord().tip, longTip.left(63));
    // The last character lies outside the 16-bit range and takes two QChars, 64 in all. A plain
    // cut at 63 would keep its first half, so the tip must stop at 62.
    dialog->TraySetTip(QString(62, QChar('y')) + QString::fromUtf8("\xF0\x9F\x93\xB7"));
    EXPECT_EQ(dialog->TrayRecord().tip, QString(62, QChar('y')));  // no half character left
    dialog->TraySetTip("short");
    EXPECT_EQ(dialog->TrayRecord().tip, "short");
}

TEST_F(TrayDialogTest, MissingIconLeavesTheRecordUnchanged) {
    dialog->TraySetIcon(kRunningIcon);
    // The empty override makes item 999 count as absent, so the green icon set before must remain.
    g_Resources.OverrideForTesting(ResourceKind::Icon, 999, std::nullopt);
    dialog->TraySetIcon(999);
    EXPECT_EQ(IconColour(dialog->TrayRecord().icon), QColor(Qt::green));
}

TEST_F(TrayDialogTest, FirstRightClickShowsTheDefaultItemInBoldAtTheCursor) {
    dialog->TraySetMenu(kTrayMenu);
    Minimise();
    QCursor::setPos(120, 400);
    dialog->OnTrayNotify(1, kTrayRButtonDown);
    QMenu* popup = dialog->TrayPopupMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] { return popup->isVisible(); }));
    // TrayDefaultItem is a position in the menu's action list, not a command id.
    QAction* first = popup->actions().at(dialog->TrayDefaultItem());
    EXPECT_EQ(popup->defaultAction(), first);
    EXPECT_TRUE(first->font().bold());
    EXPECT_EQ(MenuCommandId(*first), 32777);
    // Read back instead of assuming 120, 400, since a platform may not move the cursor as asked.
    const QPoint cursor = QCursor::pos();
    EXPECT_EQ(popup->geometry().left(), cursor.x());
    // QRect's bottom is the last row inside, so the menu ends just above the cursor: for a cursor
    // at 400, bottom is 399.
    EXPECT_EQ(popup->geometry().bottom() + 1, cursor.y());
    popup->hide();
}

TEST_F(TrayDialogTest, MenuCommandsReachTheDialog) {
    dialog->TraySetMenu(kTrayMenu);
    dialog->OnTrayNotify(1, kTrayContextMenu);
    QMenu* popup = dialog->TrayPopupMenu();
    ASSERT_NE(popup, nullptr);
    FindMenuCommand(*popup, 40004)->trigger();
    FindMenuCommand(*popup, 32771)->trigger();
    // Waits for both commands, as they may arrive through the event loop; their order must match
    // the triggers.
    EXPECT_TRUE(ProcessEventsUntil([&] { return dialog->commands.size() == 2; }));
    EXPECT_EQ(dialog->commands, (std::vector<int>{40004, 32771}));
    popup->hide();
}

TEST_F(TrayDialogTest, MissingMenuShowsNothing) {
    g_Resources.OverrideForTesting(ResourceKind::Menu, 131, std::nullopt);
    dialog->TraySetMenu(131);
    EXPECT_EQ(dialog->TrayPopupMenu(), nullptr);
    dialog->OnTrayNotify(1, kTrayRButtonDown);  // must not crash or show anything
}

TEST_F(TrayDialogTest, OnlyIconOneAndKnownMessagesAreHandled) {
    dialog->TraySetMenu(kTrayMenu);
    Minimise();
    // Icon 2 is not the dialog's, so even a double click on it must not restore the window.
    dialog->OnTrayNotify(2, kTrayLButtonDblClk);
    dialog->OnTrayNotify(1, kTrayLButtonDown);
    dialog->OnTrayNotify(1, kTrayMouseMove);
    dialog->OnTrayNotify(1, kTrayRButtonDblClk);
    dialog->OnTrayNotify(1, 0x202);  // left button up
    EXPECT_TRUE(dialog->IsTrayIconShown());
    EXPECT_FALSE(dialog->TrayPopupMenu()->isVisible());
}

TEST_F(TrayDialogTest, DestroyingTheWindowRemovesTheShownIcon) {
    Minimise();
    ASSERT_TRUE(log->iconPresent);
    dialog.reset();
    EXPECT_FALSE(log->iconPresent);
    EXPECT_EQ(log->calls.back(), "delete");
}

TEST_F(TrayDialogTest, DestroyingAVisibleWindowLeavesTheAreaAlone) {
    dialog.reset();
    // No icon was ever added, so destruction must not send a delete.
    EXPECT_TRUE(log->calls.empty());
}

// The real notification area: without a tray host (the offscreen platform)
// the icon is refused and the window stays.
TEST(TrayDialogQt, NoSystemTrayKeepsTheWindowVisible) {
    // With a tray present the icon could be accepted, and the refusal tested here would not
    // happen.
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a system tray is present";
    CTrayDialog dialog;
    dialog.show();
    dialog.showMinimized();
    ProcessEventsUntil([&] { return !dialog.isMinimized(); }, 1000);
    EXPECT_FALSE(dialog.IsTrayIconShown());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
}

}  // namespace
