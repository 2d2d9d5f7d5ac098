// WebRTC viewers on the shared encode: a webrtcbin receiver in this process
// offers as a browser does and plays what the session sends; sessions share
// the one encoder, end exactly once whichever way they end, and refuse
// offers they cannot serve.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "LiveFrames.h"
#include "WebRtcReceiver.h"
#include "WebRtcSessions.h"

using namespace std::chrono_literals;

namespace {

// What one session's Ended reported.
struct EndedLog {
    // Atomic because a session may be ended from a thread other than the test's, as with the idle
    // time-out.
    std::atomic<int> calls{0};
    std::atomic<std::uint64_t> bytes{0};
    CWebRtcSessions::Ended Callback() {
        // Bytes are stored before the count goes up, so a test that has seen calls above 0 reads
        // the matching byte total. The callback points at this log, so the numbers appear in the
        // object the test holds.
        return [this](std::uint64_t sent) {
            bytes = sent;
            ++calls;
        };
    }
};

// Polls every 20 ms for conditions that have nothing to wait on. The result is the condition's
// own, so a time-out shows up as false.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One more look after the deadline, so a change that landed during the last sleep still
    // counts.
    return condition();
}

// Loopback matches the receiver's own candidates. The idle time is a parameter because some tests
// need it to strike soon (3 s) and another needs it out of the way (60 s).
WebRtcSettings LoopbackSettings(std::chrono::milliseconds idle = 10s) {
    WebRtcSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.idleTimeout = idle;
    return settings;
}

// One viewer connected: the offer, the answer, the answer taken.
WebRtcAnswer Connect(CWebRtcSessions& sessions, WebRtcReceiver& receiver, EndedLog& ended) {
    const std::string offer = receiver.MakeOffer();
    // The whole offer goes over in one piece, so the candidates must already be in it.
    EXPECT_NE(offer.find("a=candidate"), std::string::npos) << offer;
    WebRtcAnswer answer = sessions.Offer(offer, ended.Callback());
    EXPECT_EQ(answer.outcome, WebRtcAnswer::Outcome::Created) << answer.error;
    // A failed EXPECT does not stop the test, so Accept is skipped when there is no answer to
    // take. The answer is returned either way, since callers need its session id.
    if (answer.outcome == WebRtcAnswer::Outcome::Created) {
        EXPECT_TRUE(receiver.Accept(answer.sdp)) << answer.sdp;
    }
    return answer;
}

}  // namespace

