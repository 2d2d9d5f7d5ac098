/*
 * Looks up, opens, reads, lists and deletes local files, mostly by a folder and a path below it.
 * Such paths go through OpenBelow, which keeps them inside the folder; GetLocalFileInfo and
 * IsSameLocalFile take a plain path without that limit. Successful looks pass through FromStat, so
 * infos taken by path, by descriptor or while listing can be compared. CLocalFile has to be opened
 * before it is read, and the info taken by Open sets the size and version that ReadWhole holds the
 * file to. Errors are sorted by errno, so it must be read before another call can change it.
 */
#include "LocalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OpenBelow.h"

namespace {

// The sequential-reading hint pays only for long files: the kernel's own
// read-ahead covers a small one, and the hint would cost a system call per answer.
constexpr off_t kReadAheadHintBytes = 1024 * 1024;

LocalFileInfo FromStat(const struct stat& st) {
    LocalFileInfo info;
    info.exists = true;
    info.isFolder = S_ISDIR(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.lastWrite = st.st_mtim.tv_sec;
    // Widened before multiplying so that the product is 64-bit whatever time_t is: 5 s and 20 ns
    // give 5000000020.
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    info.version = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), info.size,
                    nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    return info;
}

// EPERM counts too: deleting another user's file in a sticky folder fails with it, not with
// EACCES.
bool IsAccessDenied(int error) { return error == EACCES || error == EPERM; }

// A failure that says nothing of the file: it may well be there.
bool IsShortOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// One component, neither "." nor "..": a name in the folder itself.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

LocalFileInfo UnknownInfo() {
    LocalFileInfo info;
    info.unknown = true;
    return info;
}

}  // namespace

LocalFileInfo GetLocalFileInfo(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // stat follows links, so one whose target is gone reads as not existing, and so does a
        // path the process has no right to reach.
        return IsShortOfResources(errno) ? UnknownInfo() : LocalFileInfo{};
    }
    return FromStat(st);
}

bool GetLocalFileInfoBelow(const std::string& folder, const std::string& below,
                           LocalFileInfo* info) {
    *info = {};
    // A name right in the folder that is no link cannot lead out of it: one
    // look at it says all, where the general way below takes five calls.
    if (!folder.empty() && IsPlainName(below)) {
        struct stat st {};
        // The separator is added only when missing: "/srv" and "/srv/" with "a.txt" both give
        // "/srv/a.txt". A link or a failed look falls through to OpenBelow, whose errno then
        // decides the answer.
        const std::string path = folder.back() == '/' ? folder + below : folder + "/" + below;
        if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            *info = FromStat(st);
            return true;
        }
    }
    // O_PATH asks for no read right on the file itself, so an unreadable file can still be
    // described.
    const int fd = OpenBelow(folder, below, O_PATH);
    if (fd < 0) {
        if (IsShortOfResources(errno)) *info = UnknownInfo();
        // Only EXDEV means the path leads out. A missing file returns true with exists left false.
        return errno != EXDEV;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0) *info = FromStat(st);
    close(fd);
    return true;
}

bool IsSameLocalFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // File numbers are unique only within one device, so both have to match. Two paths that name
    // nothing are not the same file, even when spelt alike.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

CLocalFile::~CLocalFile() {
    if (m_fd >= 0) close(m_fd);
}

