/*
 * Reads the LIVE section into a CLiveSettings, checking each value before it is used. A rejected
 * value never stops the reading: a number falls back to its default, a STUN address is left unset,
 * and a line about it is appended to problems, which must therefore not be null.
 */
#include "LiveSettings.h"

#include <cctype>

#include "CXmlConfig.h"

namespace {
constexpr const char* kSection = "LIVE";

// Both bounds are allowed values. The fallback is returned without being checked against them.
int ReadBounded(CXmlConfig& config, const char* key, int fallback, int low, int high,
                std::string* problems) {
    const int value = config.GetInt(kSection, key, fallback);
    if (value >= low && value <= high) return value;
    *problems += "LIVE/" + std::string(key) + ": " + std::to_string(value) + " is outside " +
                 std::to_string(low) + " to " + std::to_string(high) + ", " +
                 std::to_string(fallback) + " is used\n";
    return fallback;
}
// stun://host:port, the host a name or an IPv4 address: what the ICE agent
// takes, and nothing that could smuggle more into its settings.
bool IsStunAddress(const std::string& text) {
    const std::string scheme = "stun://";
    if (text.rfind(scheme, 0) != 0) return false;
    const std::string rest = text.substr(scheme.size());
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
    for (char c : rest.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    const std::string port = rest.substr(colon + 1);
    // With one to five digits, std::stol can neither throw nor overflow: the largest input, 99999,
    // is parsed and then fails the range check.
    if (port.size() > 5) return false;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    const long number = std::stol(port);
    return number >= 1 && number <= 65535;
}

}  // namespace

CLiveSettings ReadLiveSettings(CXmlConfig& config, std::string* problems) {
    // The defaults of a fresh CLiveSettings serve as the fallbacks below, so each field is passed
    // in and then overwritten.
    CLiveSettings s;
    s.RtspPort = ReadBounded(config, "RtspPort", s.RtspPort, 0, 65535, problems);
    s.H264Bitrate = ReadBounded(config, "H264Bitrate", s.H264Bitrate, 16, 100000, problems);
    s.KeyFrameInterval = ReadBounded(config, "KeyFrameInterval", s.KeyFrameInterval, 1, 60, problems);
    const std::string stun = config.GetString(kSection, "StunServer", "");
    if (stun.empty() || IsStunAddress(stun)) {
        s.StunServer = stun;
    } else {
        *problems += "LIVE/StunServer: \"" + stun +
                     "\" is not of the form stun://host:port, no STUN server is used\n";
    }
    return s;
}
