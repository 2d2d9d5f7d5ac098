/*
 * Simulates capture devices in memory, so that the engine can be driven without hardware. The
 * backend hands out sources that refer to its own device entries, and graphs that register with it
 * for as long as they live. It remembers each graph's event queue weakly. Unplug and Replug change
 * the device entry of a name and then post to the live queues of that name, on the caller's
 * thread.
 */
#include "FakeCaptureBackend.h"

#include <algorithm>

namespace {

// Refers to the backend's device entry, so a value set here shows in the test's own data. The
// backend must outlive the source, and its devices vector must not be reallocated meanwhile.
class FakeSource : public ICaptureSource {
public:
    FakeSource(FakeDevice& device, std::vector<std::string>& controlsSet)
        : m_device(device), m_controlsSet(controlsSet) {}

    const std::string& Name() const override { return m_device.name; }
    std::vector<CaptureCapability> Capabilities() const override { return m_device.capabilities; }
    std::vector<DeviceControl> Controls() const override { return m_device.controls; }

    bool SetControl(const std::string& name, int value) override {
        for (DeviceControl& control : m_device.controls) {
            if (control.name != name) continue;
            // Both limits are allowed. With a range of 0 to 100, 100 is stored and recorded, while
            // 101 is refused and leaves no trace. The step is not checked.
            if (value < control.minimum || value > control.maximum) return false;
            control.value = value;
            m_controlsSet.push_back(name + "=" + std::to_string(value));
            return true;
        }
        return false;
    }

private:
    FakeDevice& m_device;
    std::vector<std::string>& m_controlsSet;
};

}  // namespace

FakeCaptureGraph::FakeCaptureGraph(FakeCaptureBackend& backend) : m_backend(backend) {
    m_backend.m_graphs.push_back(this);
}

FakeCaptureGraph::~FakeCaptureGraph() {
    auto& graphs = m_backend.m_graphs;
    // Keeps LiveGraph from returning a dead graph. The backend must outlive its graphs, as this
    // line uses it.
    graphs.erase(std::remove(graphs.begin(), graphs.end(), this), graphs.end());
}

bool FakeCaptureGraph::AddSource(std::shared_ptr<ICaptureSource> newSource) {
    source = std::move(newSource);
    return true;
}

void FakeCaptureGraph::RemoveSource() {
    source.reset();
}

bool FakeCaptureGraph::SetFormat(const CaptureFormat& newFormat) {
    formatSet = true;
    format = newFormat;
    return true;
}

bool FakeCaptureGraph::AddGrabber() {
    grabberAdded = true;
    return true;
}

bool FakeCaptureGraph::Render() {
    // Needs AddSource and AddGrabber first. A failed call also clears an earlier success, after
    // which Run and Pause fail.
    rendered = !m_backend.renderFails && source && grabberAdded;
    return rendered;
}

void FakeCaptureGraph::SetSampleReceiver(ISampleReceiver* receiver) {
    std::lock_guard lock(m_receiverLock);
    m_receiver = receiver;
}

std::shared_ptr<CaptureEventQueue> FakeCaptureGraph::Events() {
    // The queue keeps the source's name from this first call, so AddSource must come earlier for
    // Unplug and Replug to find it.
    if (!m_events) {
        m_events = std::make_shared<CaptureEventQueue>(source ? source->Name() : std::string());
        m_backend.m_queues.push_back(m_events);
    }
    return m_events;
}

bool FakeCaptureGraph::Run() {
    if (m_backend.runFails) {
        if (m_events) m_events->PostDeviceRemoved();
        return false;
    }
    if (!rendered) return false;
    state = FakeGraphState::Running;
    return true;
}

bool FakeCaptureGraph::Pause() {
    if (!rendered) return false;
    state = FakeGraphState::Paused;
    return true;
}

bool FakeCaptureGraph::Stop() {
    state = FakeGraphState::Stopped;
    return true;
}

bool FakeCaptureGraph::Deliver(const std::vector<unsigned char>& sample, std::int32_t* result,
                               double sampleTime) {
    // Held through BufferCB, so once SetSampleReceiver has returned, the old receiver gets no more
    // samples. The receiver must not call SetSampleReceiver from inside BufferCB, since the mutex
    // is not recursive.
    std::lock_guard lock(m_receiverLock);
    if (state != FakeGraphState::Running || !m_receiver) return false;
    std::int32_t code =
        m_receiver->BufferCB(sampleTime, sample.data(), static_cast<long>(sample.size()));
    if (result) *result = code;
    return true;
}

bool FakeCaptureBackend::Initialize() {
    return !initializeFails;
}

std::vector<std::string> FakeCaptureBackend::ListDevices() {
    std::vector<std::string> names;
    for (const FakeDevice& device : devices) names.push_back(device.name);
    return names;
}

std::shared_ptr<ICaptureSource> FakeCaptureBackend::BindDevice(std::size_t index) {
    // The index counts unplugged devices too, just as ListDevices does.
    if (index >= devices.size() || !devices[index].present) return nullptr;
    return std::make_shared<FakeSource>(devices[index], controlsSet);
}

std::unique_ptr<ICaptureGraph> FakeCaptureBackend::CreateGraph() {
    ++graphsCreated;
    return std::make_unique<FakeCaptureGraph>(*this);
}

FakeCaptureGraph* FakeCaptureBackend::LiveGraph() {
    return m_graphs.empty() ? nullptr : m_graphs.back();
}

FakeDevice* FakeCaptureBackend::FindDevice(const std::string& name) {
    for (FakeDevice& device : devices)
        if (device.name == name) return &device;
    return nullptr;
}

void FakeCaptureBackend::Unplug(const std::string& name) {
    // Marked absent before the queues are told, so a notify function that tries to bind the device
    // again already gets nullptr.
    if (FakeDevice* device = FindDevice(name)) device->present = false;
    for (FakeCaptureGraph* graph : m_graphs)
        if (graph->source && graph->source->Name() == name) graph->state = FakeGraphState::Stopped;
    // Goes by queues and not by graphs: a queue somebody still holds after its graph was destroyed
    // gets the event too.
    for (auto& weak : m_queues)
        if (auto queue = weak.lock(); queue && queue->DeviceName() == name)
            queue->PostDeviceRemoved();
}

void FakeCaptureBackend::Replug(const std::string& name) {
    if (FakeDevice* device = FindDevice(name)) device->present = true;
    for (auto& weak : m_queues)
        if (auto queue = weak.lock(); queue && queue->DeviceName() == name)
            queue->PostDeviceReturned();
}
