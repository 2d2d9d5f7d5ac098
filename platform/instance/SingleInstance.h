#pragma once
// One running instance per name and user session: an exclusive lock on a
// file named after the instance name, held until Release or destruction.
// The lock lives in $XDG_RUNTIME_DIR, else in the temporary folder with the user
// id in the file name, so other users' instances do not count.
#include <string>

class CSingleInstanceLock {
public:
    enum class Result {
        Acquired,       // this process is the instance
        AlreadyRunning, // another process holds the lock
        Unavailable,    // the lock file cannot be made; nobody can be refused
    };

    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    Result Acquire(const std::string& name);
    void Release();

    // The lock file used for `name`, from the environment of this process.
    static std::string LockPathFor(const std::string& name);

private:
    int m_fd = -1;
};
