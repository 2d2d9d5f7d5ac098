/*
 * Drives one capture graph at a time from binding a device to teardown. Start builds the source
 * graph, settles size and rate, adds the grabber, renders and runs; the first failure ends the
 * chain. From then on samples reach m_callback on the graph's thread, and ProcessFrame fetches the
 * composed frame on the UI thread. Stop and device removal both stop the graph before tearing it
 * down, but only removal keeps the event queue, through which HandleGraphEvent can start the
 * device again.
 */
#include "VideoCapture.h"

#include <cstdio>

#include "MessageBox.h"
#include "Resources.h"

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;  // frame times are in 100 ns

}  // namespace

// Cuts just before the lead byte of the 26th character, so no UTF-8 sequence is split: 25 two-byte
// characters pass whole at 50 bytes, and a 26th ends the result at byte 50.
std::string CutDeviceName(const std::string& name) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A UTF-8 character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 &&
            ++characters > CVideoCapture::kDeviceNameLength)
            return name.substr(0, i);
    }
    return name;
}

CVideoCapture::CVideoCapture(std::shared_ptr<ICaptureBackend> backend)
    : m_backend(std::move(backend)) {}

CVideoCapture::~CVideoCapture() {
    // The notify function holds a bare window pointer, and the queue is shared and may outlive the
    // engine.
    if (m_events) m_events->SetNotify(nullptr);
}

HRESULT CVideoCapture::EnumerateDevices() {
    if (!m_backend->Initialize()) return E_FAIL;
    std::vector<std::string> names = m_backend->ListDevices();
    for (const std::string& name : names) m_deviceNames.push_back(CutDeviceName(name));
    return m_deviceNames.empty() ? E_FAIL : S_OK;
}

bool CVideoCapture::IsDeviceListed(const std::string& name) const {
    for (const std::string& listed : m_deviceNames)
        if (listed == name) return true;
    return false;
}

// Devices are listed afresh at every bind: the index of a name is only good
// for the list it came from.
void CVideoCapture::BindDeviceByName(const std::string& deviceName) {
    std::vector<std::string> names = m_backend->ListDevices();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are compared in their cut form, so devices that share their first 25 characters
        // all match; the first that binds is taken, and a failed bind moves on to the next match.
        if (CutDeviceName(names[i]) != deviceName) continue;
        if ((m_source = m_backend->BindDevice(i))) return;
    }
}

void CVideoCapture::BindFirstDevice() {
    std::vector<std::string> names = m_backend->ListDevices();
    for (std::size_t i = 0; i < names.size(); ++i)
        if ((m_source = m_backend->BindDevice(i))) return;
}

HRESULT CVideoCapture::BuildSourceGraph(const std::string& deviceName) {
    // The old graph lets go of its device before the new one opens it.
    m_source.reset();
    m_graph.reset();
    m_graph = m_backend->CreateGraph();
    if (!m_graph) return E_FAIL;
    if (!deviceName.empty())
        BindDeviceByName(deviceName);
    else
        BindFirstDevice();
    if (!m_source) return E_FAIL;
    if (!m_graph->AddSource(m_source)) return E_FAIL;
    return S_OK;
}

HRESULT CVideoCapture::EnumerateSizes(const std::string& deviceName) {
    if (deviceName.empty() && m_deviceNames.empty()) return E_FAIL;
    HRESULT hr = BuildSourceGraph(deviceName.empty() ? m_deviceNames.front() : deviceName);
    if (FAILED(hr)) return hr;

    std::vector<CaptureCapability> capabilities = m_source->Capabilities();
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        const CaptureCapability& capability = capabilities[i];
        // Skipped entries make list positions differ from capability indices, hence
        // m_sizeCapabilities: if only capabilities 1 and 2 of three are rgb24, it holds {1, 2} and
        // size 0 means capability 1.
        if (!capability.rgb24) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%d x %d", capability.width, capability.height);
        m_sizes.push_back(text);
        m_sizeCapabilities.push_back(static_cast<int>(i));
        m_sizeFrames.push_back({capability.width, capability.height});
        if (m_sizes.size() == 1 && m_width == 0) {
            m_width = capability.width;
            m_height = capability.height;
        }
    }
    return m_sizes.empty() ? E_FAIL : S_OK;
}

