#pragma once
// Shared by the GStreamer backend's .cpp files only; never included by callers.
#include <gst/gst.h>

#include <mutex>
#include <string>
#include <vector>

#include "GstCaptureBackend.h"

// Owns one reference to a GStreamer object.
template <typename T>
struct GstRef {
    T* ptr = nullptr;
    GstRef() = default;
    explicit GstRef(T* adopted) : ptr(adopted) {}
    GstRef(const GstRef&) = delete;
    GstRef& operator=(const GstRef&) = delete;
    GstRef(GstRef&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    GstRef& operator=(GstRef&& other) noexcept {
        std::swap(ptr, other.ptr);
        return *this;
    }
    ~GstRef() {
        if (ptr) gst_object_unref(ptr);
    }
    T* get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

// How the device delivers a size: the pipeline decodes what needs decoding.
enum class NativeMedia { Raw, Jpeg, Other };

class GstCaptureSource : public ICaptureSource {
public:
    // Takes a reference to the element (sinking a floating one).
    GstCaptureSource(std::string name, GstElement* element,
                     std::vector<CaptureCapability> capabilities, std::vector<NativeMedia> media);
    const std::string& Name() const override { return m_name; }
    std::vector<CaptureCapability> Capabilities() const override { return m_capabilities; }
    std::vector<DeviceControl> Controls() const override;
    bool SetControl(const std::string& name, int value) override;

    GstElement* Element() const { return m_element.get(); }
    NativeMedia MediaOf(int capability) const;

private:
    std::string m_name;
    GstRef<GstElement> m_element;
    std::vector<CaptureCapability> m_capabilities;
    std::vector<NativeMedia> m_media;  // parallel to m_capabilities
};

// The distinct sizes of a device's caps in their order, each with the media it
// first came in; raw and JPEG sizes can be delivered as 24-bit B,G,R.
void CapabilitiesFromCaps(const GstCaps* caps, std::vector<CaptureCapability>& capabilities,
                          std::vector<NativeMedia>& media);

class GstCaptureGraph;

struct GstCaptureBackend::State {
    GstCaptureOptions options;
    bool initialised = false;
    GstRef<GstDeviceMonitor> monitor;
    std::vector<GstRef<GstDevice>> devices;  // as last listed; the test pattern is not one

    std::mutex lock;  // guards the two lists below; the monitor's thread reads them
    std::vector<std::weak_ptr<CaptureEventQueue>> queues;
    std::vector<GstCaptureGraph*> graphs;

    void PostToQueues(const std::string& deviceName, bool removed);
};

std::unique_ptr<ICaptureGraph> MakeGstCaptureGraph(std::shared_ptr<GstCaptureBackend::State> state);
void FailSourceForTesting(GstCaptureGraph& graph);
