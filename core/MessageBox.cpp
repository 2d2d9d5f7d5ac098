/*
 * Shows a box through the current sink, at once on the UI thread and by way of a queue from other
 * threads. The queue holds pointers to boxes on the stacks of the callers, who wait until
 * ProcessPendingMessageBoxes has stored a result. One mutex guards the shared state and is let go
 * before the sink or the wakeup runs.
 */
#include "MessageBox.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

class StderrSink : public IMessageBoxSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return kIdOk;
    }
};

struct PendingBox {
    std::string text;
    std::string caption;
    unsigned flags = 0;
    std::optional<int> result;
};

// Guards every field below; the condition wakes callers whose box was shown.
std::mutex g_mutex;
std::condition_variable g_shown;
StderrSink g_stderrSink;
IMessageBoxSink* g_sink = &g_stderrSink;
std::optional<std::thread::id> g_uiThread;
std::function<void()> g_wakeup;
std::deque<PendingBox*> g_pending;

IMessageBoxSink* CurrentSink() {
    std::lock_guard lock(g_mutex);
    return g_sink;
}

}  // namespace

void SetMessageBoxSink(IMessageBoxSink* sink) {
    std::lock_guard lock(g_mutex);
    g_sink = sink ? sink : &g_stderrSink;
}

void MarkUiThread() {
    std::lock_guard lock(g_mutex);
    g_uiThread = std::this_thread::get_id();
}

void UnmarkUiThread() {
    std::lock_guard lock(g_mutex);
    g_uiThread.reset();
}

bool IsUiThread() {
    std::lock_guard lock(g_mutex);
    return !g_uiThread || *g_uiThread == std::this_thread::get_id();
}

void SetMessageBoxWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(g_mutex);
    g_wakeup = std::move(wakeup);
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (IsUiThread()) return CurrentSink()->Show(text, caption, flags);

    PendingBox box{text, caption, flags, std::nullopt};
    std::function<void()> wakeup;
    {
        std::lock_guard lock(g_mutex);
        g_pending.push_back(&box);
        wakeup = g_wakeup;
    }
    // Runs on a copy outside the lock, since a wakeup that called back into these functions would
    // otherwise lock g_mutex twice.
    if (wakeup) wakeup();
    std::unique_lock lock(g_mutex);
    // The predicate covers a box answered before the wait begins, and a notification meant for
    // another caller.
    g_shown.wait(lock, [&] { return box.result.has_value(); });
    return *box.result;
}

bool ProcessPendingMessageBoxes() {
    bool shownAny = false;
    for (;;) {
        PendingBox* box = nullptr;
        IMessageBoxSink* sink = nullptr;
        {
            std::lock_guard lock(g_mutex);
            // Checked anew after each box, so one queued while another is showing is shown in the
            // same call.
            if (g_pending.empty()) return shownAny;
            box = g_pending.front();
            g_pending.pop_front();
            sink = g_sink;
        }
        int result = sink->Show(box->text, box->caption, box->flags);
        {
            std::lock_guard lock(g_mutex);
            // The last touch of box: once the lock is released its caller may return and end its
            // life.
            box->result = result;
        }
        g_shown.notify_all();
        shownAny = true;
    }
}
