/*
 * Turns calls from several threads into work on one. Each post sets a flag in m_pending under
 * m_lock and signals m_posted; RunUntilClosed copies and clears the flags, then acts on the copy
 * with the lock released. A handler can therefore post again, and that post is served on the next
 * turn.
 */
#include "HeadlessWindow.h"

#include "LookhavenController.h"
#include "MessageBox.h"

void CHeadlessWindow::Post(bool Pending::*what) {
    {
        std::lock_guard lock(m_lock);
        m_pending.*what = true;
    }
    m_posted.notify_one();
}

void CHeadlessWindow::PostFrameReady() { Post(&Pending::frameReady); }
void CHeadlessWindow::PostGraphNotify() { Post(&Pending::graphNotify); }
void CHeadlessWindow::WakeForMessageBoxes() { Post(&Pending::messageBoxes); }
void CHeadlessWindow::RequestClose() { Post(&Pending::close); }

void CHeadlessWindow::ShowServerStopped() {
    m_serverLost = true;
    RequestClose();
}

void CHeadlessWindow::SendDeviceLost() {
    // Called on the UI thread from within the graph-event handling.
    if (m_controller) m_controller->OnDeviceLost();
}

void CHeadlessWindow::ShowMessage(const std::string& text, const std::string& caption,
                                  unsigned flags) {
    ShowMessageBox(text, caption, flags);
}

void CHeadlessWindow::RunUntilClosed() {
    for (;;) {
        Pending taken;
        {
            std::unique_lock lock(m_lock);
            m_posted.wait(lock, [this] { return m_pending.Any(); });
            taken = m_pending;
            m_pending = Pending{};
        }
        if (taken.messageBoxes) ProcessPendingMessageBoxes();
        // Message boxes come first, so one queued just before the close still appears. Graph and
        // frame flags taken together with a close are dropped.
        if (taken.close) return;
        if (!m_controller) continue;
        if (taken.graphNotify) m_controller->OnGraphNotify();
        if (taken.frameReady) m_controller->OnFrameReady();
    }
}
