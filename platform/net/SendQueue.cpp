/*
 * Tunes and queries the send side of a TCP socket through socket options; each call stands alone
 * and reports a refusal as false.
 */
#include "SendQueue.h"

#include <linux/tcp.h>  // the kernel's tcp_info, with the acknowledged-bytes counter
#include <netinet/in.h>
#include <sys/socket.h>

#include <climits>

bool NetLimitUnsent(SocketHandle s, std::size_t bytes) {
    // The option takes an int, so a larger limit is capped at INT_MAX.
    const int limit = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    return setsockopt(s, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit) == 0;
}

bool NetBytesAcknowledged(SocketHandle s, std::uint64_t* bytes) {
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // Older kernels fill a shorter record without the counter.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return false;
    *bytes = info.tcpi_bytes_acked;
    return true;
}

bool NetResetOnClose(SocketHandle s) {
    // Lingering switched on with a zero time makes close send a reset.
    const linger abortive{1, 0};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0;
}
