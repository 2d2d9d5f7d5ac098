#pragma once
// A capture window for tests: records what the engine asked of it, in order,
// and lets a test wait for frames and graph notifications from capture threads.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CaptureWindow.h"
#include "MessageBox.h"

class RecordingWindow : public ICaptureWindow {
public:
    void PostFrameReady() override {
        std::lock_guard lock(m_lock);
        ++m_framesReady;
        m_changed.notify_all();
    }
    void PostGraphNotify() override {
        std::lock_guard lock(m_lock);
        ++m_graphNotifies;
        m_changed.notify_all();
    }
    void SendDeviceLost() override { calls.push_back("DeviceLost"); }
    void PaintFrame(const CaptureBitmap& frame) override {
        painted.push_back(frame);
        if (onPaint) onPaint(frame);
    }
    bool ShowDeviceControls(const std::string& deviceName,
                            const std::vector<DeviceControl>& controls,
                            const DeviceControlSetter& apply) override {
        calls.push_back("Controls " + deviceName);
        shownControls = controls;
        if (onControls) onControls(apply);
        return true;
    }

    int FramesReady() {
        std::lock_guard lock(m_lock);
        return m_framesReady;
    }
    int GraphNotifies() {
        std::lock_guard lock(m_lock);
        return m_graphNotifies;
    }
    // Waits until more than `seen` frames were announced; false on time-out.
    bool WaitForFrameAfter(int seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return m_framesReady > seen; });
    }
    bool WaitForGraphNotify(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return m_graphNotifies > 0; });
    }

    // UI-thread calls, in order; message boxes land here too (see BoxRecorder).
    std::vector<std::string> calls;
    std::vector<CaptureBitmap> painted;
    std::vector<DeviceControl> shownControls;
    std::function<void(const CaptureBitmap&)> onPaint;
    std::function<void(const DeviceControlSetter&)> onControls;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_framesReady = 0;
    int m_graphNotifies = 0;
};

// Records message boxes into the window's call list, so their order against
// the window's calls shows.
class BoxRecorder : public IMessageBoxSink {
public:
    explicit BoxRecorder(std::vector<std::string>& calls) : m_calls(calls) {
        MarkUiThread();
        SetMessageBoxSink(this);
    }
    ~BoxRecorder() override {
        SetMessageBoxSink(nullptr);
        UnmarkUiThread();
    }
    int Show(const std::string& text, const std::string& caption, unsigned) override {
        m_calls.push_back("Box " + caption + " " + text);
        return kIdOk;
    }

private:
    std::vector<std::string>& m_calls;
};
