/*
 * Translates between errno values and the socket error numbers the server reports, through one
 * table of pairs read in both directions. NetLastError goes from errno to the reported number,
 * while NetErrorText and NetIsOutOfDescriptors go back to errno before they judge it. A value
 * without a pair passes through unchanged either way.
 */
#include "NetErrors.h"

#include <cerrno>
#include <cstring>

namespace {

struct ErrorPair {
    int errnoValue;
    int socketError;
};

// EAGAIN and EWOULDBLOCK are one value on Linux; EPIPE is a send on a
// connection the peer has reset.
constexpr ErrorPair kPairs[] = {
    {EINTR, kWsaEintr},           {EBADF, kWsaEbadf},
    {EACCES, kWsaEacces},         {EFAULT, kWsaEfault},
    {EINVAL, kWsaEinval},         {EMFILE, kWsaEmfile},
    {EWOULDBLOCK, kWsaEwouldblock}, {EINPROGRESS, kWsaEinprogress},
    {ENOTSOCK, kWsaEnotsock},     {EOPNOTSUPP, kWsaEopnotsupp},
    {EAFNOSUPPORT, kWsaEafnosupport}, {EADDRINUSE, kWsaEaddrinuse},
    {EADDRNOTAVAIL, kWsaEaddrnotavail}, {ENETDOWN, kWsaEnetdown},
    {ENETUNREACH, kWsaEnetunreach}, {ECONNABORTED, kWsaEconnaborted},
    {ECONNRESET, kWsaEconnreset}, {EPIPE, kWsaEconnreset},
    {ENOBUFS, kWsaEnobufs},       {EISCONN, kWsaEisconn},
    {ENOTCONN, kWsaEnotconn},     {ESHUTDOWN, kWsaEshutdown},
    {ETIMEDOUT, kWsaEtimedout},   {ECONNREFUSED, kWsaEconnrefused},
    {EHOSTUNREACH, kWsaEhostunreach},
};

// The first match wins: 10054 stands in two pairs and comes back as ECONNRESET, never as EPIPE.
int SocketErrorToErrno(int socketError) {
    for (const ErrorPair& pair : kPairs) {
        if (pair.socketError == socketError) return pair.errnoValue;
    }
    return socketError;
}

}  // namespace

int ErrnoToSocketError(int errnoValue) {
    for (const ErrorPair& pair : kPairs) {
        if (pair.errnoValue == errnoValue) return pair.socketError;
    }
    return errnoValue;
}

bool NetIsOutOfDescriptors(int socketError) {
    // ENFILE and ENOMEM have no pair and arrive here as plain errno values.
    switch (SocketErrorToErrno(socketError)) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: return true;
        default: return false;
    }
}

// Must be called before another call can overwrite errno.
int NetLastError() { return ErrnoToSocketError(errno); }

bool NetErrorText(int socketError, std::string* text) {
    text->clear();
    int value = SocketErrorToErrno(socketError);
    // Numbers without a mapping that are no errno value either have no text.
    if (value <= 0 || value >= 4096) return false;
    char buffer[256];
    // The GNU form returns the text's address, which need not be buffer, so only message is read.
    const char* message = strerror_r(value, buffer, sizeof buffer);
    if (message == nullptr || std::strncmp(message, "Unknown error", 13) == 0) return false;
    *text = message;
    return true;
}
