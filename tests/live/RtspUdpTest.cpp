// RTSP's UDP transport. Ready clients (ffmpeg, rtspsrc) bind their RTP ports
// on every address, so this test speaks RTSP itself over TCP and receives the
// RTP on two UDP sockets bound to 127.0.0.1.
#include <regex>
#include <set>

#include "RtspFixture.h"
#include "RtspWire.h"

namespace {

// An even RTP port and the RTCP port after it, both on 127.0.0.1.
struct UdpPortPair {
    int rtp = -1, rtcp = -1;
    int rtpPort = 0;
    UdpPortPair() {
        for (int attempt = 0; attempt < 50 && rtcp < 0; ++attempt) {
            Close();
            rtp = Bind(0);
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            getsockname(rtp, reinterpret_cast<sockaddr*>(&bound), &length);
            rtpPort = ntohs(bound.sin_port);
            if (rtpPort % 2 == 0) rtcp = Bind(rtpPort + 1);
        }
    }
    ~UdpPortPair() { Close(); }
    static int Bind(int port) {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    void Close() {
        if (rtp >= 0) close(rtp);
        if (rtcp >= 0) close(rtcp);
        rtp = rtcp = -1;
    }
};

std::string Header(const RtspReply& reply, const std::string& name) {
    const auto found = reply.headers.find(name);
    return found == reply.headers.end() ? std::string() : found->second;
}

}  // namespace

TEST_F(RtspServerTest, UdpTransportCarriesH264AccessUnitsToPortsOnTheLoopback) {
    Start(Settings());
    UdpPortPair ports;
    ASSERT_GE(ports.rtcp, 0) << "no free pair of UDP ports on 127.0.0.1";
    RtspWire wire(m_server.Port());
    ASSERT_TRUE(wire.Connected());
    const std::string url = Url("");
    const std::string login = "Authorization: Basic " + Base64("viewer:secret");

    EXPECT_EQ(wire.Request("OPTIONS", url).status, 200);
    // Without credentials the server asks for them.
    const RtspReply challenge = wire.Request("DESCRIBE", url, {"Accept: application/sdp"});
    ASSERT_EQ(challenge.status, 401);
    EXPECT_NE(Header(challenge, "www-authenticate").find("Basic"), std::string::npos);

    std::string sdp;
    const std::string control = DescribeVideoControl(wire, url, login, &sdp);
    ASSERT_FALSE(control.empty()) << sdp;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(sdp, found, std::regex(R"(m=video \d+ RTP/AVP (\d+))"))) << sdp;
    const int payloadType = std::stoi(found[1]);
    EXPECT_TRUE(std::regex_search(sdp, std::regex("a=rtpmap:" + std::to_string(payloadType) + " H264/90000")))
        << sdp;

    const RtspReply setup = wire.Request(
        "SETUP", control,
        {"Transport: RTP/AVP;unicast;client_port=" + std::to_string(ports.rtpPort) + "-" +
             std::to_string(ports.rtpPort + 1),
         login});
    ASSERT_EQ(setup.status, 200) << control << "\n" << sdp;
    const std::string transport = Header(setup, "transport");
    EXPECT_NE(transport.find("RTP/AVP;unicast"), std::string::npos) << transport;
    EXPECT_EQ(transport.find("TCP"), std::string::npos) << transport;
    // The server's RTP and RTCP ports come from the range a firewall opens.
    ASSERT_TRUE(std::regex_search(transport, found, std::regex(R"(server_port=(\d+)-(\d+))")))
        << transport;
    const int serverRtp = std::stoi(found[1]), serverRtcp = std::stoi(found[2]);
    EXPECT_GE(serverRtp, CRtspServer::kFirstUdpPort) << transport;
    EXPECT_LE(serverRtcp, CRtspServer::kLastUdpPort) << transport;
    EXPECT_EQ(serverRtp % 2, 0) << transport;
    EXPECT_EQ(serverRtcp, serverRtp + 1) << transport;
    std::string session = Header(setup, "session");
    session = session.substr(0, session.find(';'));
    ASSERT_FALSE(session.empty());
    ASSERT_EQ(wire.Request("PLAY", url, {"Session: " + session, login}).status, 200);

