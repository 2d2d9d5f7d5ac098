#pragma once
// The capture engine's window (CaptureWindow.h) in Qt. Notifications from the
// capture threads become events posted to the UI thread, where they run the
// handlers the main window sets; frames are painted into a CFrameView.
//
// Lifetime: the engine must be stopped (no more posts) before this object is
// destroyed; pending events die with it.
#include <atomic>
#include <functional>

#include <QObject>
#include <QPointer>

#include "CaptureWindow.h"

class CFrameView;
class QWidget;

class CQtCaptureWindow : public QObject, public ICaptureWindow {
    Q_OBJECT
public:
    // `owner` parents the device-controls dialog; `videoArea` receives frames
    // (either may be null: then nothing is shown).
    CQtCaptureWindow(QWidget* owner, CFrameView* videoArea);

    // Handlers on the UI thread. A handler left empty ignores its notification.
    std::function<void()> OnFrameReady;   // answer: CVideoCapture::ProcessFrame
    std::function<void()> OnGraphNotify;  // answer: CVideoCapture::HandleGraphEvent
    std::function<void()> OnDeviceLost;   // show the stopped state

    void PostFrameReady() override;
    void PostGraphNotify() override;
    void SendDeviceLost() override;
    void PaintFrame(const CaptureBitmap& frame) override;
    bool ShowDeviceControls(const std::string& deviceName,
                            const std::vector<DeviceControl>& controls,
                            const DeviceControlSetter& apply) override;

    void SetVideoArea(CFrameView* videoArea);

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    QPointer<CFrameView> m_videoArea;
    // One frame-ready event in the queue at a time: the slot holds one frame,
    // so further posts before it is taken would only repeat the same work.
    std::atomic<bool> m_frameReadyQueued{false};
};
