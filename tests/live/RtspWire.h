#pragma once
// RTSP spoken by hand over one TCP connection to 127.0.0.1, for the tests that
// need what no ready client offers (RTP on UDP ports bound to 127.0.0.1 only,
// a request a player would not send), and the little RTP and H.264 reading
// they need to check what arrives. RtspsWire.h speaks it inside TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RtspReply {
    int status = 0;                             // 0: no answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class RtspWire {
public:
    explicit RtspWire(int port) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_socket);
            m_socket = -1;
        }
    }
    virtual ~RtspWire() {
        if (m_socket >= 0) close(m_socket);
    }
    RtspWire(const RtspWire&) = delete;
    RtspWire& operator=(const RtspWire&) = delete;

    bool Connected() const { return m_socket >= 0; }

    // One request and its answer (headers given as "Name: value" lines).
    RtspReply Request(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers = {}) {
        std::string text = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) +
                           "\r\nUser-Agent: lookhaven-test\r\n";
        for (const std::string& header : headers) text += header + "\r\n";
        text += "\r\n";
        if (!SendBytes(text)) return {};
        return ReadReply();
    }

    // The next RTP or RTCP packet sent over the connection (TCP-interleaved),
    // with its channel; nullopt when none comes within the limit.
    std::optional<std::pair<int, std::string>> NextInterleaved(int limitMilliseconds) {
        if (!m_early.empty()) {
            auto packet = std::move(m_early.front());
            m_early.pop_front();
            return packet;
        }
        for (;;) {
            if (m_buffer.size() >= 4 && m_buffer[0] == '$') {
                const std::size_t length =
                    (std::uint8_t(m_buffer[2]) << 8) | std::uint8_t(m_buffer[3]);
                if (m_buffer.size() >= 4 + length) {
                    std::pair<int, std::string> packet{std::uint8_t(m_buffer[1]),
                                                       m_buffer.substr(4, length)};
                    m_buffer.erase(0, 4 + length);
                    return packet;
                }
            } else if (!m_buffer.empty() && m_buffer[0] != '$') {
                // An RTSP message between the packets (the server's keep-alive).
                const std::size_t end = m_buffer.find("\r\n\r\n");
                if (end != std::string::npos) {
                    m_buffer.erase(0, end + 4);
                    continue;
                }
            }
            if (!Fill(limitMilliseconds)) return std::nullopt;
        }
    }

protected:
    // The connection's bytes: plain here, inside TLS in RtspsWire.
    virtual bool SendBytes(const std::string& bytes) {
        return send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Up to size bytes; 0 when the connection closed or failed.
    virtual ssize_t ReceiveBytes(char* buffer, std::size_t size) { return recv(m_socket, buffer, size, 0); }
    // Bytes already received that the socket no longer shows.
    virtual bool HasPendingBytes() { return false; }

    int m_socket = -1;

private:
    RtspReply ReadReply() {
        RtspReply reply;
        // Once PLAY has started the media, its packets may come before the
        // answer: kept for NextInterleaved.
        while (!m_buffer.empty() && m_buffer[0] == '$') {
            const std::size_t length =
                m_buffer.size() >= 4 ? (std::uint8_t(m_buffer[2]) << 8) | std::uint8_t(m_buffer[3]) : 0;
            if (m_buffer.size() >= 4 && m_buffer.size() >= 4 + length) {
                m_early.emplace_back(std::uint8_t(m_buffer[1]), m_buffer.substr(4, length));
                m_buffer.erase(0, 4 + length);
            } else if (!Fill()) {
                return reply;
            }
        }
        std::size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) return reply;
        }
        const std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string statusLine = head.substr(0, lineEnd);
        if (statusLine.rfind("RTSP/1.0 ", 0) != 0) return reply;
        reply.status = std::atoi(statusLine.c_str() + 9);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            reply.headers[name] = line.substr(value);
        }
        const auto length = reply.headers.find("content-length");
        const std::size_t bodySize = length == reply.headers.end() ? 0 : std::stoul(length->second);
        while (m_buffer.size() < bodySize) {
            if (!Fill()) return {};
        }
        reply.body = m_buffer.substr(0, bodySize);
        m_buffer.erase(0, bodySize);
        return reply;
    }
    bool Fill(int limitMilliseconds = 10000) {
        pollfd ready{m_socket, POLLIN, 0};
        if (!HasPendingBytes() && poll(&ready, 1, limitMilliseconds) <= 0) return false;
        char chunk[65536];
        const ssize_t got = ReceiveBytes(chunk, sizeof chunk);
        if (got <= 0) return false;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int m_cseq = 0;
    std::string m_buffer;
    std::deque<std::pair<int, std::string>> m_early;
};

