/*
 * Wraps the system's IPv4 stream sockets and name lookups. A server creates a socket, binds it,
 * listens and accepts; accepted sockets do not block, so a send or receive may fail with EAGAIN,
 * and the wait calls tell when to try again. Sends, receives and waits are repeated when a signal
 * interrupts them. Addresses travel as 32-bit values in network byte order, ports in host order.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

bool NetStartup(int* majorVersion, int* minorVersion) {
    // A send to a peer that has gone must fail, not end the process; sendfile
    // has no flag for that, so the signal is ignored for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    *majorVersion = 2;
    *minorVersion = 0;
    return true;
}

void NetCleanup() {}

SocketHandle NetCreateStreamSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void NetCloseSocket(SocketHandle s) {
    if (s != kInvalidSocket) close(s);
}

bool NetBind(SocketHandle s, uint16_t port, uint32_t address) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Only the port is converted; address is already in network order, as NetParseDotted and
    // NetResolveHost give it.
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    return bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Has to be called before NetBind to have an effect: it lets a restarted server take its port
// while old connections are still in TIME_WAIT.
bool NetAllowAddressReuse(SocketHandle s) {
    int on = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool NetListen(SocketHandle s, int backlog) { return listen(s, backlog) == 0; }

SocketHandle NetAccept(SocketHandle s, SocketAddress* client) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // On Linux an accepted socket does not inherit these flags from the listening one. Setting
    // them in the same call leaves no moment in which a child process could inherit the
    // descriptor.
    SocketHandle accepted =
        accept4(s, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The copy is as long as SocketAddress, which therefore must be no larger than sockaddr_in and
    // laid out like it. On failure *client is untouched.
    if (accepted != kInvalidSocket) std::memcpy(static_cast<void*>(client), &peer, sizeof *client);
    return accepted;
}

long NetSend(SocketHandle s, const void* data, std::size_t length, bool dontWait) {
    int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
    for (;;) {
        ssize_t sent = send(s, data, length, flags);
        if (sent >= 0 || errno != EINTR) return sent;
    }
}

long NetReceive(SocketHandle s, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = recv(s, buffer, size, 0);
        if (got >= 0 || errno != EINTR) return got;
    }
}

long NetPeek(SocketHandle s, void* buffer, std::size_t size) {
    for (;;) {
        // The bytes stay queued for the next NetReceive. 0 means the peer has finished sending, -1
        // with EAGAIN that nothing has arrived yet.
        ssize_t got = recv(s, buffer, size, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0 || errno != EINTR) return got;
    }
}

namespace {

// Returns 1 when ready, 0 when the time ran out and -1 on failure.
int WaitFor(SocketHandle s, short events, unsigned timeoutMs) {
    pollfd p{s, events, 0};
    // Values that do not fit an int wait without limit: 0xFFFFFFFF becomes -1, while 5000 stays
    // 5000.
    int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    for (;;) {
        int ready = poll(&p, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        // poll reports a descriptor that is not open as an event, not as a failure, so it is
        // turned into one here.
        if (ready > 0 && (p.revents & POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        // An error or hang-up counts as ready too; the next send or receive then tells what
        // happened.
        return ready > 0 ? 1 : 0;
    }
}

}  // namespace

int NetWaitReadable(SocketHandle s, unsigned timeoutMs) { return WaitFor(s, POLLIN, timeoutMs); }
int NetWaitWritable(SocketHandle s, unsigned timeoutMs) { return WaitFor(s, POLLOUT, timeoutMs); }

bool NetSetNonBlocking(SocketHandle s, bool nonBlocking) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return false;
    // The other status flags are read first and kept, as F_SETFL replaces the whole set.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0;
}

bool NetSetNoDelay(SocketHandle s) {
    const int on = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// The peer sees the end of the data but can still send, and receiving goes on working here.
bool NetShutdownSend(SocketHandle s) { return shutdown(s, SHUT_WR) == 0; }

// The descriptor stays open and still needs NetCloseSocket.
bool NetShutdownBoth(SocketHandle s) { return shutdown(s, SHUT_RDWR) == 0; }

bool NetRaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur == limit.rlim_max) return true;
    // A process may raise its soft limit up to the hard one without special rights.
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool NetParseDotted(const std::string& text, uint32_t* address) {
    in_addr parsed{};
    // Anything but 1 is a failure. All four parts are required, so "10.1" is refused.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

std::string NetHostName() {
    char name[256] = {};
    // One byte is held back so that a name cut to fit still ends in a zero.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

bool NetResolveHost(const std::string& name, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the same address from being listed once per type. The first
    // answer is taken.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

std::string NetReverseLookup(uint32_t address) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its dotted form would come back
    // as if it were a name.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        return {};
    }
    return host;
}
