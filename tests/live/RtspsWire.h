#pragma once
// RTSP spoken by hand inside TLS (rtsps://), for requests a ready client
// would not send. The server's certificate is not checked here: RtspsTest's
// client does that.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "RtspWire.h"

class RtspsWire : public RtspWire {
public:
    explicit RtspsWire(int port) : RtspWire(port) {
        if (!Connected()) return;
        m_context = SSL_CTX_new(TLS_client_method());
        m_tls = m_context ? SSL_new(m_context) : nullptr;
        if (!m_tls || SSL_set_fd(m_tls, m_socket) != 1 || SSL_connect(m_tls) != 1) {
            ERR_clear_error();
            close(m_socket);
            m_socket = -1;
        }
    }
    ~RtspsWire() override {
        if (m_tls) SSL_free(m_tls);
        if (m_context) SSL_CTX_free(m_context);
    }

protected:
    bool SendBytes(const std::string& bytes) override {
        return SSL_write(m_tls, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    ssize_t ReceiveBytes(char* buffer, std::size_t size) override {
        const int got = SSL_read(m_tls, buffer, static_cast<int>(size));
        return got > 0 ? got : 0;
    }
    bool HasPendingBytes() override { return SSL_pending(m_tls) > 0; }

private:
    SSL_CTX* m_context = nullptr;
    SSL* m_tls = nullptr;
};
