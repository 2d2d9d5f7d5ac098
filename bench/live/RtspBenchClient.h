#pragma once
// A minimal RTSP client over one TCP connection to 127.0.0.1 for the live
// benchmarks: DESCRIBE, SETUP (TCP-interleaved), PLAY with Basic credentials,
// then the interleaved RTP as it comes, without decoding. Cheap enough that a
// hundred of them in one process cost the server, not the client, the CPU.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

class RtspBenchClient {
public:
    // Called for each RTP packet of the video channel.
    using OnRtp = std::function<void(const std::uint8_t* packet, std::size_t size)>;

    RtspBenchClient() = default;
    ~RtspBenchClient() {
        if (m_socket >= 0) close(m_socket);
    }
    RtspBenchClient(const RtspBenchClient&) = delete;
    RtspBenchClient& operator=(const RtspBenchClient&) = delete;

    // Blocks until PLAY is answered; false (with *error) on any refusal.
    bool Play(int port, const std::string& authorizationBase64, std::string* error) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            *error = "cannot connect";
            return false;
        }
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
        const std::string login = "Authorization: Basic " + authorizationBase64 + "\r\n";
        std::string reply;
        if (Ask("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n" + login,
                &reply) != 200) {
            *error = "DESCRIBE: " + reply.substr(0, reply.find('\r'));
            return false;
        }
        // Our server names the video's control "stream=0" under the base.
        if (Ask("SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\n"
                "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + login,
                &reply) != 200) {
            *error = "SETUP: " + reply.substr(0, reply.find('\r'));
            return false;
        }
        const std::size_t at = reply.find("Session: ");
        if (at == std::string::npos) {
            *error = "SETUP gave no session";
            return false;
        }
        const std::string session = reply.substr(at + 9, reply.find_first_of(";\r", at) - at - 9);
        if (Ask("PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n" + login,
                &reply) != 200) {
            *error = "PLAY: " + reply.substr(0, reply.find('\r'));
            return false;
        }
        fcntl(m_socket, F_SETFL, fcntl(m_socket, F_GETFL) | O_NONBLOCK);
        return true;
    }

    int Socket() const { return m_socket; }

    // Reads what has arrived and hands over each whole RTP packet of channel 0;
    // false when the server closed the connection.
    bool ReadAvailable(const OnRtp& onRtp) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
            if (got == 0) return false;
            if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
            std::size_t at = 0;
            while (m_buffer.size() - at >= 4) {
                if (m_buffer[at] != '$') {  // an RTSP message between the packets
                    const std::size_t end = m_buffer.find("\r\n\r\n", at);
                    if (end == std::string::npos) break;
                    at = end + 4;
                    continue;
                }
                const std::size_t length = (std::uint8_t(m_buffer[at + 2]) << 8) |
                                           std::uint8_t(m_buffer[at + 3]);
                if (m_buffer.size() - at < 4 + length) break;
                if (m_buffer[at + 1] == 0)
                    onRtp(reinterpret_cast<const std::uint8_t*>(m_buffer.data()) + at + 4, length);
                at += 4 + length;
            }
            m_buffer.erase(0, at);
        }
    }

    // Whether an RTP packet ends an access unit (its marker bit).
    static bool EndsAccessUnit(const std::uint8_t* packet, std::size_t size) {
        return size >= 12 && (packet[1] & 0x80) != 0;
    }

private:
    // Sends a request and reads its whole answer (no body is expected but
    // DESCRIBE's, read by its length); the status, 0 on failure.
    int Ask(const std::string& request, std::string* reply) {
        const std::string text = request + "\r\n";
        if (send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return 0;
        reply->clear();
        std::size_t end = 0;
        char chunk[4096];
        // A shared media that already plays may send its first packets
        // before PLAY's answer: skipped.
        for (;;) {
            while (m_buffer.size() >= 4 && m_buffer[0] == '$') {
                const std::size_t length = (std::uint8_t(m_buffer[2]) << 8) | std::uint8_t(m_buffer[3]);
                if (m_buffer.size() < 4 + length) break;
                m_buffer.erase(0, 4 + length);
            }
            if (!m_buffer.empty() && m_buffer[0] != '$' &&
                (end = m_buffer.find("\r\n\r\n")) != std::string::npos)
                break;
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) return 0;
            const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0) return 0;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        *reply = m_buffer.substr(0, end + 4);
        std::size_t bodySize = 0;
        const std::size_t length = reply->find("Content-Length: ");
        if (length != std::string::npos) bodySize = std::strtoul(reply->c_str() + length + 16, nullptr, 10);
        while (m_buffer.size() < end + 4 + bodySize) {
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) return 0;
            const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0) return 0;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        m_buffer.erase(0, end + 4 + bodySize);
        return reply->rfind("RTSP/1.0 ", 0) == 0 ? std::atoi(reply->c_str() + 9) : 0;
    }

    int m_socket = -1;
    std::string m_buffer;
};

inline std::string BenchBase64(const std::string& text) {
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
