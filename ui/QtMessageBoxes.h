#pragma once
// The window side of the message-box seam (MessageBox.h): boxes become
// QMessageBox dialogs on the Qt main thread, and a box asked for from another
// thread wakes the event loop with a queued call instead of waiting for the
// next window event.
#include "MessageBox.h"

// Shows each box as a modal QMessageBox over the active window.
class CQtMessageBoxSink : public IMessageBoxSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned flags) override;
};

// While it lives, the calling thread (which must be the Qt main thread, with a
// QApplication) is the UI thread, boxes go to `sink` and a box queued by another
// thread is shown from the event loop. Destruction restores the default sink
// and unmarks the thread. Tests pass a recorder so that nothing blocks.
class CQtMessageBoxBridge {
public:
    explicit CQtMessageBoxBridge(IMessageBoxSink* sink = nullptr);
    ~CQtMessageBoxBridge();
    CQtMessageBoxBridge(const CQtMessageBoxBridge&) = delete;
    CQtMessageBoxBridge& operator=(const CQtMessageBoxBridge&) = delete;

private:
    CQtMessageBoxSink m_qtSink;
};
