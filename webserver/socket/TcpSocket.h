#pragma once
// The web server's socket wrapper: one IPv4 stream socket per object, every
// failing call thrown as CWSocketException. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Net.h"
#include "WSocketException.h"

struct CClientRequest;
class CThreadPoolClient;
class CWaitable;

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

    // Reads one request into request.RequestBuffer: up to the blank line and
    // the body its Content-Length declares. False (nothing to answer) when the
    // idle time passes without data, the worker is asked to stop, the receive
    // fails or the peer closes; also when the request grows past the sizes the
    // server accepts, with request.TooLarge set.
    // This one waits on the socket, the idle timer and the stop event together;
    // the idle timer is re-armed whenever data arrives.
    bool ReadRequestWithTimer(CClientRequest& request, unsigned idleTimeoutMs, std::size_t step,
                              CThreadPoolClient& worker, class CTimer& idleTimer,
                              CWaitable& stopEvent);
    // This one asks every 250 ms whether data came, for workers without a timer.
    bool ReadRequestPolling(CClientRequest& request, unsigned idleTimeoutMs, std::size_t step,
                            CThreadPoolClient& worker);
    static bool SplitHeaderLine(const std::string& line, std::string* name, std::string* value);

    // Largest request head and declared body accepted.
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    static constexpr long kMaxBodyBytes = 1024 * 1024;

private:
    enum class ReadStep { NeedMore, Complete, Failed };
    ReadStep ReceiveMore(CClientRequest& request, std::size_t step, long* expectedTotal);
};

// One accepted connection on its way from the listener to the worker that
// serves it; destroying it closes the connection.
struct CAcceptedConnection {
    SocketAddress m_ClientAddress;
    CEventSocket m_Socket;
};
