#pragma once
// The H.264 stream beside a running web server: its encoder, its RTSP
// server and its WebRTC sessions (offered through the web server's WHEP
// address), started after the web server with the web server's address,
// login, certificate and lockout, and stopped before it, so that whatever
// ends the MJPEG streams (stop, capture stop, device loss, the window's
// close) ends the RTSP and WebRTC sessions too. Runs on the UI thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "WebServerSeam.h"

// Kept out of this header: the window includes it, and GStreamer's headers
// do not mix with Qt's.
struct CLiveSettings;
class CH264Encoder;
class CRtspServer;
class CWebRtcSessions;
class CWhepOverWebRtc;
class Image;
class LogXML;

struct LiveStart {
    std::string bindAddress;
    std::string userName;
    std::string passwordDigest;
    // The rate the capture negotiated when it already runs; 0 when it does
    // not (CaptureStarted tells the encoder once it does).
    double captureFrameRate = 0;
    WebServerShared server;
};

class CLiveVideo {
public:
    CLiveVideo();
    ~CLiveVideo();
    CLiveVideo(const CLiveVideo&) = delete;
    CLiveVideo& operator=(const CLiveVideo&) = delete;

    // Logs the LIVE lines of the start's summary, or why RTSP does not run;
    // the web server runs on either way. WebRTC runs whenever the server
    // shares its settings, RTSP or not.
    void Start(LogXML* log, const LiveStart& start);
    void Stop();
    // The capture (re)started at this negotiated rate; the encode follows it.
    void CaptureStarted(double frameRate);
    // A composed frame, handed over as it was captured, and when that was:
    // the stream's timestamps keep the capture's spacing.
    void SetPicture(std::shared_ptr<const Image> picture,
                    std::chrono::steady_clock::time_point captureTime);
    bool IsRunning() const { return m_rtsp != nullptr; }
    bool WebRtcRunning() const { return m_webRtc != nullptr; }
    int RtspPort() const;
    const CH264Encoder* Encoder() const { return m_encoder.get(); }

private:
    void StartWebRtc(LogXML* log, const LiveStart& start, const std::string& stunServer);
    void StartRtsp(LogXML* log, const LiveStart& start, const CLiveSettings& settings);

    std::unique_ptr<CH264Encoder> m_encoder;
    // Each destroyed before the encoder it feeds from.
    std::unique_ptr<CRtspServer> m_rtsp;
    std::unique_ptr<CWebRtcSessions> m_webRtc;
    std::shared_ptr<CWhepOverWebRtc> m_whep;  // held by the web server too, while it runs
    std::function<void(std::shared_ptr<IWhepSessions>)> m_setWhepSessions;
};
