// Which H.264 format of a browser's offer the Main-profile stream is answered
// with, and the one-line reason when none fits: the RTP format's profiles
// (profile_idc with its constraint flags), packetization-mode, payload types
// the payloader can send, the first video section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebRtcOffer.h"

namespace {

// Builds browser offers as SDP text and checks what ChooseH264Format makes of them: the payload
// type to answer with, or a refusal and its reason. H264 and kVp8 describe formats, VideoSection
// turns a list of them into a media section, and Offer puts the session lines before it. The first
// test walks a table of accepted and refused offers; the second checks the wording that different
// refusals share.
struct Format {
    int payloadType;
    std::string rtpmap;  // "H264/90000", "VP8/90000"
    std::string fmtp;    // empty: no fmtp line
};

// Payload types go into the m= line in the order given, which is the offer's order of preference,
// so a row controls that order by how it lists its formats. Called twice, it gives an offer with
// two video sections.
std::string VideoSection(const std::vector<Format>& formats) {
    std::string list, attributes;
    for (const Format& f : formats) {
        list += " " + std::to_string(f.payloadType);
        attributes += "a=rtpmap:" + std::to_string(f.payloadType) + " " + f.rtpmap + "\r\n";
        // An empty fmtp leaves the whole line out, which is not the same offer as a line lacking
        // one parameter; the table has rows for both.
        if (!f.fmtp.empty()) attributes += "a=fmtp:" + std::to_string(f.payloadType) + " " + f.fmtp + "\r\n";
    }
    return "m=video 9 UDP/TLS/RTP/SAVPF" + list + "\r\nc=IN IP4 0.0.0.0\r\na=recvonly\r\n" + attributes;
}

// Ends with a line break so that a media section can follow directly. The fingerprint stands at
// session level, before any m= line, and so covers each section appended. The row without a
// fingerprint spells out its own head.
const char kSessionHead[] =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=fingerprint:sha-256 4F:2A:8E:17:C3:90:5B:6D:E2:71:0A:9C:3F:B4:58:D1:"
    "66:0E:AB:29:7C:F3:81:45:DA:12:B9:6E:03:C7:5F:A8\r\n";

std::string Offer(const std::vector<Format>& formats) { return kSessionHead + VideoSection(formats); }

// An empty mode or profileLevelId leaves that parameter out rather than writing it with no value.
// The fmtp line itself remains, since level-asymmetry-allowed is written regardless; a row that
// wants no fmtp line builds its Format directly.
Format H264(int payloadType, const std::string& profileLevelId, const std::string& mode = "1") {
    std::string fmtp = "level-asymmetry-allowed=1";
    if (!mode.empty()) fmtp += ";packetization-mode=" + mode;
    if (!profileLevelId.empty()) fmtp += ";profile-level-id=" + profileLevelId;
    return {payloadType, "H264/90000", fmtp};
}

const Format kVp8{96, "VP8/90000", ""};

}  // namespace

