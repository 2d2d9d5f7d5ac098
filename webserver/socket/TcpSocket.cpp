/*
 * Wraps one socket handle, with or without a TLS session on it, behind the same calls. Sending and
 * receiving go through the session once StartTls has made one, and straight to the socket
 * otherwise; either way a failure is thrown as a socket error, with kWsaEwouldblock meaning try
 * again later. The session works on the handle, so Close ends it before closing the handle.
 * CEventSocket builds two sends on SendOnce: one waits for room, the other returns 0 when there is
 * none.
 */
#include "TcpSocket.h"

#include "NetErrors.h"

CTcpSocket::~CTcpSocket() {
    Close();
}

void CTcpSocket::Create() {
    Close();
    m_hSocket = NetCreateStreamSocket();
    if (m_hSocket == kInvalidSocket) throw CWSocketException();
}

void CTcpSocket::Bind(uint16_t port, const std::string& address) {
    uint32_t local = 0;
    // A dotted address needs no name lookup; the resolver is asked only when parsing fails. An
    // empty address leaves local at 0.
    if (!address.empty() && !NetParseDotted(address, &local) && !NetResolveHost(address, &local)) {
        throw CWSocketException(kWsaEinval);
    }
    if (!NetBind(m_hSocket, port, local)) throw CWSocketException();
}

void CTcpSocket::AllowAddressReuse() {
    if (!NetAllowAddressReuse(m_hSocket)) throw CWSocketException();
}

void CTcpSocket::Listen(int backlog) {
    if (!NetListen(m_hSocket, backlog)) throw CWSocketException();
}

void CTcpSocket::Accept(CTcpSocket& target, SocketAddress* clientAddress) {
    // Closed before the accept, so a failed one leaves target without a socket.
    target.Close();
    SocketHandle accepted = NetAccept(m_hSocket, clientAddress);
    if (accepted == kInvalidSocket) throw CWSocketException();
    target.m_hSocket = accepted;
}

namespace {

// A TLS step that took no byte, as the error a plain socket would report.
int TlsSocketError(TlsStatus status) {
    switch (status) {
        case TlsStatus::kWantRead:
        case TlsStatus::kWantWrite:
            return kWsaEwouldblock;
        case TlsStatus::kClosed:
            return kWsaEconnreset;
        default:
            return kWsaEconnaborted;
    }
}

}  // namespace

std::size_t CTcpSocket::SendOnce(const void* data, std::size_t length, bool dontWait) {
    if (m_pTls) {
        // The socket never blocks, so a TLS send cannot wait either.
        (void)dontWait;
        TlsStatus status = TlsStatus::kDone;
        const std::size_t sent = m_pTls->Write(data, length, &status);
        if (sent > 0) return sent;
        // A TLS write may have to read from the peer first; SendWithTimeout then waits for the
        // socket to become readable, as waiting for room would not help.
        m_bSendWaitsForReadable = status == TlsStatus::kWantRead;
        throw CWSocketException(TlsSocketError(status));
    }
    long sent = NetSend(m_hSocket, data, length, dontWait);
    if (sent < 0) throw CWSocketException();
    return static_cast<std::size_t>(sent);
}

std::size_t CTcpSocket::Send(const void* data, std::size_t length) {
    return SendOnce(data, length, false);
}

std::size_t CTcpSocket::Receive(void* buffer, std::size_t size) {
    if (m_pTls) {
        TlsStatus status = TlsStatus::kDone;
        const std::size_t got = m_pTls->Read(buffer, size, &status);
        if (got > 0) return got;
        throw CWSocketException(TlsSocketError(status));
    }
    long got = NetReceive(m_hSocket, buffer, size);
    // A closed peer is thrown as an error, so a normal return is at least 1 byte.
    if (got == 0) throw CWSocketException(kWsaEconnreset);
    if (got < 0) throw CWSocketException();
    return static_cast<std::size_t>(got);
}

bool CTcpSocket::IsReadable(unsigned timeoutMs) {
    if (HasBufferedInput()) return true;
    int ready = NetWaitReadable(m_hSocket, timeoutMs);
    if (ready < 0) throw CWSocketException();
    return ready == 1;
}

