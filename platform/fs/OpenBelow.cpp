#include "OpenBelow.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// A walk through ".." that must stay below the folder is refused with EAGAIN
// whenever anything on the machine was renamed or mounted meanwhile: the
// kernel cannot then prove that the walk stayed inside. It is a moment's
// refusal, not an answer about the path, so it is tried again.
constexpr int kRaceRetries = 64;

int OpenAt2(int folderFd, const std::string& path, int flags, unsigned long long resolve) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = resolve;
    for (int attempt = 0;; ++attempt) {
        const int fd = static_cast<int>(
            syscall(SYS_openat2, folderFd, path.empty() ? "." : path.c_str(), &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN || attempt == kRaceRetries) return fd;
    }
}

// The canonical form of a path (no link, ".", ".." or doubled separator left);
// empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Where `below` really lies, relative to the folder's own real path; false
// when that is outside the folder or cannot be told.
bool RealPathBelow(const std::string& folder, const std::string& below, std::string* inside) {
    const std::string realFolder = RealPath(folder);
    const std::string real = RealPath(folder + "/" + below);
    if (realFolder.empty() || real.empty()) return false;
    if (real == realFolder) {
        inside->clear();
        return true;
    }
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    if (real.compare(0, prefix.size(), prefix) != 0) return false;
    *inside = real.substr(prefix.size());
    return true;
}

}  // namespace

int OpenBelow(const std::string& folder, const std::string& below, int flags) {
    const CDescriptor folderFd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) return -1;
    const int fd = OpenAt2(folderFd.Get(), below, flags, RESOLVE_BENEATH);
    if (fd >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EAGAIN)) return fd;
    // The kernel refuses every absolute link here, even one that lands inside
    // the folder. Such a path is taken by its real path instead, opened with
    // no link allowed, so nothing swapped in meanwhile can lead it out; so is
    // one whose walk through ".." renames elsewhere kept refusing (the real
    // path has no ".." left). A kernel without openat2 (older than 5.6, or
    // one a sandbox denies it) gets the real-path check alone.
    const bool haveOpenat2 = errno != ENOSYS;
    std::string inside;
    if (!RealPathBelow(folder, below, &inside)) {
        errno = EXDEV;
        return -1;
    }
    if (!haveOpenat2) {
        return openat(folderFd.Get(), inside.empty() ? "." : inside.c_str(), flags | O_CLOEXEC);
    }
    return OpenAt2(folderFd.Get(), inside, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

std::string JoinBelow(const std::string& below, const std::string& name) {
    if (below.empty()) return name;
    return below.back() == '/' ? below + name : below + "/" + name;
}
