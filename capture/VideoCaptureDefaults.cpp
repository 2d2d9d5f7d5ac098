/*
 * Builds the GStreamer capture backend behind a default-constructed CVideoCapture, offering the
 * test pattern unless the environment hides it or VIDEO/TESTPATTERN is exactly "FALSE".
 */
#include "CXmlConfig.h"
#include "DefaultCaptureBackend.h"
#include "GstCaptureBackend.h"
#include "VideoCapture.h"

std::shared_ptr<ICaptureBackend> CreateDefaultCaptureBackend() {
    GstCaptureOptions options;
    options.offerTestPattern = !TestPatternHiddenByEnvironment() &&
                               g_ConfigXML.GetString("VIDEO", "TESTPATTERN", "TRUE") != "FALSE";
    return std::make_shared<GstCaptureBackend>(options);
}

CVideoCapture::CVideoCapture() : CVideoCapture(CreateDefaultCaptureBackend()) {}
