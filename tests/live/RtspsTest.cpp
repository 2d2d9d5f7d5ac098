// RTSPS with the web server's made certificate, checked by a client that
// trusts only that certificate's file and refuses a server another CA made;
// the picture only inside the encrypted connection.
#include <cstdio>

#include "RtspFixture.h"
#include "RtspsWire.h"
#include "Tls.h"

namespace {

// The RTSPS client runs apart, as a player would: 0 when a picture came.
int RtspsClientExit(const std::string& url, const std::string& caFile, std::string* output) {
    ChildProcess client({LH_BINARY_DIR "/bin/live_rtsps_client", url, caFile, "viewer", "secret"},
                        TempPath("rtsps_client.txt"));
    if (!client.WaitFor(30s)) return -1;
    *output = client.Output();
    return client.ExitCode();
}

}  // namespace

TEST_F(RtspServerTest, RtspsIsVerifiedAgainstTheMadeCertificate) {
    const std::string certificate = TempPath("rtsps.crt"), key = TempPath("rtsps.key");
    const std::string otherCertificate = TempPath("other.crt"), otherKey = TempPath("other.key");
    std::string error;
    ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {}, {"127.0.0.1"}, &error)) << error;
    ASSERT_TRUE(TlsMakeSelfSigned(otherCertificate, otherKey, {}, {"127.0.0.1"}, &error)) << error;
    RtspServerSettings settings = Settings();
    settings.certificateFile = certificate;
    settings.keyFile = key;
    Start(settings);

    std::string output;
    EXPECT_EQ(RtspsClientExit(Url("", "rtsps"), certificate, &output), 0) << output;
    // The same client does not trust a server whose certificate another CA made.
    EXPECT_EQ(RtspsClientExit(Url("", "rtsps"), otherCertificate, &output), 1) << output;
    for (const std::string& file : {certificate, key, otherCertificate, otherKey})
        std::remove(file.c_str());
}

// UDP would carry the picture in the clear beside the encrypted connection:
// RTSPS sends it interleaved in that connection or not at all.
TEST_F(RtspServerTest, RtspsRefusesUdpAndSendsThePictureInsideTheConnection) {
    const std::string certificate = TempPath("rtsps_udp.crt"), key = TempPath("rtsps_udp.key");
    std::string error;
    ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {}, {"127.0.0.1"}, &error)) << error;
    RtspServerSettings settings = Settings();
    settings.certificateFile = certificate;
    settings.keyFile = key;
    Start(settings);
    RtspsWire wire(m_server.Port());
    ASSERT_TRUE(wire.Connected());
    const std::string url = Url("", "rtsps");
    const std::string login = "Authorization: Basic " + Base64("viewer:secret");
    std::string sdp;
    const std::string control = DescribeVideoControl(wire, url, login, &sdp);
    ASSERT_FALSE(control.empty()) << sdp;

    const std::vector<std::string> udpTransports = {
        "Transport: RTP/AVP;unicast;client_port=40000-40001",
        "Transport: RTP/AVP/UDP;unicast;client_port=40000-40001",
        "Transport: RTP/AVP;multicast",
    };
    for (const std::string& transport : udpTransports) {
        SCOPED_TRACE(transport);
        const RtspReply setup = wire.Request("SETUP", control, {transport, login});
        EXPECT_EQ(setup.status, 461);  // Unsupported Transport
        EXPECT_EQ(setup.headers.count("session"), 0u);
    }
    // The same connection then plays interleaved.
    const RtspReply setup =
        wire.Request("SETUP", control, {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1", login});
    ASSERT_EQ(setup.status, 200);
    const std::string session = setup.headers.at("session").substr(0, setup.headers.at("session").find(';'));
    ASSERT_EQ(wire.Request("PLAY", url, {"Session: " + session, login}).status, 200);
    int rtp = 0;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (rtp < 10 && std::chrono::steady_clock::now() < until) {
        const auto packet = wire.NextInterleaved(500);
        if (packet && packet->first == 0) ++rtp;
    }
    EXPECT_EQ(rtp, 10);
    wire.Request("TEARDOWN", url, {"Session: " + session, login});
    for (const std::string& file : {certificate, key}) std::remove(file.c_str());
}
