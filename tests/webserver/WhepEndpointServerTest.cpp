// The WHEP address of a running server on 127.0.0.1 with WebRTC sessions of
// the test's own: the offer answered with a session, the stream's logins and
// the lockout, the live-stream limit shared with MJPEG viewers, refused
// offers, DELETE, the session's access-log line, and a slow offer that does
// not hold up the rest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include "H264Encoder.h"
#include "HttpFixture.h"
#include "LogonLockout.h"
#include "StreamFixture.h"
#include "WebRtcSessions.h"
#include "WhepAddress.h"
#include "WhepSessions.h"

namespace {

using namespace lhtest;

// The server checks an offer itself before the sessions see it: a body without an m= line is
// refused, as the "no media line" case below shows. This text passes that check, and the fake
// sessions store it without parsing it.
const char kOffer[] =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=recvonly\r\na=rtpmap:96 H264/90000\r\n";
const char kAnswer[] = "v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=video 9 x\r\n";
// Reaches the server through the session's callback and must come back in the access log as " 201
// 123456".
constexpr std::uint64_t kSessionBytes = 123456;

// Sessions that answer at once (or as the test says), each ended by End
// with kSessionBytes sent. They keep every callback they were handed for as
// long as they live, as real sessions may: the server must not count on a
// callback's destruction to free anything.
class FakeSessions : public IWhepSessions {
public:
    // Blocks its caller while Hold is in force, then answers according to `outcome`. A refusal
    // returns before the callback is put in m_running, so that callback is never called: the
    // server has to give the place back on the refused answer alone.
    Answer Offer(const std::string& offerSdp, Ended onEnded) override {
        std::unique_lock lock(m_lock);
        offers.push_back(offerSdp);
        ++m_waiting;
        m_changed.notify_all();
        // Waiting gives m_lock up, so Release, Running and End still work while an offer is stuck
        // here. The predicate is checked first, so without a hold there is no pause.
        m_changed.wait(lock, [&] { return !m_hold; });
        --m_waiting;
        m_kept.push_back(onEnded);
        Answer answer;
        answer.outcome = outcome;
        if (outcome != Answer::Outcome::Created) {
            answer.error = error;
            return answer;
        }
        answer.sessionId = "session" + std::to_string(++m_made);
        answer.sdp = kAnswer;
        m_running[answer.sessionId] = std::move(onEnded);
        return answer;
    }
    // Takes the callback out of m_running under the lock, so just one call can find it: a second
    // End for the same session returns false, which the DELETE test expects to see as a 404.
    bool End(const std::string& sessionId) override {
        Ended ended;
        {
            std::lock_guard lock(m_lock);
            const auto found = m_running.find(sessionId);
            if (found == m_running.end()) return false;
            ended = std::move(found->second);
            m_running.erase(found);
        }
        // Called with m_lock released: std::mutex is not recursive, so a callback that came back
        // into these sessions would otherwise deadlock. It runs on the caller's thread and has
        // returned by the time End does.
        ended(kSessionBytes);
        return true;
    }
    int Running() {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_running.size());
    }
    // Offers wait until Release.
    void Hold() {
        std::lock_guard lock(m_lock);
        m_hold = true;
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_hold = false;
        m_changed.notify_all();
    }
    // Waits for exactly `count` held offers, and gives up after five seconds so that an offer that
    // never arrives fails the test instead of hanging it.
    bool AwaitWaiting(int count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting == count; });
    }

    Answer::Outcome outcome = Answer::Outcome::Created;
    std::string error = "the offer's video has no H.264";  // for the outcomes that refuse
    std::vector<std::string> offers;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, Ended> m_running;
    std::vector<Ended> m_kept;
    int m_made = 0;
    int m_waiting = 0;
    bool m_hold = false;
};

class WhepEndpointServerTest : public StreamServerTest {
protected:
    // The body runs before `sessions` is destroyed and before the base class's destructor, so the
    // server stops while the fixture's members still exist.
    ~WhepEndpointServerTest() override { web.StopServer(); }

