/*
 * Drives CHeadlessWindow's loop from the test's own thread while other threads ask it to close or
 * to show a box. RunUntilClosed must return in each test, otherwise the test hangs.
 */
#include <gtest/gtest.h>

#include <thread>

#include "HeadlessWindow.h"
#include "MessageBox.h"

namespace {

// Notes which thread showed a box. The fields are plain because the test reads them after the loop
// has ended and the worker is joined.
class CountingSink : public IMessageBoxSink {
public:
    int Show(const std::string&, const std::string&, unsigned) override {
        shownOn = std::this_thread::get_id();
        ++shown;
        return kIdOk;
    }
    int shown = 0;
    std::thread::id shownOn;
};

TEST(HeadlessWindow, CloseFromAnotherThreadEndsTheLoop) {
    CHeadlessWindow window;
    std::thread closer([&] {
        window.PostFrameReady();  // no controller yet: ignored
        window.RequestClose();
    });
    window.RunUntilClosed();
    closer.join();
    EXPECT_FALSE(window.ServerWasLost());
}

TEST(HeadlessWindow, LosingTheServerEndsTheRun) {
    CHeadlessWindow window;
    // Comes before the loop starts, so the run has to notice a stop that is already pending.
    window.ShowServerStopped();
    window.RunUntilClosed();
    EXPECT_TRUE(window.ServerWasLost());
}

TEST(HeadlessWindow, BoxesFromOtherThreadsAreShownByTheLoop) {
    CHeadlessWindow window;
    CountingSink sink;
    SetMessageBoxSink(&sink);
    MarkUiThread();
    SetMessageBoxWakeup([&] { window.WakeForMessageBoxes(); });

    std::thread worker([&] {
        EXPECT_EQ(ShowMessageBox("port in use", "ERROR"), kIdOk);  // waits for the loop
        window.RequestClose();
    });
    window.RunUntilClosed();
    worker.join();
    EXPECT_EQ(sink.shown, 1);
    EXPECT_EQ(sink.shownOn, std::this_thread::get_id());

    // These settings are global and refer to the local sink and window, so they are undone before
    // both go out of scope.
    SetMessageBoxWakeup(nullptr);
    UnmarkUiThread();
    SetMessageBoxSink(nullptr);
}

}  // namespace
