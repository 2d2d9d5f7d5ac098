#pragma once
// Local files as the web server needs them: what a path is, a file opened for
// reading, the entries of a folder, and deletion.
//
// The served files are named by a folder and a path below it ("" is the
// folder itself), resolved without ever leaving the folder: links are
// followed while they stay inside, and one (or a ".." in its target) that
// leads out makes the path fail wherever in it the link sits. The process
// often may read everything on the machine; the folder is all it serves.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// What tells one state of a file from another: any write changes the change
// time (which nobody can set), a replacement the file number.
struct LocalFileVersion {
    uint64_t device = 0;
    uint64_t fileNumber = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const LocalFileVersion&) const = default;
};

struct LocalFileInfo {
    bool exists = false;
    bool isFolder = false;
    // Nothing is known: the system had no descriptor or memory left to look
    // (exists is false then, but the path may well name a file).
    bool unknown = false;
    uint64_t size = 0;
    std::time_t lastWrite = 0;  // whole seconds, UTC
    LocalFileVersion version;
};

LocalFileInfo GetLocalFileInfo(const std::string& path);
// False when the path leads out of the folder; otherwise *info tells what it names.
bool GetLocalFileInfoBelow(const std::string& folder, const std::string& below,
                           LocalFileInfo* info);

// Whether both paths name one existing file, however each is spelt (extra
// separators, ".", links).
bool IsSameLocalFile(const std::string& a, const std::string& b);

// A file open for reading, closed by the destructor.
class CLocalFile {
public:
    CLocalFile() = default;
    ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;
    // The open file goes along; other is left closed.
    CLocalFile(CLocalFile&& other) noexcept;

    // Regular files only; on failure AccessDenied() tells whether rights were
    // missing, ShortOfResources() whether the system had no descriptor or
    // memory left (so the file may exist). A path that leads out of the
    // folder fails as a missing file.
    bool Open(const std::string& folder, const std::string& below);
    bool AccessDenied() const { return m_accessDenied; }
    bool ShortOfResources() const { return m_shortOfResources; }
    int Descriptor() const { return m_fd; }
    // As the file was when it was opened; false when it is not open.
    bool GetInfo(LocalFileInfo* info) const;
    // Bytes read; 0 at the end, -1 on failure.
    long Read(void* buffer, std::size_t size);
    // The same from offset, without moving the read position.
    long ReadAt(void* buffer, std::size_t size, uint64_t offset);
    // The whole file as it was opened, read without moving the read position;
    // false when it could not be read whole or changed meanwhile.
    bool ReadWhole(std::vector<uint8_t>* bytes);

private:
    int m_fd = -1;
    bool m_accessDenied = false;
    bool m_shortOfResources = false;
    LocalFileInfo m_info;  // taken when opened, where the file had to be checked anyway
};

struct LocalFolderEntry {
    std::string name;
    LocalFileInfo info;
};

// Every entry but "." and "..", in the order the system gives them; a link
// that leads out of `folder` is left out, as nothing could be served through
// it. False when the folder cannot be read or lies outside; then
// *shortOfResources, when given, tells whether the system had no descriptor
// or memory left to read it.
bool ListLocalFolder(const std::string& folder, const std::string& below,
                     std::vector<LocalFolderEntry>* entries, bool* shortOfResources = nullptr);

enum class DeleteResult { Deleted, AccessDenied, Failed };
// Removes the name itself, a link's included; the folders on the way to it
// must lie inside `folder`.
DeleteResult DeleteLocalFile(const std::string& folder, const std::string& below);