void CVideoCapture::SelectSize(int sizeIndex) {
    if (sizeIndex < 0 || sizeIndex >= static_cast<int>(m_sizeFrames.size())) return;
    m_width = m_sizeFrames[sizeIndex].width;
    m_height = m_sizeFrames[sizeIndex].height;
}

HRESULT CVideoCapture::ApplyCaptureFormat(int sizeIndex) {
    if (!m_source) return E_FAIL;
    int capabilityIndex = 0;
    if (sizeIndex >= 0 && sizeIndex < static_cast<int>(m_sizeCapabilities.size()))
        capabilityIndex = m_sizeCapabilities[sizeIndex];
    std::vector<CaptureCapability> capabilities = m_source->Capabilities();
    // An index outside the size list falls back to capability 0, rgb24 or not; a device without
    // capabilities fails here.
    if (capabilityIndex >= static_cast<int>(capabilities.size())) return E_FAIL;
    const CaptureCapability& capability = capabilities[capabilityIndex];

    // An rgb24 capability overrides any size set earlier. With another kind the size already set
    // stands, and the capability only fills in a width or height that is 0.
    if (capability.rgb24) {
        m_width = capability.width;
        m_height = capability.height;
    }
    CaptureFormat format;
    format.capability = capabilityIndex;
    format.width = m_width != 0 ? m_width : capability.width;
    format.height = m_height != 0 ? m_height : capability.height;
    m_width = format.width;
    m_height = format.height;

    // With no rate set, the device's frame time is passed on unchanged and the rate derived by
    // integer division: 333333 gives 30. That rate is kept, so later starts take the other branch,
    // where 15 becomes 666666.
    if (m_frameRate == 0) {
        // A device that names no rate keeps its own, unknown one.
        if (capability.averageTimePerFrame > 0)
            m_frameRate = static_cast<double>(kUnitsPerSecond / capability.averageTimePerFrame);
        format.averageTimePerFrame = capability.averageTimePerFrame;
    } else {
        format.averageTimePerFrame = static_cast<std::int64_t>(kUnitsPerSecond / m_frameRate);
    }

    // The callback splits samples into rows by this size, so it must match the requested format
    // before the first sample arrives.
    m_callback.SetFrameSize(format.width, format.height);
    // A device that refuses the format still delivers: the graph converts.
    m_graph->SetFormat(format);
    return S_OK;
}

