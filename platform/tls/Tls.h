#pragma once
// TLS for accepted stream sockets: a server context made from a PEM
// certificate and private key, and one session per connection, driven on a
// socket that never blocks. A step that cannot go on says whether it waits
// for the socket to become readable or writable; it is then repeated with
// the same arguments.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

enum class TlsStatus {
    kDone,       // the step went through
    kWantRead,   // repeat once the socket is readable
    kWantWrite,  // repeat once the socket is writable
    kClosed,     // the peer ended the session or the connection
    kFailed,     // a protocol or system failure; FailureReason says which
};

class CTlsSession;

class CTlsContext {
public:
    CTlsContext();
    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    // Loads the certificate (its chain may follow it in the same file) and
    // the key that belongs to it; TLS 1.2 is the oldest version offered.
    // False with *error naming the file and the cause.
    bool Load(const std::string& certificatePath, const std::string& keyPath, std::string* error);
    // A server session on the connected socket fd, which the session does not
    // own or close. Null when the context is not loaded or memory is short.
    std::unique_ptr<CTlsSession> NewServerSession(int fd) const;

private:
    ssl_ctx_st* m_ctx = nullptr;
};

class CTlsSession {
public:
    explicit CTlsSession(ssl_st* ssl) : m_ssl(ssl) {}
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // Takes the handshake as far as the socket allows.
    TlsStatus Handshake();
    bool IsEstablished() const;
    // Whether any byte came from the peer: a connection closed before its
    // first byte was no attempt at a handshake.
    bool ReceivedAnything() const;

    // Bytes read into buffer; 0 with *status telling why none.
    std::size_t Read(void* buffer, std::size_t size, TlsStatus* status);
    // Bytes taken from data (possibly fewer than length); 0 with *status
    // telling why none. After kWantRead or kWantWrite the same bytes must be
    // offered again, from any address.
    std::size_t Write(const void* data, std::size_t length, TlsStatus* status);
    // Decrypted bytes held by the session that the socket no longer shows.
    bool HasBufferedInput() const;
    // Sends the closing alert if the socket takes it at once; never waits.
    void Shutdown();

    // OpenSSL's text for the last kFailed, e.g. "http request" for plain HTTP.
    const std::string& FailureReason() const { return m_failure; }

private:
    TlsStatus Outcome(int result);
    TlsStatus Classify(int result);

    ssl_st* m_ssl;
    std::string m_failure;
    bool m_bBroken = false;  // closed or failed: no closing alert
};

// Writes a new self-signed certificate for the given host names and IPv4
// addresses (its subject alternative names) and its private key. The key file
// is created readable and writable by its owner only, and neither file may
// exist before. False with *error; nothing is left behind then.
bool TlsMakeSelfSigned(const std::string& certificatePath, const std::string& keyPath,
                       const std::vector<std::string>& hostNames,
                       const std::vector<std::string>& ipv4Addresses, std::string* error);