    // Three seconds of RTP at 15 fps: access units (marker bits), the stream
    // starting at a key frame with its parameter sets, all from 127.0.0.1.
    int accessUnits = 0, packets = 0, otherPayloadTypes = 0;
    std::set<int> nalTypes;
    std::optional<std::pair<int, int>> frameSize;
    std::set<std::string> senders;
    const auto until = std::chrono::steady_clock::now() + 3s;
    std::vector<std::uint8_t> datagram(65536);
    while (std::chrono::steady_clock::now() < until) {
        pollfd ready{ports.rtp, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(ports.rtp, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) continue;
        char sender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
        senders.insert(sender);
        const auto packet = ParseRtp(datagram.data(), static_cast<std::size_t>(got));
        if (!packet) continue;
        ++packets;
        if (packet->payloadType != payloadType) {
            ++otherPayloadTypes;
            continue;
        }
        if (packet->marker) ++accessUnits;
        for (const std::string& unit : NalUnitsStarting(*packet)) {
            const int type = std::uint8_t(unit[0]) & 0x1f;
            if (nalTypes.empty() && type != 7 && type != 8 && type != 5 && type != 9 && type != 6)
                nalTypes.insert(-1);  // the first unit was no part of a key frame
            nalTypes.insert(type);
            if (type == 7 && !frameSize) frameSize = SpsFrameSize(unit);
        }
    }
    wire.Request("TEARDOWN", url, {"Session: " + session, login});

    EXPECT_GT(packets, 0);
    EXPECT_EQ(otherPayloadTypes, 0);
    EXPECT_GE(accessUnits, 30);  // 45 sent; the first ones wait for the encoder's start
    EXPECT_EQ(nalTypes.count(-1), 0u) << "the stream did not begin at a key frame";
    EXPECT_EQ(nalTypes.count(7), 1u);  // SPS
    EXPECT_EQ(nalTypes.count(8), 1u);  // PPS
    EXPECT_EQ(nalTypes.count(5), 1u);  // IDR slice
    EXPECT_EQ(nalTypes.count(1), 1u);  // the frames between
    ASSERT_TRUE(frameSize.has_value());
    EXPECT_EQ(*frameSize, std::make_pair(kWidth, kHeight));
    EXPECT_EQ(senders, std::set<std::string>{"127.0.0.1"});
    EXPECT_EQ(m_encoder.PipelineStarts(), 1);
}

// A client cannot point the stream at another host (one login would then
// flood any address it names): the RTP goes to the address that asked. The
// other host named is a loopback one, so a fault sends nothing off the machine.
TEST_F(RtspServerTest, UdpGoesToTheClientThatAskedWhateverDestinationItNames) {
    Start(Settings());
    UdpPortPair ports;
    ASSERT_GE(ports.rtcp, 0) << "no free pair of UDP ports on 127.0.0.1";
    RtspWire wire(m_server.Port());
    ASSERT_TRUE(wire.Connected());
    const std::string url = Url("");
    const std::string login = "Authorization: Basic " + Base64("viewer:secret");
    const std::string control = DescribeVideoControl(wire, url, login);
    ASSERT_FALSE(control.empty());
    const RtspReply setup = wire.Request(
        "SETUP", control,
        {"Transport: RTP/AVP;unicast;destination=127.0.0.2;client_port=" +
             std::to_string(ports.rtpPort) + "-" + std::to_string(ports.rtpPort + 1),
         login});
    ASSERT_EQ(setup.status, 200);
    const std::string transport = Header(setup, "transport");
    EXPECT_EQ(transport.find("127.0.0.2"), std::string::npos) << transport;
    std::string session = Header(setup, "session");
    session = session.substr(0, session.find(';'));
    ASSERT_EQ(wire.Request("PLAY", url, {"Session: " + session, login}).status, 200);
    pollfd ready{ports.rtp, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 5000), 1) << "no RTP came to the client that asked";
    wire.Request("TEARDOWN", url, {"Session: " + session, login});
}