TEST(WebRtcOffer, AnswersOnlyFormatsThatPlayTheMainStream) {
    struct Case {
        const char* what;
        std::string offer;
        int payloadType;          // -1: refused
        const char* reasonHolds;  // refused: a part of the reason
    };
    // A profile-level-id is three bytes in hex: 4d001f is profile 4d (Main), no constraint flags,
    // level 1f (31, so 3.1). The flags can change the outcome: 4d401f is still accepted, while
    // 4de01f also sets the Baseline flag and is refused. In the row with four formats the answer
    // is 127, which is neither the first H.264 listed nor the lowest number, so only a search in
    // offer order that skips unfit profiles gives it.
    const Case cases[] = {
        {"Main", Offer({H264(102, "4d001f")}), 102, ""},
        {"Main, constraint_set1 (Main too)", Offer({H264(102, "4d401f")}), 102, ""},
        {"Main at a higher level", Offer({H264(102, "4d0033")}), 102, ""},
        {"High", Offer({H264(102, "64001f")}), 102, ""},
        {"Constrained High", Offer({H264(102, "640c1f")}), 102, ""},
        {"the first that plays Main, in the offer's order",
         Offer({kVp8, H264(102, "42e01f"), H264(127, "4d001f"), H264(112, "640c1f")}), 127, ""},
        {"upper-case profile-level-id", Offer({H264(102, "4D001F")}), 102, ""},

        {"VP8 only (Firefox without H.264)", Offer({kVp8}), -1, "offers no H.264 for WebRTC"},
        {"High 4:4:4 only", Offer({H264(102, "f4001f")}), -1, "(High 4:4:4) does not play"},
        {"High 10 only", Offer({H264(102, "6e001f")}), -1, "(High 10)"},
        {"High 4:2:2 only", Offer({H264(102, "7a001f")}), -1, "(High 4:2:2)"},
        {"Extended only", Offer({H264(102, "58001f")}), -1, "(Extended)"},
        {"Main flagged Baseline-compatible: Constrained Baseline",
         Offer({H264(102, "4de01f")}), -1, "(Constrained Baseline)"},
        {"Constrained Baseline", Offer({H264(102, "42e01f")}), -1, "(Constrained Baseline)"},
        {"Baseline", Offer({H264(102, "42001f")}), -1, "(Baseline)"},
        {"High with intra-only flags", Offer({H264(102, "64101f")}), -1, "(an unknown one)"},
        {"no profile-level-id: Constrained Baseline", Offer({H264(102, "")}), -1,
         "(Constrained Baseline)"},
        {"a profile-level-id that is no number", Offer({H264(102, "4dz01f")}), -1, "unknown"},
        {"no packetization-mode: mode 0", Offer({H264(102, "4d001f", "")}), -1,
         "lacks packetization-mode 1"},
        {"packetization-mode 0", Offer({H264(102, "4d001f", "0")}), -1, "lacks packetization-mode 1"},
        {"packetization-mode 2", Offer({H264(102, "4d001f", "2")}), -1, "lacks packetization-mode 1"},
        {"no fmtp line", Offer({{102, "H264/90000", ""}}), -1, "lacks packetization-mode 1"},
        {"Main at a payload type below the dynamic range", Offer({H264(39, "4d001f")}), -1,
         "outside 96 to 127"},
        {"H.264 in a second video section only", kSessionHead + VideoSection({kVp8}) +
                                                     VideoSection({H264(102, "4d001f")}),
         -1, "offers no H.264"},
        {"no video", std::string(kSessionHead) + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                                 "a=rtpmap:111 opus/48000/2\r\n",
         -1, "no video"},
        {"no DTLS fingerprint",
         "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n" + VideoSection({H264(102, "4d001f")}),
         -1, "DTLS fingerprint"},
        {"not SDP", "hello, camera", -1, "not an SDP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const H264OfferChoice choice = ChooseH264Format(c.offer);
        // Payload types are not negative, so -1 is free to mark a refused row. The reasonHolds of
        // an accepted row is left empty and not looked at.
        if (c.payloadType >= 0) {
            EXPECT_TRUE(choice.usable) << choice.error;
            EXPECT_EQ(choice.payloadType, c.payloadType);
        } else {
            EXPECT_FALSE(choice.usable) << choice.payloadType;
            // Only a part of the reason is compared, so the rest of its wording may change without
            // touching the table.
            EXPECT_NE(choice.error.find(c.reasonHolds), std::string::npos) << choice.error;
            // The reason must stay on one line, whatever the offer held.
            EXPECT_EQ(choice.error.find('\n'), std::string::npos) << choice.error;
        }
    }
}

// What a person reads when the browser cannot take the stream: why, and that
// the page goes on another way.
TEST(WebRtcOffer, AReasonForABrowserWithoutAFittingFormatSaysThePageShowsTheStreamAnotherWay) {
    // One offer for each of three refusals: no H.264 at all, a profile that does not fit, and the
    // wrong packetization-mode.
    for (const std::string& offer :
         {Offer({kVp8}), Offer({H264(102, "f4001f")}), Offer({H264(102, "4d001f", "0")})}) {
        const H264OfferChoice choice = ChooseH264Format(offer);
        // Stops the test here if the offer was accepted, as there would be no reason to read.
        ASSERT_FALSE(choice.usable);
        EXPECT_NE(choice.error.find("the page shows the stream another way"), std::string::npos)
            << choice.error;
    }
}
