#include "WebRtcOffer.h"

#include "DtlsFingerprint.h"

#include <gst/sdp/sdp.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr unsigned kHighProfile = 0x64;
constexpr unsigned kMainProfile = 0x4d;

// Whether a decoder of the profile plays the Main stream: Main, High and the
// High 10, 4:2:2 and 4:4:4 profiles, whose decoders take every Main stream.
bool DecodesMain(unsigned long profile) {
    return profile == kMainProfile || profile == kHighProfile || profile == 0x6e ||
           profile == 0x7a || profile == 0xf4;
}

// "102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f"
// -> the parameter's value, or empty.
std::string FmtpValue(const std::string& parameters, const std::string& name) {
    std::istringstream list(parameters);
    std::string item;
    while (std::getline(list, item, ';')) {
        const auto start = item.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        item.erase(0, start);
        const auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        std::string key = item.substr(0, equals);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == name) return item.substr(equals + 1);
    }
    return {};
}

// The attribute "<pt> <rest>" of this name for the payload type, or null.
const char* AttributeFor(const GstSDPMedia* media, const char* name, int payloadType) {
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        if (!attribute->key || std::strcmp(attribute->key, name) != 0 || !attribute->value) continue;
        char* end = nullptr;
        const long pt = std::strtol(attribute->value, &end, 10);
        if (end != attribute->value && pt == payloadType && (*end == ' ' || *end == '\0')) {
            return *end ? end + 1 : end;
        }
    }
    return nullptr;
}

bool IsH264(const char* rtpmap) {
    return rtpmap && g_ascii_strncasecmp(rtpmap, "H264/90000", 10) == 0;
}

}  // namespace

H264OfferChoice ChooseH264Format(const std::string& offerSdp) {
    H264OfferChoice choice;
    if (offerSdp.empty()) {
        choice.error = "the offer is empty";
        return choice;
    }
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const bool parsed =
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(offerSdp.data()),
                                     static_cast<guint>(offerSdp.size()), message) == GST_SDP_OK &&
        offerSdp.rfind("v=0", 0) == 0 && gst_sdp_message_medias_len(message) > 0;
    if (!parsed) {
        gst_sdp_message_free(message);
        choice.error = "the offer is not an SDP session description with media";
        return choice;
    }
    bool video = false, h264 = false, packetized = false;
    for (guint m = 0; m < gst_sdp_message_medias_len(message) && !choice.usable; ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, m);
        if (!media->media || std::strcmp(media->media, "video") != 0 || media->port == 0) continue;
        video = true;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int payloadType = std::atoi(gst_sdp_media_get_format(media, f));
            if (!IsH264(AttributeFor(media, "rtpmap", payloadType))) continue;
            h264 = true;
            const char* fmtp = AttributeFor(media, "fmtp", payloadType);
            const std::string parameters = fmtp ? fmtp : "";
            if (FmtpValue(parameters, "packetization-mode") != "1") continue;
            packetized = true;
            const std::string profileLevel = FmtpValue(parameters, "profile-level-id");
            if (profileLevel.size() != 6) continue;
            const unsigned long profile = std::strtoul(profileLevel.substr(0, 2).c_str(), nullptr, 16);
            if (!DecodesMain(profile)) continue;
            choice.usable = true;
            choice.payloadType = payloadType;
            break;
        }
    }
    gst_sdp_message_free(message);
    if (choice.usable && OfferFingerprint(offerSdp).empty()) {
        choice.usable = false;
        choice.error = "the offer has no DTLS fingerprint";
        return choice;
    }
    if (choice.usable) return choice;
    if (!video) choice.error = "the offer asks for no video";
    else if (!h264) choice.error = "the offer's video has no H.264";
    else if (!packetized) choice.error = "the offer's H.264 lacks packetization-mode 1";
    else choice.error = "the offer's H.264 has no profile that plays Main, which the stream is";
    return choice;
}
