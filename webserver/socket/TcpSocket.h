#pragma once
// The web server's socket wrapper: one IPv4 stream socket per object, every
// failing call thrown as CWSocketException. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Net.h"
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
    void Listen(int backlog);
    // The accepted connection goes into target (its previous socket closed).
    void Accept(CTcpSocket& target, SocketAddress* clientAddress);
    std::size_t Send(const void* data, std::size_t length);
    // Fewer than one byte (failure, or the peer closed) throws.
    std::size_t Receive(void* buffer, std::size_t size);
    bool IsReadable(unsigned timeoutMs);
    void Close();
    void Attach(SocketHandle handle);
    SocketHandle Detach();
    SocketHandle GetHandle() const { return m_hSocket; }
    bool IsValid() const { return m_hSocket != kInvalidSocket; }

protected:
    std::size_t SendOnce(const void* data, std::size_t length, bool dontWait);

    SocketHandle m_hSocket = kInvalidSocket;
};

// A socket whose sends can wait, up to a time-out, for a peer that is slow to read.
class CEventSocket : public CTcpSocket {
public:
    // Sends every byte; a socket that stays full for timeoutMs throws 10035.
    void SendWithTimeout(const void* data, std::size_t length, unsigned timeoutMs);
};

// One accepted connection on its way from the listener to the worker that
// serves it; destroying it closes the connection.
struct CAcceptedConnection {
    SocketAddress m_ClientAddress;
    CEventSocket m_Socket;
};