// DESCRIBE with the login header: the absolute address of the video's own
// control (after its m= line; the session's comes before), or empty.
inline std::string DescribeVideoControl(RtspWire& wire, const std::string& url,
                                        const std::string& login, std::string* sdp = nullptr) {
    const RtspReply describe = wire.Request("DESCRIBE", url, {"Accept: application/sdp", login});
    if (sdp) *sdp = describe.body;
    const std::size_t video = describe.body.find("m=video");
    if (describe.status != 200 || video == std::string::npos) return {};
    const std::string key = "a=control:";
    const std::size_t at = describe.body.find(key, video);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    std::string control = describe.body.substr(start, describe.body.find_first_of("\r\n", start) - start);
    if (control.find("://") != std::string::npos) return control;
    const auto base = describe.headers.find("content-base");
    std::string prefix = base == describe.headers.end() ? url : base->second;
    if (prefix.back() != '/') prefix += '/';
    return prefix + control;
}

// DESCRIBE, SETUP over the connection (TCP-interleaved, RTP on channel 0)
// and PLAY: the session, or empty when a step was refused.
inline std::string PlayInterleaved(RtspWire& wire, const std::string& url,
                                   const std::string& login) {
    const std::string control = DescribeVideoControl(wire, url, login);
    if (control.empty()) return {};
    const RtspReply setup = wire.Request(
        "SETUP", control, {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1", login});
    const auto header = setup.headers.find("session");
    if (setup.status != 200 || header == setup.headers.end()) return {};
    const std::string session = header->second.substr(0, header->second.find(';'));
    if (wire.Request("PLAY", url, {"Session: " + session, login}).status != 200) return {};
    return session;
}

inline std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::uint32_t n = (std::uint8_t(text[i]) << 16) |
                                (i + 1 < text.size() ? std::uint8_t(text[i + 1]) << 8 : 0) |
                                (i + 2 < text.size() ? std::uint8_t(text[i + 2]) : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The fixed RTP header (RFC 3550) of a packet, and where its payload starts.
struct RtpPacket {
    int payloadType = -1;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;
};

inline std::optional<RtpPacket> ParseRtp(const std::uint8_t* data, std::size_t size) {
    if (size < 12 || (data[0] >> 6) != 2) return std::nullopt;
    std::size_t offset = 12 + 4 * (data[0] & 0x0f);
    if ((data[0] & 0x10) && size >= offset + 4)  // a header extension
        offset += 4 + 4 * ((data[offset + 2] << 8) | data[offset + 3]);
    std::size_t padding = (data[0] & 0x20) ? data[size - 1] : 0;
    if (offset + padding >= size) return std::nullopt;
    RtpPacket packet;
    packet.marker = (data[1] & 0x80) != 0;
    packet.payloadType = data[1] & 0x7f;
    packet.sequence = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    packet.timestamp = (std::uint32_t(data[4]) << 24) | (std::uint32_t(data[5]) << 16) |
                       (std::uint32_t(data[6]) << 8) | data[7];
    packet.payload = data + offset;
    packet.payloadSize = size - offset - padding;
    return packet;
}

// The H.264 NAL units an RTP payload carries (RFC 6184): a single unit, each
// unit of an aggregate (STAP-A), or the start of a fragmented one (FU-A).
// Each as its bytes; a fragmented unit as its header byte and the bytes of its
// first fragment.
inline std::vector<std::string> NalUnitsStarting(const RtpPacket& packet) {
    std::vector<std::string> units;
    const std::uint8_t* p = packet.payload;
    const std::size_t size = packet.payloadSize;
    if (size == 0) return units;
    const int type = p[0] & 0x1f;
    if (type == 24) {
        for (std::size_t at = 1; at + 2 <= size;) {
            const std::size_t length = (p[at] << 8) | p[at + 1];
            if (at + 2 + length > size) break;
            units.emplace_back(reinterpret_cast<const char*>(p + at + 2), length);
            at += 2 + length;
        }
    } else if (type == 28) {
        if (size >= 2 && (p[1] & 0x80)) {
            units.emplace_back(1, static_cast<char>((p[0] & 0xe0) | (p[1] & 0x1f)));
            units.back().append(reinterpret_cast<const char*>(p + 2), size - 2);
        }
    } else {
        units.emplace_back(reinterpret_cast<const char*>(p), size);
    }
    return units;
}

// Width and height from a sequence parameter set (H.264 7.3.2.1.1), cropping
// applied; nullopt when it cannot be read.
inline std::optional<std::pair<int, int>> SpsFrameSize(const std::string& sps) {
    std::vector<std::uint8_t> bits;  // the payload without emulation prevention bytes
    for (std::size_t i = 1; i < sps.size(); ++i) {
        if (i >= 3 && sps[i] == 3 && sps[i - 1] == 0 && sps[i - 2] == 0) continue;
        bits.push_back(static_cast<std::uint8_t>(sps[i]));
    }
    std::size_t at = 0;
    bool overrun = false;
    auto bit = [&]() -> unsigned {
        if (at >= bits.size() * 8) {
            overrun = true;
            return 0;
        }
        const unsigned value = (bits[at / 8] >> (7 - at % 8)) & 1;
        ++at;
        return value;
    };
    auto read = [&](int count) {
        unsigned value = 0;
        while (count-- > 0) value = (value << 1) | bit();
        return value;
    };
    auto ue = [&]() -> unsigned {
        int zeros = 0;
        while (!overrun && bit() == 0) ++zeros;
        return (1u << zeros) - 1 + read(zeros);
    };
    auto se = [&]() -> int {
        const unsigned v = ue();
        return (v & 1) ? int((v + 1) / 2) : -int(v / 2);
    };
    const unsigned profile = read(8);
    read(16);  // constraint flags, level
    ue();      // seq_parameter_set_id
    unsigned chroma = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
        profile == 83 || profile == 86 || profile == 118 || profile == 128) {
        chroma = ue();
        if (chroma == 3) bit();
        ue();
        ue();  // bit depths
        bit();
        if (bit()) return std::nullopt;  // scaling matrices: not what our encoder sends
    }
    ue();  // log2_max_frame_num_minus4
    const unsigned pocType = ue();
    if (pocType == 0) {
        ue();
    } else if (pocType == 1) {
        bit();
        se();
        se();
        const unsigned cycle = ue();
        for (unsigned i = 0; i < cycle && !overrun; ++i) se();
    }
    ue();  // max_num_ref_frames
    bit();
    const unsigned widthMbs = ue() + 1;
    const unsigned heightUnits = ue() + 1;
    const unsigned frameMbsOnly = bit();
    if (!frameMbsOnly) bit();
    bit();  // direct_8x8_inference_flag
    unsigned cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (bit()) {
        cropLeft = ue();
        cropRight = ue();
        cropTop = ue();
        cropBottom = ue();
    }
    if (overrun) return std::nullopt;
    const unsigned cropX = chroma == 0 || chroma == 3 ? 1 : 2;
    const unsigned cropY = (chroma == 1 ? 2 : 1) * (2 - frameMbsOnly);
    const int width = int(widthMbs * 16 - cropX * (cropLeft + cropRight));
    const int height = int(heightUnits * 16 * (2 - frameMbsOnly) - cropY * (cropTop + cropBottom));
    return std::make_pair(width, height);
}
