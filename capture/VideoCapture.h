#pragma once
// The capture engine: lists the capture devices and the frame sizes a device
// offers, builds and runs the graph that carries the device's frames to the
// grabber callback, pauses and stops it, shows the device's controls, and
// handles the device being removed and coming back. Every operation runs on the
// UI thread; the graph's threads only reach the grabber callback and the
// window's PostFrameReady / PostGraphNotify.
#include <memory>
#include <string>
#include <vector>

#include "CaptureBackend.h"
#include "CaptureWindow.h"
#include "GrabberCallback.h"
#include "HResult.h"
#include "Image.h"
#include "OverlaySettings.h"

class CVideoCapture {
public:
    static constexpr std::size_t kDeviceNameLength = 25;
    static constexpr int kDeviceLostText = 105;  // string of the resource library

    // On GStreamer, with the test pattern unless the settings or the
    // environment turn it off.
    CVideoCapture();
    explicit CVideoCapture(std::shared_ptr<ICaptureBackend> backend);
    // Does not stop the graph: the owner calls Stop first.
    ~CVideoCapture();
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    // Lists the devices' names, each cut to 25 characters. Called once.
    // E_FAIL when the capture framework cannot start or no device was listed.
    HRESULT EnumerateDevices();
    bool IsDeviceListed(const std::string& name) const;
    // Lists the 24-bit sizes of the named device ("" = the first listed) as
    // "%d x %d"; the first becomes the engine's size when it has none. Leaves
    // the source graph built (the next Start is preceded by Stop).
    HRESULT EnumerateSizes(const std::string& deviceName);

    // Takes a listed size as the engine's size without a graph, so that a
    // stopped engine keeps the choice for its next start and for saving. An
    // index outside the list changes nothing.
    void SelectSize(int sizeIndex);

    // Builds the graph for the device and size and runs it; the first failing
    // step's result. Nothing is torn down on a failure: callers Stop.
    HRESULT Start(ICaptureWindow* window, int deviceIndex, int sizeIndex);
    HRESULT Stop();
    // E_FAIL when no graph has been run.
    HRESULT Pause();
    HRESULT ShowDeviceProperties(ICaptureWindow* owner);
    // Drains the graph's events: a removed device stops capture, is reported
    // once with a message box and then to the window; a returned device is
    // started again with the same indices.
    HRESULT HandleGraphEvent(ICaptureWindow* window, int deviceIndex, int sizeIndex);

    // True when a frame was composed; it is then the current image.
    bool ProcessFrame(const OverlaySettings& settings);

    const std::vector<std::string>& GetDeviceNames() const { return m_deviceNames; }
    const std::vector<std::string>& GetSizes() const { return m_sizes; }
    // The current frame; an empty image before the first.
    const Image& GetCurrentImage() const;
    // The same frame, to be kept without a copy; null before the first.
    const std::shared_ptr<const Image>& GetCurrentFrame() const { return m_currentImage; }
    // When the current frame was captured, on the steady clock.
    CSampleClock::Clock::time_point GetCurrentCaptureTime() const { return m_currentCaptureTime; }
    bool IsStopped() const { return m_stopped; }

    // 0 means: the device's own size or rate. Set by the owner before Start;
    // after a start they hold what was asked of the device.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    double GetFrameRate() const { return m_frameRate; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    void SetFrameRate(double frameRate) { m_frameRate = frameRate; }
    double GetDefaultFrameRate() const { return m_defaultFrameRate; }

private:
    HRESULT BuildSourceGraph(const std::string& deviceName);
    void BindDeviceByName(const std::string& deviceName);
    void BindFirstDevice();
    HRESULT ApplyCaptureFormat(int sizeIndex);
    HRESULT AddGrabber();
    HRESULT RenderPreview();
    HRESULT RunGraph(ICaptureWindow* window);
    HRESULT TearDown();
    void WatchEvents(std::shared_ptr<CaptureEventQueue> events, ICaptureWindow* window);
    void OnDeviceRemoved(ICaptureWindow* window);

    std::shared_ptr<ICaptureBackend> m_backend;
    // Declared before the graph so that the graph, whose streaming thread calls
    // it, is gone before it.
    CGrabberCallback m_callback;
    std::unique_ptr<ICaptureGraph> m_graph;
    std::shared_ptr<ICaptureSource> m_source;
    // Kept after a teardown caused by a removal, so the device's return is heard.
    std::shared_ptr<CaptureEventQueue> m_events;
    bool m_graphRan = false;  // the graph has been run (it can be paused)

    bool m_stopped = false;
    std::string m_deviceName;
    std::vector<std::string> m_deviceNames;
    std::vector<std::string> m_sizes;
    std::vector<int> m_sizeCapabilities;  // parallel to m_sizes
    struct FrameSize {
        int width;
        int height;
    };
    std::vector<FrameSize> m_sizeFrames;  // parallel to m_sizes
    std::shared_ptr<const Image> m_currentImage;
    CSampleClock::Clock::time_point m_currentCaptureTime{};
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0;
    double m_defaultFrameRate = 15.0;
};

// A device name as the engine lists it: its first 25 characters (not bytes).
std::string CutDeviceName(const std::string& name);
