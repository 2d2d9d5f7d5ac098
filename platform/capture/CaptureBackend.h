#pragma once
// What the capture engine needs from a capture framework: the devices with their
// names and frame sizes, a graph that carries one device's frames as 24-bit
// B,G,R samples to a receiver, run / pause / stop, and the device-loss events.
// The GStreamer backend is the real one; FakeCaptureBackend lets tests steer
// devices, sizes, unplugging and samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CaptureEventQueue.h"
#include "DeviceControl.h"

// One frame size a device offers, in the order the device lists them.
struct CaptureCapability {
    int width = 0;
    int height = 0;
    // Duration of one frame in 100-nanosecond units; 0 when the device does not say.
    std::int64_t averageTimePerFrame = 0;
    // True when the graph can deliver this size as 24-bit B,G,R.
    bool rgb24 = false;
};

// The format the engine asks the graph for.
struct CaptureFormat {
    int capability = 0;  // index into the source's capabilities
    int width = 0;
    int height = 0;
    std::int64_t averageTimePerFrame = 0;  // 0: the device's own rate
};

// Receives the graph's samples on the streaming thread: 24-bit B,G,R rows of the
// requested size, top row first, each row padded to a multiple of 4 bytes.
class ISampleReceiver {
public:
    virtual ~ISampleReceiver() = default;
    // Must not block; the result is the receiver's own code, which the graph ignores.
    virtual std::int32_t BufferCB(double sampleTime, const unsigned char* buffer, long length) = 0;
};

// A bound capture device.
class ICaptureSource {
public:
    virtual ~ICaptureSource() = default;
    virtual const std::string& Name() const = 0;  // the full name, as listed
    virtual std::vector<CaptureCapability> Capabilities() const = 0;
    virtual std::vector<DeviceControl> Controls() const = 0;
    virtual bool SetControl(const std::string& name, int value) = 0;
};

// One source's pipeline. Every call is made on the UI thread; false means the
// step failed.
class ICaptureGraph {
public:
    virtual ~ICaptureGraph() = default;
    virtual bool AddSource(std::shared_ptr<ICaptureSource> source) = 0;
    virtual void RemoveSource() = 0;
    // Chooses the format the pipeline will deliver; a device that cannot take
    // it exactly is converted, so the result is advisory.
    virtual bool SetFormat(const CaptureFormat& format) = 0;
    // Adds the converter chain and the sink that delivers samples.
    virtual bool AddGrabber() = 0;
    // Links the source through the chain into the sink.
    virtual bool Render() = 0;
    // The receiver stays registered until the graph is destroyed; nullptr drops samples.
    virtual void SetSampleReceiver(ISampleReceiver* receiver) = 0;
    // The graph's events: device loss and return for its source. The queue
    // outlives the graph, so a device's return is still seen after a teardown.
    virtual std::shared_ptr<CaptureEventQueue> Events() = 0;
    virtual bool Run() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
};

class ICaptureBackend {
public:
    virtual ~ICaptureBackend() = default;
    // Initialises the framework; idempotent. False means no capture at all.
    virtual bool Initialize() = 0;
    // The devices' full names, in a stable order.
    virtual std::vector<std::string> ListDevices() = 0;
    // nullptr when the device at the index cannot be opened.
    virtual std::shared_ptr<ICaptureSource> BindDevice(std::size_t index) = 0;
    // nullptr when no graph can be made.
    virtual std::unique_ptr<ICaptureGraph> CreateGraph() = 0;
};
