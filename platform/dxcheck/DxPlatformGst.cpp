// The capture framework stands in for the DirectX diagnostics: when GStreamer
// starts and offers every element the capture pipeline is built from, the
// machine can capture as a DirectX 9.0c one could. There are no versioned
// system files to read, so the file route finds nothing.
#include <gst/gst.h>

#include "DxPlatform.h"

namespace {

// The converter, scaler, rate adapter, caps filter and sink of every capture pipeline.
constexpr const char* kRequiredElements[] = {"videoconvert", "videoscale", "videorate",
                                             "capsfilter", "appsink"};

bool HasElement(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

class GstDxPlatform : public IDxPlatform {
public:
    bool ReadDiagnostics(DxDiagnostics& out) override {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            if (error) g_error_free(error);
            return false;
        }
        for (const char* name : kRequiredElements) {
            if (!HasElement(name)) return false;
        }
        out.major = 9;
        out.minor = 0;
        out.letter.emplace(1, 'c');
        return true;
    }

    bool GetSystemFolder(std::string&) override { return false; }

    bool ReadFileVersion(const std::string&, std::uint64_t&) override { return false; }
};

}  // namespace

IDxPlatform& GetDxPlatform() {
    static GstDxPlatform platform;
    return platform;
}
