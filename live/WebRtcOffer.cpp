#include "WebRtcOffer.h"

#include "DtlsFingerprint.h"

#include <gst/sdp/sdp.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// What a decoder that announces profile-level-id "PPCCLL" takes (profile_idc
// PP, constraint flags CC): the profiles of the RTP format for H.264, each
// written as profile_idc and the constraint flags' bits, x for either.
// Main, High and Constrained High decoders play the Main stream (it has no
// B-frames and no interlace, which Constrained High leaves out). Baseline
// and Extended decoders lack CABAC. High 10, 4:2:2 and 4:4:4 formats are a
// browser's offer for streams of their own kind: WebRTC stacks pair an
// answer with the offered profile, and what a browser's decoder for those
// makes of a Main stream is nowhere promised, so they are not answered.
struct ProfilePattern {
    unsigned idc;
    const char* flags;  // constraint_set0 first
    const char* name;
    bool playsMain;
};
constexpr ProfilePattern kProfiles[] = {
    {0x42, "x1xx0000", "Constrained Baseline", false},
    {0x4d, "1xxx0000", "Constrained Baseline", false},
    {0x58, "11xx0000", "Constrained Baseline", false},
    {0x42, "x0xx0000", "Baseline", false},
    {0x58, "10xx0000", "Baseline", false},
    {0x58, "00xx0000", "Extended", false},
    {0x4d, "0x0x0000", "Main", true},
    {0x64, "00000000", "High", true},
    {0x64, "00001100", "Constrained High", true},
    {0x6e, "00000000", "High 10", false},
    {0x7a, "00000000", "High 4:2:2", false},
    {0xf4, "00000000", "High 4:4:4", false},
};

bool FlagsMatch(unsigned flags, const char* pattern) {
    for (int bit = 0; bit < 8; ++bit) {
        const char want = pattern[bit];
        const bool set = (flags >> (7 - bit)) & 1;
        if (want != 'x' && set != (want == '1')) return false;
    }
    return true;
}

// The profile a "profile-level-id" value names; null when it names none we know.
const ProfilePattern* ProfileOf(const std::string& profileLevelId) {
    if (profileLevelId.size() != 6) return nullptr;
    for (const char c : profileLevelId) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return nullptr;
    }
    const unsigned long value = std::strtoul(profileLevelId.c_str(), nullptr, 16);
    const unsigned idc = (value >> 16) & 0xff, flags = (value >> 8) & 0xff;
    for (const ProfilePattern& pattern : kProfiles) {
        if (pattern.idc == idc && FlagsMatch(flags, pattern.flags)) return &pattern;
    }
    return nullptr;
}

// The payload types the H.264 payloader sends with (RFC 3551's dynamic range).
constexpr int kFirstPayloadType = 96, kLastPayloadType = 127;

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
    // What the offer's H.264 formats lacked, for the refusal: the nearest
    // miss wins (a format that plays Main at an odd payload type says more
    // than one without packetization-mode 1).
    enum Miss { kNoVideo, kNoH264, kNotPacketized, kNoProfile, kPayloadType };
    Miss miss = kNoVideo;
    std::string offeredProfile;  // the first profile named that does not play Main
    // A viewer receives one picture: the session answers the offer's first
    // video section, so the format must come from that one.
    for (guint m = 0; m < gst_sdp_message_medias_len(message) && miss == kNoVideo; ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, m);
        if (!media->media || std::strcmp(media->media, "video") != 0 || media->port == 0) continue;
        miss = kNoH264;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int payloadType = std::atoi(gst_sdp_media_get_format(media, f));
            if (!IsH264(AttributeFor(media, "rtpmap", payloadType))) continue;
            const char* fmtp = AttributeFor(media, "fmtp", payloadType);
            const std::string parameters = fmtp ? fmtp : "";
            // Without the parameter the mode is 0: one NAL unit per packet,
            // which our packets are not.
            if (FmtpValue(parameters, "packetization-mode") != "1") {
                if (miss < kNotPacketized) miss = kNotPacketized;
                continue;
            }
            // Without profile-level-id the format is Constrained Baseline.
            const std::string profileLevelId = FmtpValue(parameters, "profile-level-id");
            const ProfilePattern* profile = ProfileOf(profileLevelId.empty() ? "42e00a" : profileLevelId);
            if (!profile || !profile->playsMain) {
                if (miss < kNoProfile) miss = kNoProfile;
                if (offeredProfile.empty()) offeredProfile = profile ? profile->name : "an unknown one";
                continue;
            }
            if (payloadType < kFirstPayloadType || payloadType > kLastPayloadType) {
                miss = kPayloadType;
                continue;
            }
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
    // Each line says what the person at the browser can do about it.
    constexpr const char* kElsewhere = "; the page shows the stream another way (MJPEG)";
    switch (miss) {
        case kNoVideo: choice.error = "the offer asks for no video"; break;
        case kNoH264:
            choice.error = std::string("this browser offers no H.264 for WebRTC") + kElsewhere;
            break;
        case kNotPacketized:
            choice.error = std::string("this browser's H.264 for WebRTC lacks packetization-mode 1, "
                                       "which the stream is sent in") + kElsewhere;
            break;
        case kNoProfile:
            choice.error = "this browser's H.264 for WebRTC (" + offeredProfile +
                           ") does not play the stream's Main profile" + kElsewhere;
            break;
        case kPayloadType:
            choice.error = "the offer's H.264 formats that play the stream use payload types "
                           "outside 96 to 127, which the server cannot send" + std::string(kElsewhere);
            break;
    }
    return choice;
}
