// The engine the program runs: GStreamer, with the built-in test pattern unless
// VIDEO/TESTPATTERN is "FALSE" in the settings or LOOKHAVEN_NO_TEST_PATTERN=1.
#include "CXmlConfig.h"
#include "GstCaptureBackend.h"
#include "VideoCapture.h"

namespace {

GstCaptureOptions OptionsFromSettings() {
    GstCaptureOptions options;
    options.offerTestPattern = !TestPatternHiddenByEnvironment() &&
                               g_ConfigXML.GetString("VIDEO", "TESTPATTERN", "TRUE") != "FALSE";
    return options;
}

}  // namespace

CVideoCapture::CVideoCapture()
    : CVideoCapture(std::make_shared<GstCaptureBackend>(OptionsFromSettings())) {}
