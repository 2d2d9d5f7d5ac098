/*
 * Moves the load client's bytes over a loopback socket, either directly or through an OpenSSL
 * session on top of it. TrustOnly has to succeed before a LoadTls is handed to Open, since each
 * session is made from its context. After that a null session pointer selects the plain path for
 * sending and receiving. Failed handshakes, reads and writes empty the thread's error queue, which
 * SSL_get_error consults at the next failure.
 */
#include "LoadConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoadClient.h"

LoadTls::~LoadTls() { SSL_CTX_free(m_ctx); }

bool LoadTls::TrustOnly(const std::string& certificate) {
    // A repeated call replaces the earlier context. After a failure the pointer is null, so the
    // destructor frees nothing twice.
    SSL_CTX_free(m_ctx);
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (m_ctx == nullptr) return false;
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(m_ctx, certificate.c_str(), nullptr) != 1) {
        ERR_clear_error();
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
        return false;
    }
    // Every connection checks the name the certificate gives the server.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(m_ctx), "127.0.0.1");
    return true;
}

std::unique_ptr<LoadConnection> LoadConnection::Open(std::uint16_t port, const LoadTls* tls) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return nullptr;
    if (tls == nullptr) return std::unique_ptr<LoadConnection>(new LoadConnection(fd, nullptr));
    SSL* ssl = SSL_new(tls->Context());
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1 || SSL_connect(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<LoadConnection>(new LoadConnection(fd, ssl));
}

LoadConnection::~LoadConnection() {
    // SSL_set_fd leaves the descriptor with the caller, so it is closed separately. For plain
    // HTTP, SSL_free gets null and does nothing.
    SSL_free(m_ssl);
    close(m_fd);
}

bool LoadConnection::SendAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t sent;
        if (m_ssl != nullptr) {
            std::size_t written = 0;
            sent = SSL_write_ex(m_ssl, data.data() + done, data.size() - done, &written) == 1
                       ? static_cast<ssize_t>(written)
                       : -1;
        } else {
            // Without the flag, writing to a connection the server has closed would raise SIGPIPE
            // and end the process.
            sent = send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        }
        if (sent <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

ssize_t LoadConnection::Receive(char* buffer, std::size_t size, int timeoutMs) {
    // Bytes the session already decrypted show no readiness on the socket.
    if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return -1;
    }
    if (m_ssl == nullptr) return recv(m_fd, buffer, size, 0);
    std::size_t got = 0;
    if (SSL_read_ex(m_ssl, buffer, size, &got) != 1) {
        // Only part of a record came: nothing yet, but not the end either.
        const bool partial = SSL_get_error(m_ssl, 0) == SSL_ERROR_WANT_READ;
        // Must follow SSL_get_error, which reads this queue.
        ERR_clear_error();
        return partial ? -1 : 0;
    }
    return static_cast<ssize_t>(got);
}
