#include "LocalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    info.version = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), info.size,
                    nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    return info;
}

bool IsAccessDenied(int error) { return error == EACCES || error == EPERM; }

}  // namespace

LocalFileInfo GetLocalFileInfo(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return FromStat(st);
}

bool IsSameLocalFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

CLocalFile::~CLocalFile() {
    if (m_fd >= 0) close(m_fd);
}

bool CLocalFile::Open(const std::string& path) {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_accessDenied = IsAccessDenied(errno);
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_info = FromStat(st);
    if (st.st_size > kReadAheadHintBytes) posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool CLocalFile::GetInfo(LocalFileInfo* info) const {
    if (m_fd < 0) return false;
    *info = m_info;
    return true;
}

long CLocalFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(m_fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool CLocalFile::ReadWhole(std::vector<uint8_t>* bytes) {
    if (m_fd < 0) return false;
    bytes->resize(static_cast<std::size_t>(m_info.size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t got =
            pread(m_fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    // Written while it was read: the bytes may mix two states of the file.
    struct stat st {};
    return fstat(m_fd, &st) == 0 && FromStat(st).version == m_info.version;
}

bool ListLocalFolder(const std::string& path, std::vector<LocalFolderEntry>* entries) {
    entries->clear();
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return false;
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st {};
        LocalFolderEntry item{entry->d_name, {}};
        if (fstatat(dirfd(folder), entry->d_name, &st, 0) == 0) item.info = FromStat(st);
        entries->push_back(std::move(item));
    }
    closedir(folder);
    return true;
}

DeleteResult DeleteLocalFile(const std::string& path) {
    if (unlink(path.c_str()) == 0) return DeleteResult::Deleted;
    return IsAccessDenied(errno) ? DeleteResult::AccessDenied : DeleteResult::Failed;
}
