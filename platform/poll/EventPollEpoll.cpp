/*
 * Wraps one epoll set, which the object creates and closes. The watch and arm calls add or change
 * entries, and Wait turns the kernel's event flags into Ready records carrying the caller's token.
 * A one-shot entry stays silent after its report until a later call changes it.
 */
#include "EventPoll.h"

#include <errno.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Events taken per wait; more ready descriptors come with the next wait.
constexpr int kBatch = 64;

}  // namespace

CEventPoll::CEventPoll() : m_fd(epoll_create1(EPOLL_CLOEXEC)) {}

CEventPoll::~CEventPoll() {
    if (m_fd >= 0) close(m_fd);
}

namespace {

// Each change replaces the entry's whole mask and token, so the token has to be passed again every
// time.
bool Control(int pollFd, int operation, int fd, std::uint64_t token, std::uint32_t extra) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | extra;
    event.data.u64 = token;
    return epoll_ctl(pollFd, operation, fd, &event) == 0;
}

}  // namespace

bool CEventPoll::Watch(int fd, std::uint64_t token) {
    return Control(m_fd, EPOLL_CTL_ADD, fd, token, 0) ||
           (errno == EEXIST && Control(m_fd, EPOLL_CTL_MOD, fd, token, 0));
}

bool CEventPoll::WatchWritable(int fd, std::uint64_t token, bool writable) {
    // The mask carries no EPOLLONESHOT, so a descriptor added by WatchOnce is watched continuously
    // after this call.
    return Control(m_fd, EPOLL_CTL_MOD, fd, token, writable ? std::uint32_t{EPOLLOUT} : 0u);
}

bool CEventPoll::WatchOnce(int fd, std::uint64_t token) {
    return Control(m_fd, EPOLL_CTL_ADD, fd, token, EPOLLONESHOT);
}

bool CEventPoll::ArmOnce(int fd, std::uint64_t token, bool writable) {
    return Control(m_fd, EPOLL_CTL_MOD, fd, token,
                   EPOLLONESHOT | (writable ? std::uint32_t{EPOLLOUT} : 0u));
}

// Bypasses Control, which would add EPOLLIN and EPOLLRDHUP to the mask.
bool CEventPoll::ArmWritableOnce(int fd, std::uint64_t token) {
    epoll_event event{};
    event.events = EPOLLOUT | EPOLLONESHOT;
    event.data.u64 = token;
    return epoll_ctl(m_fd, EPOLL_CTL_MOD, fd, &event) == 0;
}

bool CEventPoll::Forget(int fd) { return epoll_ctl(m_fd, EPOLL_CTL_DEL, fd, nullptr) == 0; }

int CEventPoll::Wait(Ready* ready, int capacity, int timeoutMs) {
    epoll_event events[kBatch];
    // With a capacity of 200 at most 64 entries arrive; a capacity of 0 makes epoll_wait fail,
    // which gives -1.
    int count = epoll_wait(m_fd, events, std::min(capacity, kBatch), timeoutMs);
    if (count < 0) return errno == EINTR ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t flags = events[i].events;
        ready[i].token = events[i].data.u64;
        ready[i].readable = (flags & (EPOLLIN | EPOLLRDHUP)) != 0;
        ready[i].writable = (flags & EPOLLOUT) != 0;
        ready[i].failed = (flags & (EPOLLERR | EPOLLHUP)) != 0;
    }
    return count;
}
