#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "SingleInstance.h"

CSingleInstanceLock::~CSingleInstanceLock() { Release(); }

std::string CSingleInstanceLock::LockPathFor(const std::string& name) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && *runtimeDir) return std::string(runtimeDir) + "/" + name + ".lock";
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    return folder + "/" + name + "-" + std::to_string(getuid()) + ".lock";
}

CSingleInstanceLock::Result CSingleInstanceLock::Acquire(const std::string& name) {
    Release();
    // O_NOFOLLOW: in a shared temporary folder another user could plant a link.
    const int fd = open(LockPathFor(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void CSingleInstanceLock::Release() {
    if (m_fd < 0) return;
    // Closing drops the lock; the file stays so that the next start reuses it.
    close(m_fd);
    m_fd = -1;
}
