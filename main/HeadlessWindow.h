#pragma once
// The main window of the headless run: it has nothing to draw, so it is an
// event loop for the controller. Capture threads post frame-ready and graph
// notifications, the signal watcher posts the close; the loop, on the UI
// thread, hands each to the controller. Repeated notifications of one kind
// that arrive before the loop comes round are handled once, as the frame slot
// only ever holds the latest frame.
#include <condition_variable>
#include <mutex>

#include "CaptureWindow.h"
#include "MainView.h"

class CLookhavenController;

class CHeadlessWindow : public ICaptureWindow, public IMainView {
public:
    void SetController(CLookhavenController* controller) { m_controller = controller; }

    // UI thread: serves notifications until a close is requested, then returns
    // so that the caller runs the close handling.
    void RunUntilClosed();
    // Any thread: makes the loop show the message boxes queued by other threads.
    void WakeForMessageBoxes();

    // ICaptureWindow (PostFrameReady and PostGraphNotify from any thread)
    void PostFrameReady() override;
    void PostGraphNotify() override;
    void SendDeviceLost() override;
    void PaintFrame(const CaptureBitmap&) override {}
    bool ShowDeviceControls(const std::string&, const std::vector<DeviceControl>&,
                            const DeviceControlSetter&) override {
        return false;
    }

    // IMainView: boxes go through the message-box seam; there are no looks.
    void ShowMessage(const std::string& text, const std::string& caption,
                     unsigned flags) override;
    void SetStatusText(int) override {}
    // Nobody can start the server again here, so its loss ends the run.
    void ShowServerStopped() override;
    void ShowCaptureRunning() override {}
    void ShowStoppedIcons() override {}
    void ShowPausePressed() override {}
    void ShowStopPressed() override {}
    void PlayStartAnimation() override {}
    void Repaint() override {}
    // Any thread (the signal watcher calls it too).
    void RequestClose() override;
    bool SaveWindowPosition() override { return true; }

    // The run ended because the server stopped, not because it was asked to.
    bool ServerWasLost() const { return m_serverLost; }

private:
    struct Pending {
        bool frameReady = false;
        bool graphNotify = false;
        bool messageBoxes = false;
        bool close = false;
        bool Any() const { return frameReady || graphNotify || messageBoxes || close; }
    };
    void Post(bool Pending::*what);

    CLookhavenController* m_controller = nullptr;  // UI thread only
    bool m_serverLost = false;                     // UI thread only
    std::mutex m_lock;                             // guards m_pending
    std::condition_variable m_posted;
    Pending m_pending;
};
