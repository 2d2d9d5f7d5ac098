/*
 * Runs one H.264 encoder and hangs two outlets on it, WebRTC sessions reached through the web
 * server and an RTSP server. Start reads the LIVE settings and builds the encoder first, because
 * both outlets are constructed on a reference to it; Stop takes them down in the reverse sense,
 * the encoder last. Captured frames and rate changes go to the encoder alone and are dropped while
 * none exists. Either outlet can be absent without stopping the other.
 */
#include "LiveVideo.h"

#include <cstdio>

#include "CXmlConfig.h"
#include "H264Encoder.h"
#include "LiveSettings.h"
#include "LogXML.h"
#include "RtspServer.h"
#include "WebRtcSessions.h"
#include "WhepOverWebRtc.h"

namespace {
constexpr const char* kUnit = "LiveVideo";
constexpr const char* kFunction = "CLiveVideo::Start";

void Say(LogXML* log, const std::string& line) {
    if (log) log->AddItem(line, kUnit, kFunction);
}
}  // namespace

void CLiveVideo::Start(LogXML* log, const LiveStart& start) {
    // Comes before the test for a settings file, so a start without one still ends whatever ran
    // before.
    Stop();
    if (start.server.settingsFile.empty()) return;
    CXmlConfig config;
    config.SetPath(start.server.settingsFile);
    std::string problems;
    const CLiveSettings settings = ReadLiveSettings(config, &problems);
    if (!problems.empty()) Say(log, problems);

    // The encode runs only while someone watches, so WebRTC alone costs
    // nothing until a browser plays it. The server starts before the capture
    // does: the rate comes from the capture's start and its frames.
    H264EncoderSettings encoding;
    encoding.bitrateKbps = settings.H264Bitrate;
    encoding.keyFrameIntervalSeconds = settings.KeyFrameInterval;
    encoding.frameRate = start.captureFrameRate;
    m_encoder = std::make_unique<CH264Encoder>(encoding);
    StartWebRtc(log, start, settings.StunServer);
    if (settings.RtspPort == 0) {
        Say(log, "RTSP is off (LIVE/RtspPort is 0)\n");
    } else {
        StartRtsp(log, start, settings);
    }
    Say(log, "H.264 bitrate: " + std::to_string(settings.H264Bitrate) + " kbit/s\n");
    Say(log, "H.264 key frame interval: " + std::to_string(settings.KeyFrameInterval) + " s\n");
}

void CLiveVideo::StartWebRtc(LogXML* log, const LiveStart& start, const std::string& stunServer) {
    // Without the web server's setter there is nowhere to offer sessions, so WebRTC stays off.
    if (!start.server.setWhepSessions) return;
    WebRtcSettings webRtc;
    // An empty address falls back to loopback here, while StartRtsp passes it on empty and logs it
    // as "*".
    webRtc.bindAddress = start.bindAddress.empty() ? "127.0.0.1" : start.bindAddress;
    webRtc.stunServer = stunServer;
    m_webRtc = std::make_unique<CWebRtcSessions>(*m_encoder, webRtc);
    m_whep = std::make_shared<CWhepOverWebRtc>(*m_webRtc);
    // Kept so that Stop can withdraw the offer through the same function.
    m_setWhepSessions = start.server.setWhepSessions;
    m_setWhepSessions(m_whep);
    Say(log, "WebRTC at /whep, host candidates on " + webRtc.bindAddress +
                 (stunServer.empty() ? std::string(", no STUN server")
                                     : ", STUN server " + stunServer) +
                 "\n");
}

void CLiveVideo::StartRtsp(LogXML* log, const LiveStart& start, const CLiveSettings& settings) {
    m_rtsp = std::make_unique<CRtspServer>(*m_encoder);

    RtspServerSettings rtsp;
    rtsp.address = start.bindAddress;
    rtsp.port = settings.RtspPort;
    rtsp.certificateFile = start.server.certificateFile;
    rtsp.keyFile = start.server.keyFile;
    rtsp.login = {start.userName, start.passwordDigest,
                  {start.server.isLockedOut, start.server.recordFailedLogon}};
    std::string error;
    if (!m_rtsp->Start(rtsp, &error)) {
        // Said where a user starting the program looks, as the HTTPS failures are.
        const std::string line = "RTSP does not start: " + error + "\n";
        Say(log, line);
        std::fputs(line.c_str(), stderr);
        // Dropping the server makes IsRunning return false and RtspPort 0. The encoder and WebRTC
        // stay up.
        m_rtsp.reset();
        return;
    }
    const bool tls = !rtsp.certificateFile.empty();
    // The port comes from the running server, not from the settings.
    Say(log, std::string(tls ? "RTSPS" : "RTSP") + " on " + (tls ? "rtsps://" : "rtsp://") +
                 (rtsp.address.empty() ? "*" : rtsp.address) + ":" +
                 std::to_string(m_rtsp->Port()) + CRtspServer::kPath + "\n");
}

CLiveVideo::CLiveVideo() = default;

CLiveVideo::~CLiveVideo() { Stop(); }

void CLiveVideo::CaptureStarted(double frameRate) {
    if (m_encoder) m_encoder->AnnounceCaptureRate(frameRate);
}

void CLiveVideo::SetPicture(std::shared_ptr<const Image> picture,
                            std::chrono::steady_clock::time_point captureTime) {
    if (m_encoder) m_encoder->PushFrame(std::move(picture), captureTime);
}

int CLiveVideo::RtspPort() const { return m_rtsp ? m_rtsp->Port() : 0; }

void CLiveVideo::Stop() {
    // New offers are refused first; then every session ends (its stream slot
    // freed, its log line written) while the web server still runs.
    if (m_setWhepSessions) m_setWhepSessions(nullptr);
    // Cleared so that a repeated Stop, such as the destructor's, does not call into the web server
    // again.
    m_setWhepSessions = nullptr;
    // The web server was given a share of this object, so resetting the pointer here need not
    // destroy it. Close is therefore called explicitly, and before m_webRtc, which the object
    // refers to, goes away.
    if (m_whep) m_whep->Close();
    m_whep.reset();
    m_webRtc.reset();
    m_rtsp.reset();
    m_encoder.reset();
}