void CTcpSocket::Close() {
    // The session is shut down while the handle is still open. A second Close finds neither and
    // does nothing.
    if (m_pTls) m_pTls->Shutdown();
    m_pTls.reset();
    if (m_hSocket != kInvalidSocket) NetCloseSocket(m_hSocket);
    m_hSocket = kInvalidSocket;
}

void CTcpSocket::ShutdownSend() {
    if (m_pTls) m_pTls->Shutdown();
    NetShutdownSend(m_hSocket);
}

void CTcpSocket::Attach(SocketHandle handle) {
    Close();
    m_hSocket = handle;
}

SocketHandle CTcpSocket::Detach() {
    // No Shutdown here, unlike Close; the caller owns the handle from now on.
    m_pTls.reset();
    SocketHandle handle = m_hSocket;
    m_hSocket = kInvalidSocket;
    return handle;
}

void CTcpSocket::TakeOver(CTcpSocket& other) {
    // Without this, Close would destroy the very socket that is to be taken over.
    if (&other == this) return;
    Close();
    m_pTls = std::move(other.m_pTls);
    m_hSocket = other.m_hSocket;
    other.m_hSocket = kInvalidSocket;
}

void CTcpSocket::StartTls(const CTlsContext& context) {
    m_pTls = context.NewServerSession(m_hSocket);
    if (!m_pTls) throw CWSocketException(kWsaEnobufs);
}

CTcpSocket::Opening CTcpSocket::TellOpening() {
    // Every TLS connection opens with a handshake record.
    constexpr unsigned char kTlsHandshakeRecord = 0x16;
    unsigned char first = 0;
    // A peek leaves the byte in place for the handshake or the plain read. A request starting with
    // 'G' (0x47) is no handshake record, so the session is dropped and later calls use the plain
    // socket.
    const long got = NetPeek(m_hSocket, &first, 1);
    if (got < 0)
        return NetLastError() == kWsaEwouldblock ? Opening::kNothingYet : Opening::kUnknown;
    if (got == 0) return Opening::kUnknown;  // closed: the handshake says so
    if (first == kTlsHandshakeRecord) return Opening::kTls;
    m_pTls.reset();
    return Opening::kPlain;
}

bool CTcpSocket::PeerHasLeft() {
    constexpr unsigned char kTlsAlertRecord = 0x15;
    unsigned char first = 0;
    const long got = NetPeek(m_hSocket, &first, 1);
    // Having nothing to read is normal for a quiet peer; any other error counts as gone.
    if (got < 0) return NetLastError() != kWsaEwouldblock;
    if (got == 0) return true;
    // On a plain connection 0x15 would be ordinary data, hence the check for a session.
    return m_pTls != nullptr && first == kTlsAlertRecord;
}

TlsStatus CTcpSocket::ContinueHandshake() {
    return m_pTls ? m_pTls->Handshake() : TlsStatus::kDone;
}

void CEventSocket::SendWithTimeout(const void* data, std::size_t length, unsigned timeoutMs) {
    const char* next = static_cast<const char*>(data);
    std::size_t left = length;
    while (left > 0) {
        try {
            std::size_t sent = SendOnce(next, left, true);
            next += sent;
            left -= sent;
        } catch (const CWSocketException& e) {
            if (e.m_nWinsockError != kWsaEwouldblock) throw CWSocketException(e.m_nWinsockError);
            const bool readable = m_pTls != nullptr && m_bSendWaitsForReadable;
            // timeoutMs bounds each wait, not the whole send: with 1000 ms, two stalls of 900 ms
            // each do not time out.
            int ready = readable ? NetWaitReadable(m_hSocket, timeoutMs)
                                 : NetWaitWritable(m_hSocket, timeoutMs);
            if (ready < 0) throw CWSocketException();
            if (ready == 0) throw CWSocketException(kWsaEwouldblock);
        }
    }
}

std::size_t CEventSocket::SendAvailable(const void* data, std::size_t length) {
    try {
        return SendOnce(data, length, true);
    } catch (const CWSocketException& e) {
        if (e.m_nWinsockError == kWsaEwouldblock) return 0;
        throw;
    }
}
