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
    std::atomic<int> calls{0};
    std::atomic<std::uint64_t> bytes{0};
    CWebRtcSessions::Ended Callback() {
        return [this](std::uint64_t sent) {
            bytes = sent;
            ++calls;
        };
    }
};

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

WebRtcSettings LoopbackSettings(std::chrono::milliseconds idle = 10s) {
    WebRtcSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.idleTimeout = idle;
    return settings;
}

// One viewer connected: the offer, the answer, the answer taken.
WebRtcAnswer Connect(CWebRtcSessions& sessions, WebRtcReceiver& receiver, EndedLog& ended) {
    const std::string offer = receiver.MakeOffer();
    EXPECT_NE(offer.find("a=candidate"), std::string::npos) << offer;
    WebRtcAnswer answer = sessions.Offer(offer, ended.Callback());
    EXPECT_EQ(answer.outcome, WebRtcAnswer::Outcome::Created) << answer.error;
    if (answer.outcome == WebRtcAnswer::Outcome::Created) {
        EXPECT_TRUE(receiver.Accept(answer.sdp)) << answer.sdp;
    }
    return answer;
}

}  // namespace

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
        EXPECT_NE(answer.sdp.find("127.0.0.1"), std::string::npos) << answer.sdp;
        EXPECT_FALSE(answer.sessionId.empty());
        EXPECT_EQ(sessions.SessionCount(), 1);
        EXPECT_TRUE(receiver.WaitForUnits(15, 8s)) << receiver.Units() << " access units";
        EXPECT_EQ(encoder.ConsumerCount(), 1);

        EXPECT_TRUE(sessions.End(answer.sessionId));
        EXPECT_EQ(ended.calls, 1);
        EXPECT_GT(ended.bytes, 0u);
        EXPECT_EQ(sessions.SessionCount(), 0);
        EXPECT_EQ(encoder.ConsumerCount(), 0);
        EXPECT_FALSE(sessions.End(answer.sessionId));
    }
    EXPECT_EQ(ended.calls, 1);  // not again when the sessions close
}
