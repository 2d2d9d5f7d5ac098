#pragma once
// The H.264 stream beside a running web server: its encoder and its RTSP
// server, started after the web server with the web server's address, login,
// certificate and lockout, and stopped before it, so that whatever ends the
// MJPEG streams (stop, capture stop, device loss, the window's close) ends the
// RTSP sessions too. Runs on the UI thread.
#include <memory>
#include <string>

#include "WebServerSeam.h"

// Kept out of this header: the window includes it, and GStreamer's headers
// do not mix with Qt's.
class CH264Encoder;
class CRtspServer;
class Image;
class LogXML;

struct LiveStart {
    std::string bindAddress;
    std::string userName;
    std::string passwordDigest;
    double frameRate = 15;
    WebServerShared server;
};

class CLiveVideo {
public:
    CLiveVideo();
    ~CLiveVideo();
    CLiveVideo(const CLiveVideo&) = delete;
    CLiveVideo& operator=(const CLiveVideo&) = delete;

    // Logs the LIVE lines of the start's summary, or why RTSP does not run;
    // the web server runs on either way.
    void Start(LogXML* log, const LiveStart& start);
    void Stop();
    void SetPicture(std::shared_ptr<const Image> picture);
    bool IsRunning() const { return m_rtsp != nullptr; }
    int RtspPort() const;
    const CH264Encoder* Encoder() const { return m_encoder.get(); }

private:
    std::unique_ptr<CH264Encoder> m_encoder;
    std::unique_ptr<CRtspServer> m_rtsp;  // destroyed before the encoder it feeds from
};
