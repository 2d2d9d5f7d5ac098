#pragma once
// One connection of the load client: plain TCP, or TLS verified against the
// server's certificate (never without verification).
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

struct ssl_ctx_st;

// What every TLS connection of a run shares; empty for plain HTTP.
class LoadTls {
public:
    LoadTls() = default;
    ~LoadTls();
    LoadTls(const LoadTls&) = delete;
    LoadTls& operator=(const LoadTls&) = delete;
    // Trusts exactly this PEM certificate for 127.0.0.1; false when unusable.
    bool TrustOnly(const std::string& certificate);
    ssl_ctx_st* Context() const { return m_ctx; }

private:
    ssl_ctx_st* m_ctx = nullptr;
};

class LoadConnection {
public:
    // Connected to 127.0.0.1:port (with its TLS handshake done when tls is
    // not null), or null.
    static std::unique_ptr<LoadConnection> Open(std::uint16_t port, const LoadTls* tls);
    ~LoadConnection();
    LoadConnection(const LoadConnection&) = delete;
    LoadConnection& operator=(const LoadConnection&) = delete;

    bool SendAll(const std::string& data);
    // Bytes received into buffer, waiting up to timeoutMs; 0 when the
    // connection closed (or the session ended), -1 when it stayed silent.
    ssize_t Receive(char* buffer, std::size_t size, int timeoutMs);

private:
    LoadConnection(int fd, struct ssl_st* ssl) : m_fd(fd), m_ssl(ssl) {}
    int m_fd;
    struct ssl_st* m_ssl;
};
