#pragma once
// The LIVE section of WebServer.config.xml: the H.264 stream beside the web
// server's MJPEG one.
#include <string>

class CXmlConfig;

struct CLiveSettings {
    int RtspPort = 8554;       // 0 turns RTSP off
    // kbit/s. At 640 x 480, 15 fps this holds SSIM 0.98 against the composed
    // frames at about an eighth of the MJPEG stream's bytes (README, "Live video").
    int H264Bitrate = 400;
    int KeyFrameInterval = 2;  // seconds between key frames
    // "stun://host:port" for WebRTC viewers behind NAT to learn their outside
    // address; empty: host candidates only, enough on the LAN.
    std::string StunServer;
};

// Keys missing from the file keep their defaults; values out of range are
// refused with a line for the activity log in *problems.
CLiveSettings ReadLiveSettings(CXmlConfig& config, std::string* problems);
