/*
 * Carries capture notifications to the thread this object lives in and shows frames and device
 * controls there. The two Post methods queue events, which event() turns into calls of the
 * handlers. SendDeviceLost bypasses the queue and calls its handler directly.
 */
#include "QtCaptureWindow.h"

#include <QCoreApplication>
#include <QEvent>

#include "DeviceControlsDialog.h"
#include "FrameImage.h"
#include "FrameView.h"

namespace {

// The capture messages keep their numbers as event types (WM_APP + n sits
// well above QEvent::User).
constexpr auto kFrameReadyEvent = static_cast<QEvent::Type>(QEvent::User + kWmAppFrameReady);
constexpr auto kGraphNotifyEvent = static_cast<QEvent::Type>(QEvent::User + kWmAppGraphNotify);

}  // namespace

CQtCaptureWindow::CQtCaptureWindow(QWidget* owner, CFrameView* videoArea)
    : m_owner(owner), m_videoArea(videoArea) {}

void CQtCaptureWindow::SetVideoArea(CFrameView* videoArea) { m_videoArea = videoArea; }

void CQtCaptureWindow::PostFrameReady() {
    // exchange sets the flag and returns its old value in one step, so of several threads posting
    // together only one queues an event.
    if (m_frameReadyQueued.exchange(true)) return;
    QCoreApplication::postEvent(this, new QEvent(kFrameReadyEvent));
}

void CQtCaptureWindow::PostGraphNotify() {
    // Not merged like frame-ready events: each call queues its own.
    QCoreApplication::postEvent(this, new QEvent(kGraphNotifyEvent));
}

void CQtCaptureWindow::SendDeviceLost() {
    if (OnDeviceLost) OnDeviceLost();
}

bool CQtCaptureWindow::event(QEvent* event) {
    if (event->type() == kFrameReadyEvent) {
        // Cleared before the handler runs, so a frame that arrives while it
        // works is announced again.
        m_frameReadyQueued = false;
        if (OnFrameReady) OnFrameReady();
        return true;
    }
    if (event->type() == kGraphNotifyEvent) {
        if (OnGraphNotify) OnGraphNotify();
        return true;
    }
    return QObject::event(event);
}

void CQtCaptureWindow::PaintFrame(const CaptureBitmap& frame) {
    // The pointer turns null by itself when the view is destroyed, and later frames are then
    // dropped.
    if (m_videoArea) m_videoArea->ShowFrame(ToQImage(frame));
}

bool CQtCaptureWindow::ShowDeviceControls(const std::string& deviceName,
                                          const std::vector<DeviceControl>& controls,
                                          const DeviceControlSetter& apply) {
    if (controls.empty()) return false;
    CDeviceControlsDialog dialog(QString::fromStdString(deviceName), controls, apply, m_owner);
    // Blocks until the dialog closes; the result is true however the user closes it.
    dialog.exec();
    return true;
}