HRESULT CVideoCapture::AddGrabber() {
    return m_graph->AddGrabber() ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::RenderPreview() {
    return m_graph->Render() ? S_OK : E_FAIL;
}

void CVideoCapture::WatchEvents(std::shared_ptr<CaptureEventQueue> events, ICaptureWindow* window) {
    // The old queue is silenced before it is let go, so a replaced graph no longer posts to the
    // window.
    if (m_events && m_events != events) m_events->SetNotify(nullptr);
    m_events = std::move(events);
    if (m_events && window) m_events->SetNotify([window] { window->PostGraphNotify(); });
}

HRESULT CVideoCapture::RunGraph(ICaptureWindow* window) {
    // Window, receiver and event watch are all in place before Run, because the streaming thread
    // may deliver as soon as the graph runs.
    m_callback.SetWindow(window);
    m_graph->SetSampleReceiver(&m_callback);
    WatchEvents(m_graph->Events(), window);
    m_graphRan = true;
    if (!m_graph->Run()) {
        m_graph->Stop();
        TearDown();
        // The pipeline's error about the failed run is this result, not a loss
        // to report again.
        WatchEvents(nullptr, nullptr);
        m_stopped = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CVideoCapture::Start(ICaptureWindow* window, int deviceIndex, int sizeIndex) {
    // Cleared before any step can fail: only a failed run sets it again here, so after an earlier
    // failure IsStopped stays false until the caller calls Stop.
    m_stopped = false;
    // An index outside the list is the caller's error; it fails instead of
    // reading past the list.
    if (deviceIndex < 0 || deviceIndex >= static_cast<int>(m_deviceNames.size())) return E_FAIL;
    m_deviceName = m_deviceNames[deviceIndex];

    HRESULT hr = BuildSourceGraph(m_deviceName);
    if (SUCCEEDED(hr)) hr = ApplyCaptureFormat(sizeIndex);
    if (SUCCEEDED(hr)) hr = AddGrabber();
    if (SUCCEEDED(hr)) hr = RenderPreview();
    if (SUCCEEDED(hr)) hr = RunGraph(window);
    return hr;
}

HRESULT CVideoCapture::Stop() {
    if (m_graph) m_graph->Stop();
    TearDown();
    // A stopped engine hears nothing more of its device: an unplug after a
    // stop is no loss to report.
    WatchEvents(nullptr, nullptr);
    m_stopped = true;
    return S_OK;
}

HRESULT CVideoCapture::Pause() {
    if (!m_graph || !m_graphRan) return E_FAIL;
    return m_graph->Pause() ? S_OK : E_FAIL;
}

// Expects a graph that is already stopped, as each caller ensures. The source leaves the graph
// before either is released, and m_events is left to the caller.
HRESULT CVideoCapture::TearDown() {
    if (m_graph) {
        m_graph->RemoveSource();
        m_source.reset();
        m_graph.reset();
    }
    m_graphRan = false;
    return S_OK;
}

HRESULT CVideoCapture::ShowDeviceProperties(ICaptureWindow* owner) {
    if (!m_source || !owner) return E_FAIL;
    // The setter shares ownership of the source, so a change made in the dialog still has a valid
    // object if m_source is reset meanwhile.
    std::shared_ptr<ICaptureSource> source = m_source;
    auto apply = [source](const std::string& name, int value) {
        return source->SetControl(name, value);
    };
    return owner->ShowDeviceControls(source->Name(), source->Controls(), apply) ? S_OK : E_FAIL;
}

void CVideoCapture::OnDeviceRemoved(ICaptureWindow* window) {
    if (m_graph) m_graph->Stop();
    TearDown();
    // Set before the message box, so whatever runs while it is open finds a stopped engine without
    // a graph.
    m_stopped = true;
    ShowMessageBox(g_Resources.LoadString(kDeviceLostText), "Error!", kMbOk);
    if (window) window->SendDeviceLost();
}

HRESULT CVideoCapture::HandleGraphEvent(ICaptureWindow* window, int deviceIndex, int sizeIndex) {
    CaptureEvent event;
    // A restart replaces the queue; the loop goes on with the new one.
    while (m_events) {
        // Keeps this queue alive while its event is handled, since Start may replace or clear
        // m_events. If the restarted graph fails to run, m_events is null and the loop ends.
        std::shared_ptr<CaptureEventQueue> events = m_events;
        if (!events->GetEvent(event)) break;
        if (event.code != kCaptureEventDeviceLost) continue;
        if (event.param2 != 0)
            Start(window, deviceIndex, sizeIndex);
        else
            OnDeviceRemoved(window);
    }
    return S_OK;
}

// True also covers a sample that was merely painted again, so the image may be the same as before.
// On false the previous image and its capture time stay together.
bool CVideoCapture::ProcessFrame(const OverlaySettings& settings) {
    if (m_callback.ComposeFrame(settings) != 1) return false;
    m_currentImage = m_callback.Frame();
    m_currentCaptureTime = m_callback.FrameCaptureTime();
    return true;
}

// The reference is into the shared frame: a later ProcessFrame may release it, so code that needs
// it longer holds GetCurrentFrame.
const Image& CVideoCapture::GetCurrentImage() const {
    static const Image kNoFrame;
    return m_currentImage ? *m_currentImage : kNoFrame;
}
