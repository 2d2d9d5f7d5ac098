/*
 * Lists and opens capture devices through a GStreamer device monitor. Initialize must succeed
 * first; until then ListDevices returns nothing, and BindDevice and CreateGraph return nullptr.
 * ListDevices rebuilds the device list in the shared State and BindDevice looks its index up
 * there, so an index holds only until the next listing. Messages from the monitor pass through
 * OnMonitorMessage to PostToQueues, which matches them to event queues by display name.
 */
#include "GstCaptureBackend.h"

#include <cstdlib>
#include <cstring>

#include "GstCaptureInternal.h"

// A device with nothing behind it but a name, for the monitor's messages that
// tests post.
struct LhStandInDevice {
    // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
    // parent. The class struct below follows the same rule.
    GstDevice parent;
};
struct LhStandInDeviceClass {
    GstDeviceClass parent_class;
};
// Generates lh_stand_in_device_get_type and refers to the two init functions below by name, so
// they must exist even though they are empty.
G_DEFINE_TYPE(LhStandInDevice, lh_stand_in_device, GST_TYPE_DEVICE)
static void lh_stand_in_device_class_init(LhStandInDeviceClass*) {}
static void lh_stand_in_device_init(LhStandInDevice*) {}

namespace {

struct TestPatternSize {
    int width;
    int height;
};
constexpr TestPatternSize kTestPatternSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
// In the 100-nanosecond units of averageTimePerFrame: 10000000 / 30 gives 333333 after integer
// division, which is 30 frames per second.
constexpr std::int64_t kTestPatternFrameTime = 10000000 / 30;

std::string DisplayName(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

std::shared_ptr<ICaptureSource> MakeTestPatternSource() {
    GstElement* element = gst_element_factory_make("videotestsrc", nullptr);
    if (!element) return nullptr;
    // A live, moving picture: frames come at the requested rate, like a camera's.
    gst_util_set_object_arg(G_OBJECT(element), "pattern", "smpte");
    g_object_set(element, "is-live", TRUE, "horizontal-speed", 4, nullptr);
    std::vector<CaptureCapability> capabilities;
    for (const TestPatternSize& size : kTestPatternSizes)
        capabilities.push_back({size.width, size.height, kTestPatternFrameTime, true});
    // Runs parallel to capabilities, one entry for each size; the four sizes give four Raw
    // entries.
    std::vector<NativeMedia> media(capabilities.size(), NativeMedia::Raw);
    return std::make_shared<GstCaptureSource>(kTestPatternDeviceName, element,
                                              std::move(capabilities), std::move(media));
}

std::shared_ptr<ICaptureSource> MakeDeviceSource(GstDevice* device) {
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) return nullptr;
    std::vector<CaptureCapability> capabilities;
    std::vector<NativeMedia> media;
    GstCaps* caps = gst_device_get_caps(device);
    CapabilitiesFromCaps(caps, capabilities, media);
    if (caps) gst_caps_unref(caps);
    return std::make_shared<GstCaptureSource>(DisplayName(device), element, std::move(capabilities),
                                              std::move(media));
}

// The monitor's providers post from their own threads; removals and returns of
// a device reach the queues of the graphs built on it.
GstBusSyncReply OnMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* state = static_cast<GstCaptureBackend::State*>(data);
    GstDevice* device = nullptr;
    bool removed = false;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
        gst_message_parse_device_removed(message, &device);
        removed = true;
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
        gst_message_parse_device_added(message, &device);
    }
    // Other kinds of message leave device null and are passed over. The parse functions hand over
    // a reference, which is released here after the name has been used.
    if (device) {
        state->PostToQueues(DisplayName(device), removed);
        gst_object_unref(device);
    }
    return GST_BUS_DROP;
}

}  // namespace

// Only the exact value "1" hides the pattern; "0", "true" or an unset variable leave it on offer.
bool TestPatternHiddenByEnvironment() {
    const char* value = std::getenv("LOOKHAVEN_NO_TEST_PATTERN");
    return value && std::strcmp(value, "1") == 0;
}

void GstCaptureBackend::State::PostToQueues(const std::string& deviceName, bool removed) {
    // Stays held while each matching queue runs its notify function, so that function must not
    // call back into anything that takes this State's lock.
    std::lock_guard guard(lock);
    std::erase_if(queues, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : queues) {
        auto queue = weak.lock();
        // A queue can lose its last owner after the sweep above, so the result of lock() is still
        // checked.
        if (!queue || queue->DeviceName() != deviceName) continue;
        if (removed)
            queue->PostDeviceRemoved();
        else
            queue->PostDeviceReturned();
    }
}

