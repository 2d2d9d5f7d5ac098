#include "LiveSettings.h"

#include "CXmlConfig.h"

namespace {
constexpr const char* kSection = "LIVE";

int ReadBounded(CXmlConfig& config, const char* key, int fallback, int low, int high,
                std::string* problems) {
    const int value = config.GetInt(kSection, key, fallback);
    if (value >= low && value <= high) return value;
    *problems += "LIVE/" + std::string(key) + ": " + std::to_string(value) + " is outside " +
                 std::to_string(low) + " to " + std::to_string(high) + ", " +
                 std::to_string(fallback) + " is used\n";
    return fallback;
}
}  // namespace

CLiveSettings ReadLiveSettings(CXmlConfig& config, std::string* problems) {
    CLiveSettings s;
    s.RtspPort = ReadBounded(config, "RtspPort", s.RtspPort, 0, 65535, problems);
    s.H264Bitrate = ReadBounded(config, "H264Bitrate", s.H264Bitrate, 16, 100000, problems);
    s.KeyFrameInterval = ReadBounded(config, "KeyFrameInterval", s.KeyFrameInterval, 1, 60, problems);
    return s;
}