// The inner block closes the receiver and the sessions while the log lives on, so the last check
// can tell whether closing reports the ended session a second time.
TEST(WebRtcSessions, AViewerPlaysTheSharedEncodeAndEndEndsItOnce) {
    CH264Encoder encoder({400, 1, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    EndedLog ended;
    {
        CWebRtcSessions sessions(encoder, LoopbackSettings());
        WebRtcReceiver receiver;
        const WebRtcAnswer answer = Connect(sessions, receiver, ended);
        // Host candidates of the bind address only, and no trickle to wait for.
        EXPECT_NE(answer.sdp.find("a=candidate"), std::string::npos) << answer.sdp;
        // Walks the candidates one by one; starting again at at + 1 keeps find from returning the
        // same match. The spaces around the address below make it match a whole field, not part of
        // a longer one.
        for (auto at = answer.sdp.find("a=candidate"); at != std::string::npos;
             at = answer.sdp.find("a=candidate", at + 1)) {
            const std::string line = answer.sdp.substr(at, answer.sdp.find('\n', at) - at);
            EXPECT_NE(line.find(" 127.0.0.1 "), std::string::npos) << line;
        }
        EXPECT_FALSE(answer.sessionId.empty());
        EXPECT_EQ(sessions.SessionCount(), 1);
        // At 15 frames a second, 15 access units are about one second of playing; the rest of the
        // 8 s is for connecting.
        EXPECT_TRUE(receiver.WaitForUnits(15, 8s)) << receiver.Units() << " access units";
        EXPECT_EQ(encoder.ConsumerCount(), 1);

        // The checks that follow do not wait, so End must have reported the session and detached
        // it from the encoder by the time it returns.
        EXPECT_TRUE(sessions.End(answer.sessionId));
        EXPECT_EQ(ended.calls, 1);
        EXPECT_GT(ended.bytes, 0u);
        EXPECT_EQ(sessions.SessionCount(), 0);
        EXPECT_EQ(encoder.ConsumerCount(), 0);
        // An id that has already been ended is refused and must not reach the callback again.
        EXPECT_FALSE(sessions.End(answer.sessionId));
    }
    EXPECT_EQ(ended.calls, 1);  // not again when the sessions close
}

// Both viewers play before anything is counted, so two consumers with a single pipeline start show
// that the second viewer joined the running encode.
TEST(WebRtcSessions, ViewersShareOneEncodeAndEndAllEndsThemWithinTwoSeconds) {
    CH264Encoder encoder({400, 1, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    CWebRtcSessions sessions(encoder, LoopbackSettings());
    WebRtcReceiver first, second;
    EndedLog firstEnded, secondEnded;
    Connect(sessions, first, firstEnded);
    Connect(sessions, second, secondEnded);
    EXPECT_TRUE(first.WaitForUnits(15, 8s)) << first.Units();
    EXPECT_TRUE(second.WaitForUnits(15, 8s)) << second.Units();
    EXPECT_EQ(sessions.SessionCount(), 2);
    EXPECT_EQ(encoder.ConsumerCount(), 2);
    EXPECT_EQ(encoder.PipelineStarts(), 1);

    const auto start = std::chrono::steady_clock::now();
    sessions.EndAll();
    // The limit covers both sessions together. As with End, the counts below are read at once, so
    // EndAll has to finish its work before it returns.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(sessions.SessionCount(), 0);
    EXPECT_EQ(encoder.ConsumerCount(), 0);
    EXPECT_EQ(firstEnded.calls, 1);
    EXPECT_EQ(secondEnded.calls, 1);
    EXPECT_GT(firstEnded.bytes, 0u);
    EXPECT_GT(secondEnded.bytes, 0u);
}

TEST(WebRtcSessions, AViewerJoiningARunningEncodeGetsAKeyFrameOnceConnected) {
    // Key frames otherwise only a minute apart: the joining viewer's decoder
    // can start only at the one its connection asks for.
    CH264Encoder encoder({400, 60, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    CWebRtcSessions sessions(encoder, LoopbackSettings());
    WebRtcReceiver first, joining;
    EndedLog firstEnded, joiningEnded;
    Connect(sessions, first, firstEnded);
    // Makes sure the encode is running and its opening key frame has gone by before the second
    // viewer joins.
    ASSERT_TRUE(first.WaitForUnits(5, 8s)) << first.Units();
    // The answer reaches the viewer a moment after the session has begun,
    // as it does over a slow link.
    const WebRtcAnswer answer = sessions.Offer(joining.MakeOffer(), joiningEnded.Callback());
    ASSERT_EQ(answer.outcome, WebRtcAnswer::Outcome::Created) << answer.error;
    // A key frame sent when the session began would be lost in this second, as the viewer has not
    // taken the answer yet. The one it needs must follow the connection.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(joining.Accept(answer.sdp));
    // The receiver counts from a key frame on, so five units within 3 s mean one came long before
    // the regular one was due. Five units last about a third of a second at 15 frames a second.
    EXPECT_TRUE(joining.WaitForUnits(5, 3s)) << joining.Units();
    // A restarted encoder would also open with a key frame, so this rules out that way of getting
    // one.
    EXPECT_EQ(encoder.PipelineStarts(), 1);
}

// A browser's offer lists many formats; the answer names one of them.
// The stream is Main: the first format in the offer's order whose decoder
// plays Main is answered (here Main itself, before High).
TEST(WebRtcSessions, TheAnswerChoosesTheFirstOfferedFormatThatPlaysMain) {
    // Payload 127 is the expected pick. Ahead of it stand VP8 (96), H.264 with other profiles
    // (102, 106) and two H.264 formats with packetization-mode 0 (104, 108). Payload 112 would
    // also do but comes later. The 97, 103 and 113 entries are retransmission formats tied to
    // another payload by apt.
    const std::string offer =
        "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
        "a=group:BUNDLE 0\r\na=extmap-allow-mixed\r\na=msid-semantic: WMS\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 104 106 108 127 112 113\r\n"
        "c=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n"
        "a=ice-ufrag:Qx1e\r\na=ice-pwd:k7jG0fz7qTpQw0c3aR1mXy9b\r\na=ice-options:trickle\r\n"
        "a=fingerprint:sha-256 4F:2A:8E:17:C3:90:5B:6D:E2:71:0A:9C:3F:B4:58:D1:"
        "66:0E:AB:29:7C:F3:81:45:DA:12:B9:6E:03:C7:5F:A8\r\n"
        "a=setup:actpass\r\na=mid:0\r\n"
        "a=extmap:1 urn:ietf:params:rtp-hdrext:toffset\r\n"
        "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
        "a=recvonly\r\na=rtcp-mux\r\na=rtcp-rsize\r\n"
        "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack\r\na=rtcp-fb:96 nack pli\r\n"
        "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
        "a=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack pli\r\n"
        "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f\r\n"
        "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\n"
        "a=rtpmap:104 H264/90000\r\n"
        "a=fmtp:104 level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=640c1f\r\n"
        "a=rtpmap:106 H264/90000\r\n"
        "a=fmtp:106 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
        "a=rtpmap:108 H264/90000\r\n"
        "a=fmtp:108 level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42e01f\r\n"
        "a=rtpmap:127 H264/90000\r\n"
        "a=fmtp:127 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=4d001f\r\n"
        "a=rtpmap:112 H264/90000\r\na=rtcp-fb:112 nack pli\r\n"
        "a=fmtp:112 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f\r\n"
        "a=rtpmap:113 rtx/90000\r\na=fmtp:113 apt=112\r\n";
    // No frames are fed: the answer has to come from the offer and the settings, without waiting
    // for a picture.
    CH264Encoder encoder({400, 1, 15});
    CWebRtcSessions sessions(encoder, LoopbackSettings());
    EndedLog ended;
    const WebRtcAnswer answer = sessions.Offer(offer, ended.Callback());
    ASSERT_EQ(answer.outcome, WebRtcAnswer::Outcome::Created) << answer.error;
    // The payload list begins with 127, and the checks after it make sure the passed-over formats
    // are not described further down.
    EXPECT_NE(answer.sdp.find("m=video 9 UDP/TLS/RTP/SAVPF 127"), std::string::npos) << answer.sdp;
    EXPECT_NE(answer.sdp.find("a=rtpmap:127 H264/90000"), std::string::npos) << answer.sdp;
    EXPECT_EQ(answer.sdp.find("a=rtpmap:102 "), std::string::npos) << answer.sdp;
    EXPECT_EQ(answer.sdp.find("VP8"), std::string::npos) << answer.sdp;
    // The offer is recvonly, so the answer has to be its mirror image; the mid must come back
    // unchanged for the viewer to match the media section.
    EXPECT_NE(answer.sdp.find("a=sendonly"), std::string::npos) << answer.sdp;
    EXPECT_NE(answer.sdp.find("a=mid:0"), std::string::npos) << answer.sdp;
    // No viewer ever takes this answer, yet the session exists and must report its end once.
    sessions.EndAll();
    EXPECT_EQ(ended.calls, 1);
}

// The cases range from text that is no SDP to offers with a single flaw. The edited ones start
// from a real receiver's offer, so the flaw is the reason for the refusal.
TEST(WebRtcSessions, OffersItCannotServeAreRefusedAsBadOffers) {
    WebRtcReceiver baselineOnly("42e01f"), highPredictiveOnly("f4001f"), extendedOnly("58001f");
    // The receiver is gone after this line; its text alone is needed, as no connection is made
    // here.
    const std::string browserLike = WebRtcReceiver().MakeOffer();
    // Replaces every occurrence. The search resumes after the inserted text, so a replacement that
    // contained the searched text would not be replaced again without end.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    // The name labels a failing case in the output, where the offer itself would be too long to
    // recognise.
    const struct {
        const char* name;
        std::string offer;
    } cases[] = {
        {"not SDP", "hello, camera"},
        {"empty", ""},
        {"no media", "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"},
        {"audio only", replaced(browserLike, "m=video", "m=audio")},
        {"video without H.264", replaced(browserLike, "H264/90000", "VP8/90000")},
        {"H.264 without packetization-mode 1",
         replaced(browserLike, "packetization-mode=1", "packetization-mode=0")},
        {"H.264 without packetization-mode (mode 0)",
         replaced(browserLike, "packetization-mode=1", "x-mode=1")},
        {"a profile the stream is not", baselineOnly.MakeOffer()},
        {"only High 4:4:4", highPredictiveOnly.MakeOffer()},
        {"only Extended", extendedOnly.MakeOffer()},
        // What the format check lets through and the WebRTC stack refuses is
        // still the offer's fault.
        {"no ICE credentials", replaced(replaced(browserLike, "a=ice-ufrag:", "a=x-ice-ufrag:"),
                                        "a=ice-pwd:", "a=x-ice-pwd:")},
        {"no DTLS fingerprint", replaced(browserLike, "a=fingerprint:", "a=x-fingerprint:")},
    };
    CH264Encoder encoder({400, 1, 15});
    CWebRtcSessions sessions(encoder, LoopbackSettings());
    // One sessions object takes all the cases, so anything a refused offer leaves behind shows in
    // the counts after the loop.
    for (const auto& c : cases) {
        EndedLog ended;
        const WebRtcAnswer answer = sessions.Offer(c.offer, ended.Callback());
        EXPECT_EQ(answer.outcome, WebRtcAnswer::Outcome::BadOffer) << c.name << ": " << answer.error;
        EXPECT_FALSE(answer.error.empty()) << c.name;
        EXPECT_TRUE(answer.sdp.empty()) << c.name;
        // Ended belongs to sessions that were created; a refused offer is reported through the
        // answer alone.
        EXPECT_EQ(ended.calls, 0) << c.name;
    }
    EXPECT_EQ(sessions.SessionCount(), 0);
    EXPECT_EQ(encoder.ConsumerCount(), 0);
}

// Two sessions share a 3 s idle time: one plays and then disappears, the other is created but
// never connects. The first must outlast the second while it plays, and both must be ended without
// a call to End.
TEST(WebRtcSessions, AViewerThatVanishesOrNeverConnectsIsEndedByTheIdleTimeOut) {
    CH264Encoder encoder({400, 1, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    CWebRtcSessions sessions(encoder, LoopbackSettings(3s));
    WebRtcReceiver leaving, silent;
    EndedLog leavingEnded, silentEnded;
    Connect(sessions, leaving, leavingEnded);
    // Takes no answer: no connection ever forms.
    ASSERT_EQ(sessions.Offer(silent.MakeOffer(), silentEnded.Callback()).outcome,
              WebRtcAnswer::Outcome::Created);
    ASSERT_TRUE(leaving.WaitForUnits(15, 8s)) << leaving.Units();

    // A viewer that plays is not idle, however long it watches.
    EXPECT_TRUE(WaitUntil([&] { return silentEnded.calls > 0; }, 5s));
    // This session began before the silent one, so a limit counted from the start instead of from
    // the last sign of life would have ended it first.
    EXPECT_EQ(leavingEnded.calls, 0);
    EXPECT_EQ(sessions.SessionCount(), 1);

    // The sender gets no goodbye, so silence is its cue: 3 s of idle time, with 5 s allowed for
    // noticing it.
    leaving.Vanish();
    EXPECT_TRUE(WaitUntil([&] { return leavingEnded.calls > 0; }, 5s));
    // Leaves time for a second report to turn up before the count is checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(leavingEnded.calls, 1);
    EXPECT_GT(leavingEnded.bytes, 0u);
    EXPECT_EQ(silentEnded.calls, 1);
    // Without a connection nothing was sent, so the session reports zero bytes, unlike the one
    // that played.
    EXPECT_EQ(silentEnded.bytes, 0u);
    EXPECT_EQ(sessions.SessionCount(), 0);
    EXPECT_EQ(encoder.ConsumerCount(), 0);
}

TEST(WebRtcSessions, AFailedDtlsHandshakeEndsTheSession) {
    CH264Encoder encoder({400, 1, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    // With 60 s of idle time, an end within the 8 s below can only come from the failed handshake.
    CWebRtcSessions sessions(encoder, LoopbackSettings(60s));
    WebRtcReceiver impostor;
    std::string offer = impostor.MakeOffer();
    // Another certificate than the one the viewer will show.
    const auto at = offer.find("a=fingerprint:sha-256 ");
    ASSERT_NE(at, std::string::npos) << offer;
    // The prefix "a=fingerprint:sha-256 " is 22 characters long, so this is the first hex digit of
    // the digest. It becomes A, or B if it was A, so it differs from before and is still valid
    // hex: 4F turns into AF.
    char& digit = offer[at + 22];
    digit = digit == 'A' ? 'B' : 'A';
    EndedLog ended;
    const WebRtcAnswer answer = sessions.Offer(offer, ended.Callback());
    ASSERT_EQ(answer.outcome, WebRtcAnswer::Outcome::Created) << answer.error;
    // The receiver kept its own unaltered description, so it takes the answer. The mismatch
    // appears later, when its certificate is compared with the changed fingerprint.
    ASSERT_TRUE(impostor.Accept(answer.sdp));
    EXPECT_TRUE(WaitUntil([&] { return ended.calls > 0; }, 8s));
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.bytes, 0u);
    EXPECT_EQ(impostor.Units(), 0);
    EXPECT_EQ(sessions.SessionCount(), 0);
    EXPECT_EQ(encoder.ConsumerCount(), 0);
}
