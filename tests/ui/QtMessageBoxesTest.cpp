/*
 * Checks how message boxes asked for on any thread reach the UI thread, and how flags and buttons
 * map to answers. A bridge is placed over a recording sink, ShowMessageBox is called from a worker
 * or from the UI thread, and the sink notes what arrived and where. A worker's call blocks until
 * the UI thread shows the box, either by pumping pending boxes or through the event loop. The
 * parameterised test uses the real Qt sink and presses a button from a timer.
 */
#include "QtMessageBoxes.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

struct ShownBox {
    std::string text;
    std::string caption;
    unsigned flags;
    bool onUiThread;
};

// Stands in for the screen: it stores each request with the thread it arrived on. The mutex guards
// the list, and Shown returns a copy so that callers read it without holding the lock.
class RecordingSink : public IMessageBoxSink {
public:
    explicit RecordingSink(std::thread::id uiThread) : m_uiThread(uiThread) {}
    int Show(const std::string& text, const std::string& caption, unsigned flags) override {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({text, caption, flags, std::this_thread::get_id() == m_uiThread});
        // The fixed answer differs from what an OK box would give, so a caller that receives it
        // must have got it from this sink.
        return kIdYes;
    }
    std::vector<ShownBox> Shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    std::thread::id m_uiThread;
    std::mutex m_mutex;
    std::vector<ShownBox> m_shown;
};

// The web server's start waits on the UI thread for its listener, which may
// ask for a box while it binds: the wait keeps showing boxes, so it ends.
TEST(QtMessageBoxes, WorkerBoxDuringUiWaitIsShownOnceWithoutDeadlock) {
    // Declared before the bridge, which holds its address, so that it is destroyed after the
    // bridge.
    RecordingSink sink(std::this_thread::get_id());
    CQtMessageBoxBridge bridge(&sink);

    std::atomic<bool> workerDone{false};
    std::atomic<int> answer{0};
    std::thread worker([&] {
        answer = ShowMessageBox("Port in use", "Error: 0x000005", kMbOk | kMbIconError);
        workerDone = true;
    });
    // The worker stays blocked in ShowMessageBox until this thread shows its box, so joining here
    // without pumping would hang. The answer is stored before workerDone is set and is therefore
    // ready when the loop ends.
    while (!workerDone) {
        ProcessPendingMessageBoxes();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    // The queued wake-up arrives afterwards and must find nothing left to show.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    const std::vector<ShownBox> shown = sink.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Port in use");
    EXPECT_EQ(shown[0].caption, "Error: 0x000005");
    EXPECT_EQ(shown[0].flags, kMbOk | kMbIconError);
    EXPECT_TRUE(shown[0].onUiThread);
    // The box had only an OK button, yet the sink's kIdYes comes back, which shows that the sink's
    // answer travels to the worker.
    EXPECT_EQ(answer, kIdYes);
}

TEST(QtMessageBoxes, WorkerBoxWakesTheEventLoop) {
    RecordingSink sink(std::this_thread::get_id());
    CQtMessageBoxBridge bridge(&sink);

    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        // Returns only once the box has been answered on the UI thread, so workerDone also proves
        // that the event loop showed it.
        ShowMessageBox("from a worker", "caption");
        workerDone = true;
    });
    // Only the event loop runs here: the bridge's wake-up must bring the box in.
    EXPECT_TRUE(ProcessEventsUntil([&] { return workerDone.load(); }));
    worker.join();
    ASSERT_EQ(sink.Shown().size(), 1u);
    EXPECT_TRUE(sink.Shown()[0].onUiThread);
}

TEST(QtMessageBoxes, UiThreadBoxIsShownDirectly) {
    RecordingSink sink(std::this_thread::get_id());
    CQtMessageBoxBridge bridge(&sink);
    // No events are pumped here, so a box that was queued instead of shown at once would leave
    // this call waiting.
    EXPECT_EQ(ShowMessageBox("direct", "caption", kMbYesNo), kIdYes);
    EXPECT_EQ(sink.Shown().size(), 1u);
}

TEST(QtMessageBoxes, BridgeGoneRestoresTheDefaults) {
    RecordingSink sink(std::this_thread::get_id());
    { CQtMessageBoxBridge bridge(&sink); }
    EXPECT_TRUE(IsUiThread());  // no thread marked any more
    testing::internal::CaptureStderr();
    // With the bridge destroyed the request becomes a line on standard error, caption first and
    // then text, and the sink is not called.
    ShowMessageBox("after", "caption");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: after\n");
    EXPECT_TRUE(sink.Shown().empty());
}

// The Qt sink: what the box looks like and which answer each button gives.
struct QtBoxCase {
    unsigned flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // The button the test clicks; expected is the id that Show must return for it.
    QMessageBox::StandardButton press;
    int expected;
};

class QtMessageBoxSinkTest : public testing::TestWithParam<QtBoxCase> {};

TEST_P(QtMessageBoxSinkTest, ShowsTheBoxAndReturnsTheButton) {
    const QtBoxCase& c = GetParam();
    CQtMessageBoxSink sink;
    QString seenText;
    QString seenCaption;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons seenButtons;
    // Show blocks until the box is closed, so the inspection is queued beforehand and runs inside
    // the box's event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The properties are copied out before the click, because the click ends the box.
        seenText = box->text();
        seenCaption = box->windowTitle();
        seenIcon = box->icon();
        seenButtons = box->standardButtons();
        box->button(c.press)->click();
    });
    EXPECT_EQ(sink.Show("The text", "The caption", c.flags), c.expected);
    EXPECT_EQ(seenText, "The text");
    EXPECT_EQ(seenCaption, "The caption");
    EXPECT_EQ(seenIcon, c.icon);
    EXPECT_EQ(seenButtons, c.buttons);
}

// The last two cases share their flags and differ only in the button pressed, so the answer must
// follow the click and not the flags.
INSTANTIATE_TEST_SUITE_P(
    Flags, QtMessageBoxSinkTest,
    testing::Values(
        QtBoxCase{kMbOk, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
        QtBoxCase{kMbOk | kMbIconError, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                  kIdOk},
        QtBoxCase{kMbOk | kMbIconWarning, QMessageBox::Warning, QMessageBox::Ok,
                  QMessageBox::Ok, kIdOk},
        QtBoxCase{kMbOkCancel | kMbIconInformation, QMessageBox::Information,
                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, kIdCancel},
        QtBoxCase{kMbYesNo | kMbIconQuestion, QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, kIdYes},
        QtBoxCase{kMbYesNo | kMbIconQuestion, QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No, kIdNo}));

}  // namespace
