/*
 * Chooses the concrete capture backend, web server and password digest; the last two are returned
 * as callables that work afresh per call.
 */
#include "ProgramParts.h"

#include "CXmlConfig.h"
#include "GstCaptureBackend.h"
#include "Md5.h"
#include "WebServer.h"

std::shared_ptr<ICaptureBackend> CreateCaptureBackend() {
    // The same rule as the engine's own default construction.
    GstCaptureOptions options;
    // The environment wins, leaving the setting unread; otherwise only the exact text FALSE hides
    // the pattern.
    options.offerTestPattern = !TestPatternHiddenByEnvironment() &&
                               g_ConfigXML.GetString("VIDEO", "TESTPATTERN", "TRUE") != "FALSE";
    return std::make_shared<GstCaptureBackend>(options);
}

WebServerFactory CreateWebServerFactory() {
    return [] { return std::make_unique<CWebServer>(); };
}

PasswordDigestFn Md5PasswordDigest() {
    return [](const std::string& password) {
        std::string digest;
        // Failure yields an empty string, dropping any partial digest.
        return Md5HexDigest(password, digest) ? digest : std::string();
    };
}