bool CLocalFile::Open(const std::string& folder, const std::string& below) {
    m_fd = OpenBelow(folder, below, O_RDONLY);
    if (m_fd < 0) {
        m_accessDenied = IsAccessDenied(errno);
        m_shortOfResources = IsShortOfResources(errno);
        return false;
    }
    struct stat st {};
    // A folder can be opened with O_RDONLY too, hence the check. It asks the descriptor, not the
    // path, so the file checked is the one that will be read even if the name is replaced
    // meanwhile.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_info = FromStat(st);
    // Offset 0 with length 0 covers the whole file. The result is ignored, since reading works
    // without the hint.
    if (st.st_size > kReadAheadHintBytes) posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool CLocalFile::GetInfo(LocalFileInfo* info) const {
    if (m_fd < 0) return false;
    *info = m_info;
    return true;
}

CLocalFile::CLocalFile(CLocalFile&& other) noexcept
    : m_fd(other.m_fd), m_accessDenied(other.m_accessDenied), m_info(other.m_info) {
    // Otherwise both destructors would close the same number, which by the second time may belong
    // to another file.
    other.m_fd = -1;
}

long CLocalFile::ReadAt(void* buffer, std::size_t size, uint64_t offset) {
    for (;;) {
        ssize_t got = pread(m_fd, buffer, size, static_cast<off_t>(offset));
        // Only a call interrupted by a signal is repeated; fewer bytes than asked for are returned
        // as they are.
        if (got >= 0 || errno != EINTR) return got;
    }
}

long CLocalFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(m_fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool CLocalFile::ReadWhole(std::vector<uint8_t>* bytes) {
    if (m_fd < 0) return false;
    // The size comes from Open, so bytes appended later are not read; the version check at the end
    // notices them. An empty file skips the loop and goes straight to that check.
    bytes->resize(static_cast<std::size_t>(m_info.size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t got =
            pread(m_fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // Zero here means the file ended before its recorded size: it was cut short. A short read
        // is no failure: with 6 of 10 bytes read, the next round asks for 4 at offset 6.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    // Written while it was read: the bytes may mix two states of the file.
    struct stat st {};
    return fstat(m_fd, &st) == 0 && FromStat(st).version == m_info.version;
}

bool ListLocalFolder(const std::string& folder, const std::string& below,
                     std::vector<LocalFolderEntry>* entries, bool* shortOfResources) {
    entries->clear();
    // Takes the error as a value, because the cleanup before it may change errno. A failed listing
    // never hands back the entries gathered so far.
    const auto fail = [&](int error) {
        if (shortOfResources != nullptr) *shortOfResources = IsShortOfResources(error);
        entries->clear();
        return false;
    };
    const int fd = OpenBelow(folder, below, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fail(errno);
    DIR* listed = fdopendir(fd);
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    if (listed == nullptr) {
        const int error = errno;
        close(fd);
        return fail(error);
    }
    while (dirent* entry = readdir(listed)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st {};
        LocalFolderEntry item{entry->d_name, {}};
        // An entry gone meanwhile is listed without what it was.
        const bool seen = fstatat(dirfd(listed), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (seen && S_ISLNK(st.st_mode)) {
            // A link is described by what it points to. The lookup starts again from folder, so
            // the name is joined to below first: "a/b" and "c" give "a/b/c".
            if (!GetLocalFileInfoBelow(folder, JoinBelow(below, entry->d_name), &item.info)) {
                continue;
            }
            // Whether the link stays inside is not known: it must not be listed blind.
            if (item.info.unknown) {
                closedir(listed);
                // The errno of the failed look is not kept; EMFILE stands for any shortage, as
                // fail only sorts it.
                return fail(EMFILE);
            }
        } else if (seen) {
            item.info = FromStat(st);
        }
        entries->push_back(std::move(item));
    }
    closedir(listed);
    if (shortOfResources != nullptr) *shortOfResources = false;
    return true;
}

DeleteResult DeleteLocalFile(const std::string& folder, const std::string& below) {
    // "a/b/c.txt" splits into the parent "a/b" and the name "c.txt"; "c.txt" alone has an empty
    // parent, the folder itself. A path ending in a slash leaves no name and is refused.
    const std::size_t slash = below.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : below.substr(0, slash);
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    if (name.empty()) return DeleteResult::Failed;
    const int parentFd = OpenBelow(folder, parent, O_PATH | O_DIRECTORY);
    if (parentFd < 0) {
        return IsAccessDenied(errno) ? DeleteResult::AccessDenied : DeleteResult::Failed;
    }
    // Working from the parent's descriptor removes the name in the very folder that was checked,
    // even if the path to it changes meanwhile. Without AT_REMOVEDIR, folders are not removed.
    const bool deleted = unlinkat(parentFd, name.c_str(), 0) == 0;
    // Kept before close, which may overwrite errno.
    const int error = errno;
    close(parentFd);
    if (deleted) return DeleteResult::Deleted;
    return IsAccessDenied(error) ? DeleteResult::AccessDenied : DeleteResult::Failed;
}
