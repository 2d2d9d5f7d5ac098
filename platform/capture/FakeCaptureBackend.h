#pragma once
// A capture backend for tests: the devices, their sizes and controls are what
// the test says; the test unplugs and replugs devices and delivers samples as
// the streaming thread would. It records what the engine asked of it.
#include <mutex>
#include <vector>

#include "CaptureBackend.h"

struct FakeDevice {
    std::string name;
    std::vector<CaptureCapability> capabilities;
    std::vector<DeviceControl> controls;
    bool present = true;  // an unplugged device is still listed but cannot be bound
};

enum class FakeGraphState { Stopped, Running, Paused };

class FakeCaptureBackend;

class FakeCaptureGraph : public ICaptureGraph {
public:
    explicit FakeCaptureGraph(FakeCaptureBackend& backend);
    ~FakeCaptureGraph() override;

    bool AddSource(std::shared_ptr<ICaptureSource> source) override;
    void RemoveSource() override;
    bool SetFormat(const CaptureFormat& format) override;
    bool AddGrabber() override;
    bool Render() override;
    void SetSampleReceiver(ISampleReceiver* receiver) override;
    std::shared_ptr<CaptureEventQueue> Events() override;
    bool Run() override;
    bool Pause() override;
    bool Stop() override;

    // What the engine asked for.
    std::shared_ptr<ICaptureSource> source;
    bool formatSet = false;
    CaptureFormat format;
    bool grabberAdded = false;
    bool rendered = false;
    FakeGraphState state = FakeGraphState::Stopped;

    // Hands one sample to the receiver, on the calling thread; false when the
    // graph does not run. The receiver's result goes to *result. Samples carry
    // no time (0) unless a test gives one.
    bool Deliver(const std::vector<unsigned char>& sample, std::int32_t* result = nullptr,
                 double sampleTime = 0);

private:
    FakeCaptureBackend& m_backend;
    std::mutex m_receiverLock;  // Deliver may run on a test's streaming thread
    ISampleReceiver* m_receiver = nullptr;
    std::shared_ptr<CaptureEventQueue> m_events;
};

class FakeCaptureBackend : public ICaptureBackend {
public:
    bool Initialize() override;
    std::vector<std::string> ListDevices() override;
    std::shared_ptr<ICaptureSource> BindDevice(std::size_t index) override;
    std::unique_ptr<ICaptureGraph> CreateGraph() override;

    // Set by the test.
    bool initializeFails = false;
    bool runFails = false;  // and posts the pipeline error, as GStreamer does
    bool renderFails = false;
    std::vector<FakeDevice> devices;

    // Recorded.
    int graphsCreated = 0;
    std::vector<std::string> controlsSet;  // "name=value"

    // The newest graph still alive, or nullptr.
    FakeCaptureGraph* LiveGraph();

    // The device goes away: every event queue watching it gets the removal.
    void Unplug(const std::string& name);
    // The device is back: its queues get the return.
    void Replug(const std::string& name);

private:
    friend class FakeCaptureGraph;
    FakeDevice* FindDevice(const std::string& name);

    std::vector<FakeCaptureGraph*> m_graphs;
    std::vector<std::weak_ptr<CaptureEventQueue>> m_queues;
};
