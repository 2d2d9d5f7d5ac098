#include "KernelSend.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace {

// After a would-block, waits for room; false (last error: would block) when
// none came within the time.
bool WaitForRoom(SocketHandle s, unsigned timeoutMs) {
    if (errno != EAGAIN) return false;
    int ready = NetWaitWritable(s, timeoutMs);
    if (ready == 0) errno = EAGAIN;
    return ready == 1;
}

}  // namespace

bool NetSendTwoBuffers(SocketHandle s, const void* first, std::size_t firstLength,
                       const void* second, std::size_t secondLength, unsigned timeoutMs) {
    iovec parts[2] = {{const_cast<void*>(first), firstLength},
                      {const_cast<void*>(second), secondLength}};
    iovec* next = parts;
    int count = 2;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t sent = sendmsg(s, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!WaitForRoom(s, timeoutMs)) return false;
            continue;
        }
        auto done = static_cast<std::size_t>(sent);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

bool NetSendFileWithHead(SocketHandle s, const void* head, std::size_t headLength, int fileFd,
                         uint32_t fileBytes, unsigned timeoutMs) {
    // MSG_MORE keeps the header in the socket until the file joins it.
    const int headFlags = MSG_NOSIGNAL | MSG_DONTWAIT | (fileBytes > 0 ? MSG_MORE : 0);
    const char* pending = static_cast<const char*>(head);
    std::size_t left = headLength;
    while (left > 0) {
        ssize_t sent = send(s, pending, left, headFlags);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!WaitForRoom(s, timeoutMs)) return false;
            continue;
        }
        pending += sent;
        left -= static_cast<std::size_t>(sent);
    }
    off_t offset = 0;
    std::size_t remaining = fileBytes;
    while (remaining > 0) {
        ssize_t sent = sendfile(s, fileFd, &offset, remaining);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (!WaitForRoom(s, timeoutMs)) return false;
            continue;
        }
        // The file came up shorter than announced: the answer cannot be whole.
        if (sent == 0) {
            errno = ENODATA;
            return false;
        }
        remaining -= static_cast<std::size_t>(sent);
    }
    return true;
}
