#pragma once
// IPv4 stream sockets. Failures return false (or kInvalidSocket) and leave the
// cause in the calling thread's last error, read with NetLastError() in the
// socket error numbers the web server reports (NetErrors.h).
#include <cstddef>
#include <cstdint>
#include <string>

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// The 16-byte IPv4 socket address as accept returns it: family, port and
// address in network order, padding.
struct SocketAddress {
    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0;
    unsigned char zero[8] = {};
};
static_assert(sizeof(SocketAddress) == 16);

// The socket library needs no start-up here; these keep the calls where the
// server starts and ends its use. Startup reports the version granted (2.0).
bool NetStartup(int* majorVersion, int* minorVersion);
void NetCleanup();

SocketHandle NetCreateStreamSocket();
void NetCloseSocket(SocketHandle s);
// address: network order; 0 is every local address.
bool NetBind(SocketHandle s, uint16_t port, uint32_t address);
// Lets a listening socket bind its port while connections of an earlier
// listener on it linger in TIME_WAIT; a port another socket listens on stays refused.
bool NetAllowAddressReuse(SocketHandle s);
bool NetListen(SocketHandle s, int backlog);
// The accepted socket does not block: sends that would block fail at once.
SocketHandle NetAccept(SocketHandle s, SocketAddress* client);
// Flag dontWait: fail with the would-block error instead of waiting.
long NetSend(SocketHandle s, const void* data, std::size_t length, bool dontWait);
long NetReceive(SocketHandle s, void* buffer, std::size_t size);
// What has arrived, left in place for the next receive; never waits: -1 with
// the would-block error when nothing has come, 0 when the peer closed.
long NetPeek(SocketHandle s, void* buffer, std::size_t size);
// 1 readable (or closed), 0 not within the time, -1 failure.
int NetWaitReadable(SocketHandle s, unsigned timeoutMs);
int NetWaitWritable(SocketHandle s, unsigned timeoutMs);
bool NetSetNonBlocking(SocketHandle s, bool nonBlocking);
// Sends small writes at once instead of gathering them (Nagle's algorithm off).
bool NetSetNoDelay(SocketHandle s);
// Ends the sending direction; the peer reads the end of the data.
bool NetShutdownSend(SocketHandle s);
// Ends both directions: a send or receive waiting on the socket returns at once.
bool NetShutdownBoth(SocketHandle s);

// Raises the process's soft limit on open descriptors to its hard limit, so
// that a busy server runs out of them as late as the system allows.
bool NetRaiseDescriptorLimit();

// Dotted IPv4 text to an address in network order.
bool NetParseDotted(const std::string& text, uint32_t* address);
// A host name's first IPv4 address, in network order.
bool NetResolveHost(const std::string& name, uint32_t* address);
// This machine's host name; empty when the system gives none.
std::string NetHostName();
// The host name of an IPv4 address (network order); empty when none.
std::string NetReverseLookup(uint32_t address);
