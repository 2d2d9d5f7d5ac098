#pragma once
// The web server's socket wrapper: one IPv4 stream socket per object, every
// failing call thrown as CWSocketException. Used by one thread at a time.
// A connection may carry a TLS session: every read and send then goes
// through it, and it travels with the socket from owner to owner.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Net.h"
#include "Tls.h"
#include "WSocketException.h"


class CTcpSocket {
public:
    CTcpSocket() = default;
    virtual ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    void Create();
    // An empty address binds to every local address; a text that is no
    // dotted address is resolved as a host name (its first IPv4 address);
    // a name that does not resolve throws with 10022.
    void Bind(uint16_t port, const std::string& address = "");
    // For a listener: a restart may bind the port while the connections it
    // served before linger in TIME_WAIT.
    void AllowAddressReuse();
    void Listen(int backlog);
    // The accepted connection goes into target (its previous socket closed).
    void Accept(CTcpSocket& target, SocketAddress* clientAddress);
    std::size_t Send(const void* data, std::size_t length);
    // Fewer than one byte (failure, or the peer closed) throws.
    std::size_t Receive(void* buffer, std::size_t size);
    // Also true when the TLS session holds decrypted bytes not yet received.
    bool IsReadable(unsigned timeoutMs);
    // A TLS session sends its closing alert first, if the socket takes it.
    void Close();
    // Ends the sending direction (after the closing alert of a TLS session).
    void ShutdownSend();
    // Attach and Detach move the bare handle; a TLS session is dropped.
    void Attach(SocketHandle handle);
    SocketHandle Detach();
    // Takes other's connection with its TLS session; other is left empty.
    void TakeOver(CTcpSocket& other);
    SocketHandle GetHandle() const { return m_hSocket; }
    bool IsValid() const { return m_hSocket != kInvalidSocket; }

    // Server-side TLS on this connected socket, its handshake still to come;
    // throws when no session can be made.
    void StartTls(const CTlsContext& context);
    bool IsTls() const { return m_pTls != nullptr; }
    // The handshake taken as far as the socket allows: kDone, kWantRead,
    // kWantWrite, or kClosed / kFailed after which the connection is useless.
    TlsStatus ContinueHandshake();
    bool HandshakePending() const { return m_pTls != nullptr && !m_pTls->IsEstablished(); }
    // Whether the peer sent anything at all, and why the handshake failed.
    bool TlsReceivedAnything() const { return m_pTls != nullptr && m_pTls->ReceivedAnything(); }
    std::string TlsFailureReason() const { return m_pTls ? m_pTls->FailureReason() : ""; }
    // Before the handshake, what the peer's first byte says without taking
    // it. A plain-text opening (a browser that asked the HTTPS port for
    // http://) drops the TLS session, so the connection reads plain text.
    enum class Opening { kNothingYet, kTls, kPlain, kUnknown };
    Opening TellOpening();
    // Whether the peer has closed or reset the connection, as far as the
    // socket tells without taking anything: its end, or the alert a TLS peer
    // closes with, when that is the next thing waiting. A send would not say
    // so: the kernel takes the bytes before the peer's reset comes back.
    bool PeerHasLeft();
    // Bytes the TLS session has decrypted but the socket no longer shows:
    // readiness of the socket will not announce them.
    bool HasBufferedInput() const { return m_pTls != nullptr && m_pTls->HasBufferedInput(); }

protected:
    std::size_t SendOnce(const void* data, std::size_t length, bool dontWait);
    // After a send that would block: whether the TLS session waits to read
    // (a TLS send may need the peer's data first) rather than to write.
    bool m_bSendWaitsForReadable = false;

    SocketHandle m_hSocket = kInvalidSocket;
    std::unique_ptr<CTlsSession> m_pTls;
};

// A socket whose sends can wait, up to a time-out, for a peer that is slow to read.
class CEventSocket : public CTcpSocket {
public:
    // Sends every byte; a socket that stays full for timeoutMs throws 10035.
    void SendWithTimeout(const void* data, std::size_t length, unsigned timeoutMs);
    // Sends what the socket takes now, without waiting: the bytes sent, 0
    // when it is full. A failed send throws.
    std::size_t SendAvailable(const void* data, std::size_t length);
};
