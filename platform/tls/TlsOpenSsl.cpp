#include <errno.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string.h>

#include "Tls.h"

namespace {

// Key exchanges a handshake may use. Each costs the poller well under a
// millisecond; the finite-field groups OpenSSL also accepts by default cost
// up to a tenth of a second each, which a replayed hello asking for nothing
// else would make the server pay again and again.
constexpr const char* kGroups = "X25519:P-256:P-384";
// TLS 1.2 suites: forward secrecy and authenticated encryption only (no CBC,
// no SHA-1 MACs, no key exchange by RSA). TLS 1.3's suites all qualify.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// OpenSSL's reason for the oldest error of this thread, and the queue emptied.
// A failed system call (a file that is missing or may not be read) carries
// the system's error number, which OpenSSL has no reason text for.
std::string TakeErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string();
    if (ERR_SYSTEM_ERROR(code)) return strerror(ERR_GET_REASON(code));
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : "error " + std::to_string(code);
}

}  // namespace

CTlsContext::CTlsContext() = default;

CTlsContext::~CTlsContext() {
    SSL_CTX_free(m_ctx);
}

bool CTlsContext::Load(const std::string& certificatePath, const std::string& keyPath,
                       std::string* error) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) {
        *error = "SSL_CTX_new failed: " + TakeErrorText();
        return false;
    }
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> holder(ctx, &SSL_CTX_free);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Answers go out through sends that may take part of a buffer and are
    // repeated from wherever the rest of it is.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (SSL_CTX_set1_groups_list(ctx, kGroups) != 1 ||
        SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) {
        *error = "the key exchanges and ciphers cannot be set: " + TakeErrorText();
        return false;
    }
    if (SSL_CTX_use_certificate_chain_file(ctx, certificatePath.c_str()) != 1) {
        *error = "the certificate " + certificatePath + " cannot be used: " + TakeErrorText();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
        *error = "the private key " + keyPath + " cannot be used: " + TakeErrorText();
        return false;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        *error =
            "the private key " + keyPath + " does not belong to the certificate " + certificatePath;
        ERR_clear_error();
        return false;
    }
    SSL_CTX_free(m_ctx);
    m_ctx = holder.release();
    return true;
}

std::unique_ptr<CTlsSession> CTlsContext::NewServerSession(int fd) const {
    if (m_ctx == nullptr) return nullptr;
    SSL* ssl = SSL_new(m_ctx);  // holds its own reference to the context
    if (ssl == nullptr) {
        ERR_clear_error();
        return nullptr;
    }
    // The socket BIO made here leaves the descriptor open when freed.
    if (SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return nullptr;
    }
    SSL_set_accept_state(ssl);
    return std::make_unique<CTlsSession>(ssl);
}

CTlsSession::~CTlsSession() {
    SSL_free(m_ssl);
}

TlsStatus CTlsSession::Outcome(int result) {
    const TlsStatus status = Classify(result);
    // After a fatal error the session may not send anything, not even its closing alert.
    if (status == TlsStatus::kClosed || status == TlsStatus::kFailed) m_bBroken = true;
    return status;
}

TlsStatus CTlsSession::Classify(int result) {
    switch (SSL_get_error(m_ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return TlsStatus::kWantRead;
        case SSL_ERROR_WANT_WRITE:
            return TlsStatus::kWantWrite;
        case SSL_ERROR_ZERO_RETURN:
            ERR_clear_error();
            return TlsStatus::kClosed;
        case SSL_ERROR_SYSCALL: {
            const int cause = errno;
            m_failure = TakeErrorText();
            if (m_failure.empty() && cause != 0) m_failure = strerror(cause);
            // A peer that resets or leaves without a word has closed.
            return m_failure.empty() || cause == ECONNRESET || cause == EPIPE ? TlsStatus::kClosed
                                                                              : TlsStatus::kFailed;
        }
        default: {
            const unsigned long code = ERR_peek_error();
            m_failure = TakeErrorText();
            return ERR_GET_LIB(code) == ERR_LIB_SSL &&
                           ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING
                       ? TlsStatus::kClosed
                       : TlsStatus::kFailed;
        }
    }
}

TlsStatus CTlsSession::Handshake() {
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl);
    return result == 1 ? TlsStatus::kDone : Outcome(result);
}

bool CTlsSession::IsEstablished() const {
    return SSL_is_init_finished(m_ssl) == 1;
}

bool CTlsSession::ReceivedAnything() const {
    return BIO_number_read(SSL_get_rbio(m_ssl)) > 0;
}

std::size_t CTlsSession::Read(void* buffer, std::size_t size, TlsStatus* status) {
    ERR_clear_error();
    std::size_t got = 0;
    const int result = SSL_read_ex(m_ssl, buffer, size, &got);
    *status = result == 1 ? TlsStatus::kDone : Outcome(result);
    return result == 1 ? got : 0;
}

std::size_t CTlsSession::Write(const void* data, std::size_t length, TlsStatus* status) {
    ERR_clear_error();
    std::size_t sent = 0;
    const int result = SSL_write_ex(m_ssl, data, length, &sent);
    *status = result == 1 ? TlsStatus::kDone : Outcome(result);
    return result == 1 ? sent : 0;
}

bool CTlsSession::HasBufferedInput() const {
    return SSL_pending(m_ssl) > 0;
}

void CTlsSession::Shutdown() {
    if (!IsEstablished() || m_bBroken) return;
    ERR_clear_error();
    SSL_shutdown(m_ssl);
    ERR_clear_error();
}
