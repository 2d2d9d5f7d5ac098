/*
 * Drives a capture window without real capture hardware by calling its posting, painting and
 * dialog methods directly. The first tests set callbacks on the window and check on which thread
 * and how often they run, which needs the event queue to be pumped after the posts. The painting
 * tests go from raw bitmap bytes to a grabbed view and compare pixels. The dialog tests step into
 * a modal loop through a timer, so their actions are queued before the blocking call.
 */
#include "QtCaptureWindow.h"

#include <atomic>
#include <thread>

#include <QApplication>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "DeviceControlsDialog.h"
#include "FrameImage.h"
#include "FrameView.h"
#include "UiTestSupport.h"

namespace {

TEST(QtCaptureWindow, NotificationsFromACaptureThreadRunOnTheUiThread) {
    CQtCaptureWindow window(nullptr, nullptr);
    const std::thread::id uiThread = std::this_thread::get_id();
    int frames = 0;
    int graphEvents = 0;
    bool allOnUiThread = true;
    window.OnFrameReady = [&] {
        ++frames;
        allOnUiThread &= std::this_thread::get_id() == uiThread;
    };
    window.OnGraphNotify = [&] {
        ++graphEvents;
        allOnUiThread &= std::this_thread::get_id() == uiThread;
    };

    // The thread is joined before the UI thread processes events, so all five frame posts are made
    // while none has been handled. That is what makes the merged count exactly one and not a
    // matter of timing.
    std::thread capture([&] {
        for (int i = 0; i < 5; ++i) window.PostFrameReady();
        for (int i = 0; i < 3; ++i) window.PostGraphNotify();
    });
    capture.join();
    EXPECT_EQ(frames, 0);  // posted, never run on the posting thread
    EXPECT_TRUE(ProcessEventsUntil([&] { return graphEvents == 3; }));
    // A further pass delivers whatever is still queued after the third graph event, so a frame
    // post that failed to merge would be counted below.
    QCoreApplication::processEvents();
    // The slot holds one frame: frame-ready posts before it is handled merge.
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(allOnUiThread);

    // Handling the merged notification must free the slot again: one more post takes the count
    // from 1 to 2.
    std::thread next([&] { window.PostFrameReady(); });
    next.join();
    EXPECT_TRUE(ProcessEventsUntil([&] { return frames == 2; }));
}

TEST(QtCaptureWindow, DeviceLostIsHandledBeforeTheCallReturns) {
    CQtCaptureWindow window(nullptr, nullptr);
    bool handled = false;
    window.OnDeviceLost = [&] { handled = true; };
    // No events are processed between this call and the check, so a merely posted handler would
    // leave the flag false.
    window.SendDeviceLost();
    EXPECT_TRUE(handled);
}

TEST(QtCaptureWindow, FrameIsPaintedStretchedOverTheWholeVideoArea) {
    // 4 x 2 pixels, rows bottom-up; rows of 16 bytes (12 of pixels) prove that
    // the padding is skipped.
    const int stride = 16;
    unsigned char bits[2 * stride] = {};
    // Counts y from the bottom row and stores blue, green, red; put(0, 1, ...) writes at byte 16,
    // the start of the upper row.
    auto put = [&](int x, int y, unsigned char b, unsigned char g, unsigned char r) {
        unsigned char* p = bits + y * stride + x * 3;
        p[0] = b, p[1] = g, p[2] = r;
    };
    put(0, 1, 0, 0, 255);  // top-left on screen: red
    put(3, 0, 255, 0, 0);  // bottom-right: blue
    put(1, 0, 0, 255, 0);  // bottom row, second: green

    CFrameView view;
    view.resize(40, 20);
    CQtCaptureWindow window(nullptr, &view);
    window.PaintFrame(CaptureBitmap{bits, 4, 2, stride});
    const QImage shown = view.grab().toImage();
    // The view is ten times the bitmap each way, so a source pixel covers a 10 x 10 block. Red
    // ends at (9, 9) and blue starts at (30, 10); (15, 15) lies in column 1 of the bottom row, and
    // (25, 5) in a pixel left at zero.
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(9, 9), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(39, 19), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(30, 10), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(25, 5), QColor(0, 0, 0));
}

TEST(FrameImage, PaletteImagesShowTheirColours) {
    Image mono(3, 1, 1);  // palette {black, white}
    mono.SetPixelIndex(1, 0, 1);
    const QImage shown = ToQImage(mono);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(Qt::white));
    EXPECT_TRUE(ToQImage(Image()).isNull());
    EXPECT_TRUE(ToQImage(CaptureBitmap{}).isNull());
}

TEST(QtCaptureWindow, NoControlsMeansNoDialog) {
    CQtCaptureWindow window(nullptr, nullptr);
    // Nothing here would close a dialog, so the call has to return false without opening one.
    EXPECT_FALSE(window.ShowDeviceControls("Camera", {}, [](const std::string&, int) { return true; }));
}

TEST(QtCaptureWindow, DeviceControlsApplyEachChangeAtOnce) {
    CQtCaptureWindow window(nullptr, nullptr);
    std::vector<std::pair<std::string, int>> applied;
    // The last number is the value the slider starts at, 100 for brightness; the one before it is
    // the default that the restore button returns to, 128.
    const std::vector<DeviceControl> controls = {
        {"Brightness", 0, 255, 1, 128, 100},
        {"Contrast", 0, 100, 1, 50, 50},
    };
    QString title;
    // Queued first because ShowDeviceControls blocks in the dialog's own event loop, and the timer
    // fires inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDeviceControlsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->Slider(0)->value(), 100);
        dialog->Slider(0)->setValue(140);
        dialog->Slider(1)->setValue(99);  // the device refuses this one
        // A false answer from the callback puts the slider back to 50, and that step back is not
        // sent to the device as another change.
        EXPECT_EQ(dialog->Slider(1)->value(), 50);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults)->click();
        dialog->reject();
    });
    const bool shown = window.ShowDeviceControls(
        "USB Camera", controls, [&](const std::string& name, int value) {
            applied.emplace_back(name, value);
            return name != "Contrast";
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "USB Camera");
    // Restoring defaults sends brightness only, since contrast already stands at its default of
    // 50. Rejecting the dialog afterwards sends nothing more.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Brightness", 140}, {"Contrast", 99}, {"Brightness", 128}};
    EXPECT_EQ(applied, expected);
}

}  // namespace