    // The server takes the sessions while it is already running; until then it answers offers with
    // 503, as the test without WebRTC shows. Tests pass a limit of 1 so that a place not given
    // back shows up as a 503.
    void StartWhep(int maxStreams = 100) {
        Start(maxStreams);
        web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
        web.SharedWithLive().setWhepSessions(sessions);
    }

    // The digest is the caller's choice: `digest` logs in, Digest("guess") makes a failed login.
    std::string LoginQuery(const std::string& digestSent) const {
        return "?user=webuser&digest=" + digestSent + "&width=320&height=240";
    }

    // Content-Length is the body's real size, also for the empty and the oversized body. Lines in
    // `extraHeaders` must each end in CR LF, as BasicHeader's does, since the blank line follows
    // them directly.
    HttpResponse Post(const std::string& target, const std::string& body,
                      const std::string& extraHeaders = "",
                      const std::string& type = "application/sdp") {
        return Send("POST " + target + " HTTP/1.0\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                    "\r\n" + body);
    }
    HttpResponse Delete(const std::string& target, const std::string& extraHeaders = "") {
        return Send("DELETE " + target + " HTTP/1.0\r\n" + extraHeaders + "\r\n");
    }
    // One connection for each request, read until the server closes it. A request the server holds
    // therefore blocks the caller here, which is why the tests with held offers use a raw client
    // or a second thread.
    HttpResponse Send(const std::string& request) {
        const int client = ConnectLoopback(port);
        SendAll(client, request);
        const std::string raw = ReadUntilClosed(client);
        close(client);
        return ParseResponse(raw);
    }

    std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>();
};

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string BasicHeader(const std::string& credentialsBase64) {
    return "Authorization: Basic " + credentialsBase64 + "\r\n";
}
// "webuser:secret" and "webuser:guess".
const char kRightBasic[] = "d2VidXNlcjpzZWNyZXQ=";
const char kWrongBasic[] = "d2VidXNlcjpndWVzcw==";

TEST_F(WhepEndpointServerTest, AnOfferWithTheStreamsLoginGetsASession) {
    StartWhep();
    struct Case {
        const char* login;
        std::string target;
        std::string headers;
    };
    const Case cases[] = {
        {"query", "/whep" + LoginQuery(digest), ""},
        {"query without a size", "/whep?user=webuser&digest=" + digest, ""},
        {"Basic", "/whep?width=320&height=240", BasicHeader(kRightBasic)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const HttpResponse response = Post(c.target, kOffer, c.headers);
        ASSERT_EQ(response.StatusLine(), "HTTP/1.0 201 Created") << response.raw;
        const std::string location = response.Header("Location");
        // Each case makes one offer and each offer here makes a session, so the fake's counter
        // equals offers.size(): the third case gets /whep/session3.
        EXPECT_EQ(location, "/whep/session" + std::to_string(sessions->offers.size()));
        EXPECT_EQ(response.Header("Content-Type"), "application/sdp");
        EXPECT_EQ(response.Header("Content-Length"), std::to_string(std::strlen(kAnswer)));
        EXPECT_EQ(response.body, kAnswer);
        EXPECT_EQ(sessions->offers.back(), kOffer);
    }
    // The POST connections are closed by now, yet the sessions go on: a session does not end with
    // the connection that made it.
    EXPECT_EQ(sessions->Running(), 3);
}

TEST_F(WhepEndpointServerTest, AWrongLoginIs401AndCountsInTheLockout) {
    StartWhep();
    struct Case {
        const char* login;
        std::string target;
        std::string headers;
        bool challenged;
    };
    const Case cases[] = {
        {"wrong digest", "/whep" + LoginQuery(Digest("guess")), "", false},
        {"wrong Basic password", "/whep", BasicHeader(kWrongBasic), true},
        {"no login", "/whep", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const HttpResponse response = Post(c.target, kOffer, c.headers);
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 401 Unauthorized");
        EXPECT_EQ(response.Header("WWW-Authenticate") == "Basic realm=\"Lookhaven\"", c.challenged)
            << response.head;
    }
    EXPECT_TRUE(sessions->offers.empty());
    // Two tried logins failed above (no login is no failure); the lockout
    // counts WHEP's failures with the stream's and the pictures' alike.
    for (int i = 2; i < CLogonLockout::kMaxFailures; ++i) {
        // A failed login counts on DELETE as well, even though no session1 was ever made. After
        // this loop the right digest is refused too, for offers and for the MJPEG stream.
        Delete("/whep/session1" + LoginQuery(Digest("guess")));
    }
    EXPECT_EQ(Post("/whep" + LoginQuery(digest), kOffer).StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(Send("GET /stream.mjpg" + LoginQuery(digest) + " HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_TRUE(sessions->offers.empty());
}

// MaxStreams counts MJPEG viewers and WebRTC sessions together; a session
// holds its place until it ends, however it ends.
TEST_F(WhepEndpointServerTest, SessionsAndStreamsShareTheLimit) {
    StartWhep(1);
    const std::string offerTarget = "/whep" + LoginQuery(digest);
    {
        // The viewer goes away at the end of this block, which starts the release of the place
        // that the loop below waits for.
        StreamClient viewer(port, StreamLine(160, 120, digest));
        ASSERT_EQ(viewer.Head().substr(0, 15), "HTTP/1.0 200 OK");
        EXPECT_EQ(Post(offerTarget, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");
    }
    // The poller sees the viewer's close soon; then the offer fits.
    HttpResponse created;
    // Up to 50 tries 20 ms apart, about a second in all. The loop must stop at the first 201: that
    // session takes the only place, and another offer would get 503.
    for (int i = 0; i < 50 && created.StatusLine() != "HTTP/1.0 201 Created"; ++i) {
        usleep(20000);
        created = Post(offerTarget, kOffer);
    }
    ASSERT_EQ(created.StatusLine(), "HTTP/1.0 201 Created");
    StreamClient refused(port, StreamLine(160, 120, digest));
    EXPECT_EQ(refused.Head().substr(0, 24), "HTTP/1.0 503 Service Una");
    EXPECT_EQ(Post(offerTarget, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");

    // Ended by DELETE: the place is free at once.
    ASSERT_EQ(Delete(created.Header("Location") + LoginQuery(digest)).StatusLine(),
              "HTTP/1.0 204 No Content");
    // No retry here, unlike after the viewer: the place has to be free by the time the request
    // after the 204 is judged.
    StreamClient admitted(port, StreamLine(160, 120, digest));
    EXPECT_EQ(admitted.Head().substr(0, 15), "HTTP/1.0 200 OK");
}

// The real WebRTC sessions behind the WHEP address, as the program hands
// them over: what they refuse is what browsers are told.
class RealSessions : public IWhepSessions {
public:
    Answer Offer(const std::string& offerSdp, Ended onEnded) override {
        const WebRtcAnswer made = m_sessions.Offer(offerSdp, std::move(onEnded));
        Answer answer;
        // Outcomes other than Created and BadOffer all become Failed, which the server answers
        // with 500.
        answer.outcome = made.outcome == WebRtcAnswer::Outcome::Created    ? Answer::Outcome::Created
                         : made.outcome == WebRtcAnswer::Outcome::BadOffer ? Answer::Outcome::BadOffer
                                                                           : Answer::Outcome::Failed;
        answer.sessionId = made.sessionId;
        answer.sdp = made.sdp;
        answer.error = made.error;
        return answer;
    }
    bool End(const std::string& sessionId) override { return m_sessions.End(sessionId); }

private:
    // Declared before m_sessions, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse.
    CH264Encoder m_encoder{{400, 2, 15}};
    CWebRtcSessions m_sessions{m_encoder, WebRtcSettings{}};
};

// An offer as a browser sends it, with one video format.
std::string BrowserOffer(const std::string& rtpmap, const std::string& fmtp) {
    // Payload type 102 has to be the same in the m= line, the rtpmap and the fmtp, since the
    // number ties them together. An empty `fmtp` leaves its line out, as the VP8 case does.
    return "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
           "m=video 9 UDP/TLS/RTP/SAVPF 102\r\nc=IN IP4 0.0.0.0\r\n"
           "a=ice-ufrag:Qx1e\r\na=ice-pwd:k7jG0fz7qTpQw0c3aR1mXy9b\r\n"
           "a=fingerprint:sha-256 4F:2A:8E:17:C3:90:5B:6D:E2:71:0A:9C:3F:B4:58:D1:"
           "66:0E:AB:29:7C:F3:81:45:DA:12:B9:6E:03:C7:5F:A8\r\n"
           "a=setup:actpass\r\na=mid:0\r\na=recvonly\r\na=rtcp-mux\r\n"
           "a=rtpmap:102 " + rtpmap + "\r\n" + (fmtp.empty() ? "" : "a=fmtp:102 " + fmtp + "\r\n");
}

TEST_F(WhepEndpointServerTest, OffersTheStreamCannotServeAre400WithTheirReasons) {
    Start();
    web.SharedWithLive().setWhepSessions(std::make_shared<RealSessions>());
    const std::string target = "/whep" + LoginQuery(digest);
    struct Case {
        const char* what;
        std::string offer;
        const char* reason;
    };
    // The first two hex digits of profile-level-id are the H.264 profile: f4 is 244, High 4:4:4,
    // and 4d is 77, Main. The third case has the right profile, but an fmtp without
    // packetization-mode means mode 0, so it is refused for that alone.
    const Case cases[] = {
        {"High 4:4:4 only", BrowserOffer("H264/90000",
                                          "level-asymmetry-allowed=1;packetization-mode=1;"
                                          "profile-level-id=f4001f"),
         "This browser's H.264 for WebRTC (High 4:4:4) does not play the stream's Main profile; "
         "the page shows the stream another way (MJPEG).\n"},
        {"VP8 only (Firefox)", BrowserOffer("VP8/90000", ""),
         "This browser offers no H.264 for WebRTC; the page shows the stream another way (MJPEG).\n"},
        {"Main without packetization-mode", BrowserOffer("H264/90000", "profile-level-id=4d001f"),
         "This browser's H.264 for WebRTC lacks packetization-mode 1, which the stream is sent in; "
         "the page shows the stream another way (MJPEG).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse response = Post(target, c.offer);
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(response.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(response.body, c.reason);
    }
}

// Each refusal says why in one line of plain text, which the page can show.
TEST_F(WhepEndpointServerTest, ARefusedOfferIs400WithItsReasonAndHoldsNoPlace) {
    StartWhep(1);
    const std::string target = "/whep" + LoginQuery(digest);
    struct Case {
        const char* what;
        std::string body;
        std::string type;
        bool reachesSessions;
        const char* reason;  // a part of the body
    };
    // The oversized body exceeds the limit by the length of kOffer. In the last case the charset
    // parameter after the type must not keep the offer from the sessions, and the reason is the
    // fake's `error` with a capital and a full stop added.
    const Case cases[] = {
        {"empty", "", "application/sdp", false, "The body is no SDP offer"},
        {"not SDP", "hello", "application/sdp", false, "The body is no SDP offer"},
        {"no media line", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\n", "application/sdp", false,
         "with a media line"},
        {"another type", kOffer, "text/plain", false, "Content-Type application/sdp"},
        {"too large", kOffer + std::string(kMaxWhepOfferBytes, 'a'), "application/sdp", false,
         "at most 64 KiB"},
        {"refused by the sessions", kOffer, "application/sdp; charset=utf-8", true,
         "The offer's video has no H.264."},
    };
    // Set for all the cases, but only the last gets as far as the sessions: the growth of `offers`
    // tells a refusal by the server from one by the sessions.
    sessions->outcome = IWhepSessions::Answer::Outcome::BadOffer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t offersBefore = sessions->offers.size();
        const HttpResponse response = Post(target, c.body, "", c.type);
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(sessions->offers.size() - offersBefore, c.reachesSessions ? 1u : 0u);
        EXPECT_EQ(response.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(Occurrences(response.head, "Content-Type:"), 1u) << response.head;
        EXPECT_NE(response.body.find(c.reason), std::string::npos) << response.body;
        // The first line break must be the last character. An empty body would pass this too,
        // since npos equals size() - 1 there, but the check before it fails on one.
        EXPECT_EQ(response.body.find('\n'), response.body.size() - 1) << response.body;
        EXPECT_EQ(response.Header("Content-Length"), std::to_string(response.body.size()));
    }
    // None of them kept the one place.
    sessions->outcome = IWhepSessions::Answer::Outcome::Created;
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 201 Created");
}

// Refusal texts come from the offer's parser and from webrtcbin: whatever
// they hold, the body stays one line.
TEST_F(WhepEndpointServerTest, ARefusalReasonGoesOutAsOneLine) {
    StartWhep();
    sessions->outcome = IWhepSessions::Answer::Outcome::BadOffer;
    // In a response head, these line breaks would start a header of their own and then end the
    // head early. Each CR and each LF must become a space, hence the two spaces after "is" in the
    // expected text, and the 2000 letters must be cut to keep the body under 400 bytes.
    sessions->error = "media 0 is\r\nSet-Cookie: x=1\r\n\r\nmissing " + std::string(2000, 'a');
    const HttpResponse response = Post("/whep" + LoginQuery(digest), kOffer);
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(response.Header("Set-Cookie"), "");
    EXPECT_EQ(response.body.find('\n'), response.body.size() - 1) << response.body;
    EXPECT_EQ(response.body.find('\r'), std::string::npos);
    EXPECT_LT(response.body.size(), 400u);
    EXPECT_EQ(response.body.rfind("Media 0 is  Set-Cookie: x=1", 0), 0u) << response.body;
}

// A browser that gave up before its answer (a closed tab, its own time-out)
// never learns of its session: the session ends at once and its place is free.
TEST_F(WhepEndpointServerTest, ASessionWhoseClientLeftBeforeTheAnswerIsEnded) {
    StartWhep(1);
    const std::string target = "/whep" + LoginQuery(digest);
    sessions->Hold();
    // Sent by hand, since Post would wait for the response and this client must leave without one.
    const int client = ConnectLoopback(port);
    SendAll(client, "POST " + target + " HTTP/1.0\r\nContent-Type: application/sdp\r\nContent-Length: " +
                        std::to_string(std::strlen(kOffer)) + "\r\n\r\n" + kOffer);
    // The order matters: the offer has to be with the sessions before the client closes, and the
    // close has to come before Release, or the answer could still find its client there.
    ASSERT_TRUE(sessions->AwaitWaiting(1));
    close(client);
    sessions->Release();
    bool ended = false;
    // Polls for about two seconds, 100 times 20 ms, as no response tells the test when the server
    // has ended the session.
    for (int i = 0; i < 100 && !ended; ++i) {
        usleep(20000);
        ended = sessions->offers.size() == 1 && sessions->Running() == 0;
    }
    EXPECT_TRUE(ended) << sessions->Running() << " sessions still run";
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 201 Created");
    EXPECT_EQ(CountContaining(log.Entries(), "left before its answer"), 1);
}

TEST_F(WhepEndpointServerTest, WithoutWebRtcAnOfferIs503AndAFailedSessionIs500) {
    Start();
    const std::string target = "/whep" + LoginQuery(digest);
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");
    web.SharedWithLive().setWhepSessions(sessions);
    sessions->outcome = IWhepSessions::Answer::Outcome::Unavailable;
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");
    sessions->outcome = IWhepSessions::Answer::Outcome::Failed;
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 500 Internal Server Error");
    web.SharedWithLive().setWhepSessions(nullptr);
    // The fake would now create a session, so the 503 can only come from its having been taken
    // away from the server.
    sessions->outcome = IWhepSessions::Answer::Outcome::Created;
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");
}

// File deletion is off in these settings: DELETE of a session is still
// answered, and DELETE of anything else is still refused.
TEST_F(WhepEndpointServerTest, DeleteEndsTheSessionItNames) {
    StartWhep();
    const HttpResponse created = Post("/whep" + LoginQuery(digest), kOffer);
    ASSERT_EQ(created.StatusLine(), "HTTP/1.0 201 Created");
    const std::string location = created.Header("Location");
    struct Case {
        const char* what;
        std::string target;
        std::string headers;
        const char* statusLine;
        int runningAfter;
    };
    // The cases run in this order against one session: the first three must leave it running, the
    // fourth ends it, and the fifth finds it gone.
    const Case cases[] = {
        {"wrong login", location + LoginQuery(Digest("guess")), "", "HTTP/1.0 401 Unauthorized", 1},
        {"unknown session", "/whep/nosuch" + LoginQuery(digest), "", "HTTP/1.0 404 Not Found", 1},
        {"a file", "/index.html", "", "HTTP/1.0 501", 1},
        {"the session, Basic", location, BasicHeader(kRightBasic), "HTTP/1.0 204 No Content", 0},
        {"the session again", location + LoginQuery(digest), "", "HTTP/1.0 404 Not Found", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse response = Delete(c.target, c.headers);
        // Compares only as much as the case gives, so "HTTP/1.0 501" matches whatever reason
        // phrase follows.
        EXPECT_EQ(response.StatusLine().substr(0, std::strlen(c.statusLine)), c.statusLine);
        EXPECT_EQ(sessions->Running(), c.runningAfter);
    }
    EXPECT_EQ(sessions->Running(), 0);
}

TEST_F(WhepEndpointServerTest, AnEndedSessionWritesOneLineWithItsBytesAndNoDigest) {
    StartWhep();
    const HttpResponse created = Post("/whep" + LoginQuery(digest), kOffer);
    ASSERT_EQ(created.StatusLine(), "HTTP/1.0 201 Created");
    // The digest is enough to log in with, so the log must show *** in its place.
    const std::string line = "\"POST /whep?user=webuser&digest=***&width=320&height=240 HTTP/1.0\"";
    EXPECT_EQ(CountContaining(log.Entries(), "POST /whep"), 0) << "logged before it ended";
    // Drops the 6 characters of "/whep/", so "/whep/session1" becomes "session1". End calls the
    // session's callback before it returns, and the log is read straight after, with no polling.
    sessions->End(created.Header("Location").substr(6));
    const std::vector<std::string> entries = log.Entries();
    EXPECT_EQ(CountContaining(entries, line + " 201 " + std::to_string(kSessionBytes)), 1);
    EXPECT_EQ(CountContaining(entries, "POST /whep"), 1);
    EXPECT_EQ(CountContaining(entries, digest), 0);
}

// An offer waits for ICE gathering on a worker, never on the poller: the
// server answers other requests meanwhile, and no more than half the pool
// waits on offers (this server's pool is two).
TEST_F(WhepEndpointServerTest, AWaitingOfferHoldsUpOnlyItsWorker) {
    StartWhep();
    sessions->Hold();
    const std::string target = "/whep" + LoginQuery(digest);
    auto waiting = std::async(std::launch::async, [&] { return Post(target, kOffer); });
    ASSERT_TRUE(sessions->AwaitWaiting(1));
    // Half of a pool of two is one, and the held offer is that one, so this offer is turned away
    // instead of waiting. The limit of 100 streams is far off and cannot be the cause of the 503.
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 503 Service Unavailable");
    EXPECT_EQ(Send("GET /snapshot.jpg" + LoginQuery(digest) + " HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 200 OK");
    sessions->Release();
    EXPECT_EQ(waiting.get().StatusLine(), "HTTP/1.0 201 Created");
    EXPECT_EQ(Post(target, kOffer).StatusLine(), "HTTP/1.0 201 Created");
}

}  // namespace
