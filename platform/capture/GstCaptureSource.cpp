/*
 * Turns a device's caps into a list of sizes with the media kind of each, and reads and sets the
 * adjustable controls of a source element. CapabilitiesFromCaps fills two parallel lists of the
 * kind the constructor takes; MediaOf then answers by position, and the graph uses that to decide
 * whether a JPEG decoder is needed. Controls and SetControl work directly on the element and keep
 * no copy of the values. Both go through the colour balance interface first and then the
 * horizontal-speed property, so a name reported by one is understood by the other.
 */
#include <gst/video/colorbalance.h>

#include <algorithm>

#include "GstCaptureInternal.h"

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;  // 100-nanosecond units

NativeMedia MediaOfStructure(const GstStructure* structure) {
    if (gst_structure_has_name(structure, "video/x-raw")) return NativeMedia::Raw;
    if (gst_structure_has_name(structure, "image/jpeg")) return NativeMedia::Jpeg;
    return NativeMedia::Other;
}

// The fastest rate the structure offers, as a duration per frame; 0 when it
// names none (or only a variable rate).
std::int64_t AverageTimePerFrame(const GstStructure* structure) {
    const GValue* value = gst_structure_get_value(structure, "framerate");
    if (!value) return 0;
    double best = 0;
    auto consider = [&best](const GValue* fraction) {
        if (!GST_VALUE_HOLDS_FRACTION(fraction)) return;
        int num = gst_value_get_fraction_numerator(fraction);
        int den = gst_value_get_fraction_denominator(fraction);
        // A variable rate is written 0/1, so the numerator test leaves it out and best stays as it
        // was.
        if (num > 0 && den > 0) best = std::max(best, static_cast<double>(num) / den);
    };
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i)
            consider(gst_value_list_get_value(value, i));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        // Only the upper end matters: a range from 5/1 to 60/1 gives 60.
        consider(gst_value_get_fraction_range_max(value));
    } else {
        consider(value);
    }
    // The remainder is cut off: 30 frames a second become 333333 units and 7.5 become 1333333.
    return best > 0 ? static_cast<std::int64_t>(kUnitsPerSecond / best) : 0;
}

}  // namespace

void CapabilitiesFromCaps(const GstCaps* caps, std::vector<CaptureCapability>& capabilities,
                          std::vector<NativeMedia>& media) {
    if (!caps) return;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        CaptureCapability capability;
        // Sizes given as ranges name no size a user could pick; skip them.
        if (!gst_structure_get_int(structure, "width", &capability.width) ||
            !gst_structure_get_int(structure, "height", &capability.height))
            continue;
        NativeMedia kind = MediaOfStructure(structure);
        capability.rgb24 = kind != NativeMedia::Other;
        capability.averageTimePerFrame = AverageTimePerFrame(structure);

        // Only width and height are compared, so a size keeps the first entry that can be
        // delivered: 640x480 raw at 30 followed by 640x480 JPEG at 60 stays raw at 30.
        auto same = std::find_if(capabilities.begin(), capabilities.end(), [&](const auto& c) {
            return c.width == capability.width && c.height == capability.height;
        });
        if (same == capabilities.end()) {
            capabilities.push_back(capability);
            media.push_back(kind);
        } else if (!same->rgb24 && capability.rgb24) {
            // The size was first seen in a format we cannot decode; it is
            // deliverable after all.
            *same = capability;
            // Replaced at the same index in both lists, which keeps them parallel and leaves the
            // size at its original place.
            media[same - capabilities.begin()] = kind;
        }
    }
}

GstCaptureSource::GstCaptureSource(std::string name, GstElement* element,
                                   std::vector<CaptureCapability> capabilities,
                                   std::vector<NativeMedia> media)
    : m_name(std::move(name)),
      m_element(GST_ELEMENT(gst_object_ref_sink(element))),
      m_capabilities(std::move(capabilities)),
      m_media(std::move(media)) {}

NativeMedia GstCaptureSource::MediaOf(int capability) const {
    // An index outside the list, such as -1, is treated as raw video, which needs no decoder.
    if (capability < 0 || capability >= static_cast<int>(m_media.size())) return NativeMedia::Raw;
    return m_media[capability];
}

namespace {

// The test pattern has no colour balance; its speed is what a user may want to turn.
constexpr const char* kPatternSpeed = "Horizontal speed";

bool HasPatternSpeed(GstElement* element) {
    // Asks for the property first, since reading or setting one that an element lacks only logs a
    // warning.
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), "horizontal-speed") != nullptr;
}

// The channel returned belongs to the element's own list and must not be freed; labels have to
// match exactly.
GstColorBalanceChannel* FindChannel(GstColorBalance* balance, const std::string& name) {
    for (const GList* item = gst_color_balance_list_channels(balance); item; item = item->next) {
        auto* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
        if (name == channel->label) return channel;
    }
    return nullptr;
}

}  // namespace

std::vector<DeviceControl> GstCaptureSource::Controls() const {
    std::vector<DeviceControl> controls;
    GstElement* element = m_element.get();
    if (GST_IS_COLOR_BALANCE(element)) {
        GstColorBalance* balance = GST_COLOR_BALANCE(element);
        for (const GList* item = gst_color_balance_list_channels(balance); item;
             item = item->next) {
            auto* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
            DeviceControl control;
            control.name = channel->label;
            control.minimum = channel->min_value;
            control.maximum = channel->max_value;
            control.value = gst_color_balance_get_value(balance, channel);
            control.defaultValue = control.value;
            controls.push_back(control);
        }
    }
    if (HasPatternSpeed(element)) {
        DeviceControl control;
        control.name = kPatternSpeed;
        // SetControl checks the same limits, so the two places must change together.
        control.minimum = -20;
        control.maximum = 20;
        g_object_get(element, "horizontal-speed", &control.value, nullptr);
        control.defaultValue = control.value;
        controls.push_back(control);
    }
    return controls;
}

bool GstCaptureSource::SetControl(const std::string& name, int value) {
    GstElement* element = m_element.get();
    if (GST_IS_COLOR_BALANCE(element)) {
        GstColorBalance* balance = GST_COLOR_BALANCE(element);
        if (GstColorBalanceChannel* channel = FindChannel(balance, name)) {
            // An out-of-range value is refused, not clamped, and the search ends here even if the
            // pattern speed has the same name.
            if (value < channel->min_value || value > channel->max_value) return false;
            gst_color_balance_set_value(balance, channel, value);
            return true;
        }
    }
    if (name == kPatternSpeed && HasPatternSpeed(element)) {
        if (value < -20 || value > 20) return false;
        g_object_set(element, "horizontal-speed", value, nullptr);
        return true;
    }
    return false;
}
