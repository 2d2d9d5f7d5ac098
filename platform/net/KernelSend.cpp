/*
 * Wraps sendmsg and sendfile so that a call interrupted by a signal is repeated, while a partial
 * send goes back to the caller to continue.
 */
#include "KernelSend.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

long NetSendSome(SocketHandle s, const void* first, std::size_t firstLength, const void* second,
                 std::size_t secondLength, bool more) {
    // iovec has no const form; sendmsg only reads the pieces.
    iovec parts[2] = {{const_cast<void*>(first), firstLength},
                      {const_cast<void*>(second), secondLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;) {
        const ssize_t sent =
            sendmsg(s, &message, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
        if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
    }
}

long NetSendFileSome(SocketHandle s, int fileFd, std::uint64_t offset, std::size_t count) {
    // sendfile advances this copy and leaves the file's own position alone.
    off_t at = static_cast<off_t>(offset);
    for (;;) {
        const ssize_t sent = sendfile(s, fileFd, &at, count);
        if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
    }
}