GstCaptureBackend::GstCaptureBackend(GstCaptureOptions options)
    : m_state(std::make_shared<State>()) {
    m_state->options = options;
}

GstCaptureBackend::~GstCaptureBackend() {
    if (m_state->monitor) {
        gst_device_monitor_stop(m_state->monitor.get());
        GstRef<GstBus> bus(gst_device_monitor_get_bus(m_state->monitor.get()));
        // The handler was given a plain State pointer that keeps nothing alive, so it is taken off
        // the bus before this object gives up its share of the State.
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }
}

bool GstCaptureBackend::Initialize() {
    // A second call must not make another monitor. After a failed gst_init_check the flag is still
    // false, so a later call tries again.
    if (m_state->initialised) return true;
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        if (error) g_error_free(error);
        return false;
    }
    m_state->initialised = true;

    m_state->monitor = GstRef<GstDeviceMonitor>(gst_device_monitor_new());
    gst_device_monitor_add_filter(m_state->monitor.get(), "Video/Source", nullptr);
    GstRef<GstBus> bus(gst_device_monitor_get_bus(m_state->monitor.get()));
    // Installed before the monitor starts, so that no message arrives without a handler.
    gst_bus_set_sync_handler(bus.get(), &OnMonitorMessage, m_state.get(), nullptr);
    // Without a provider that can watch, devices are still listed by probing;
    // only their removal goes unseen (a pipeline error still reports it).
    gst_device_monitor_start(m_state->monitor.get());
    return true;
}

std::vector<std::string> GstCaptureBackend::ListDevices() {
    std::vector<std::string> names;
    if (!m_state->initialised) return names;
    // Rebuilt in step with names, so that a position in the returned list is also the index into
    // devices.
    m_state->devices.clear();
    GList* devices = gst_device_monitor_get_devices(m_state->monitor.get());
    for (GList* item = devices; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);  // the list owns a reference, now ours
        names.push_back(DisplayName(device));
        m_state->devices.emplace_back(device);
    }
    // Frees only the list's nodes; the device references now belong to the entries in devices.
    g_list_free(devices);
    if (m_state->options.offerTestPattern) names.push_back(kTestPatternDeviceName);
    return names;
}

std::shared_ptr<ICaptureSource> GstCaptureBackend::BindDevice(std::size_t index) {
    if (!m_state->initialised) return nullptr;
    if (index < m_state->devices.size()) return MakeDeviceSource(m_state->devices[index].get());
    // The test pattern has no entry in devices and sits one past the last. With two cameras, 0 and
    // 1 open the cameras, 2 opens the pattern and 3 gives nullptr.
    if (index == m_state->devices.size() && m_state->options.offerTestPattern)
        return MakeTestPatternSource();
    return nullptr;
}

std::unique_ptr<ICaptureGraph> GstCaptureBackend::CreateGraph() {
    if (!m_state->initialised) return nullptr;
    return MakeGstCaptureGraph(m_state);
}

void GstCaptureBackend::FailRunningSourcesForTesting() {
    // Keeps the list of graphs from changing during the walk, provided its other users take the
    // same lock.
    std::lock_guard guard(m_state->lock);
    for (GstCaptureGraph* graph : m_state->graphs) FailSourceForTesting(*graph);
}

void GstCaptureBackend::PostDeviceChangeForTesting(const std::string& displayName, bool removed) {
    if (!m_state->monitor) return;
    auto* device =
        GST_DEVICE(g_object_new(lh_stand_in_device_get_type(), "display-name", displayName.c_str(),
                                "device-class", "Video/Source", nullptr));
    GstMessage* message = removed ? gst_message_new_device_removed(GST_OBJECT(device), device)
                                  : gst_message_new_device_added(GST_OBJECT(device), device);
    GstRef<GstBus> bus(gst_device_monitor_get_bus(m_state->monitor.get()));
    // While the monitor runs, the bus calls OnMonitorMessage inside this call, so the matching
    // queues have their event when it returns. The bus takes over the message, which leaves only
    // the device to release.
    gst_bus_post(bus.get(), message);
    gst_object_unref(device);
}
