#pragma once
// The message-box seam: the core asks for a box; whoever presents boxes (the Qt
// window, the headless runner, a test recorder) answers it. Boxes are always
// shown on the UI thread; a box asked for from another thread waits until the
// UI thread has shown it.
#include <functional>
#include <string>

enum MessageBoxFlags : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};

enum MessageBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class IMessageBoxSink {
public:
    virtual ~IMessageBoxSink() = default;
    // Runs on the UI thread (or on the caller's thread when no UI thread is marked).
    virtual int Show(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

// nullptr restores the default sink, which writes "caption: text" to standard error.
void SetMessageBoxSink(IMessageBoxSink* sink);

// Marks the calling thread as the UI thread. Until a thread is marked, boxes are
// shown on whichever thread asks for them.
void MarkUiThread();
void UnmarkUiThread();
bool IsUiThread();

// Called whenever a box from another thread is queued, so that the UI loop can
// come round and call ProcessPendingMessageBoxes (the Qt window posts an event).
void SetMessageBoxWakeup(std::function<void()> wakeup);

// Shows the box and returns the button pressed. From a non-UI thread this blocks
// until the UI thread has shown it.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags = kMbOk);

// Shows every queued box; for the UI thread's event loop and for any UI-thread
// wait that a worker's box could otherwise block. Returns true when it showed one.
bool ProcessPendingMessageBoxes();
