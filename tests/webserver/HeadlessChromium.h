/*
 * Finds an installed Chromium and runs it as a child process for as long as an object lives. The
 * path from FindChromium goes to the constructor, which builds the arguments, spawns the browser
 * and returns without waiting for the page to load. The process id is the only state kept: Started
 * reads it to tell whether the spawn worked, and the destructor uses it to end and reap the
 * browser.
 */
#pragma once
// A headless Chromium of a test's own: its own profile folder, no network
// but 127.0.0.1, none of the background services that would call out. Ended
// with its whole process group by the destructor.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lhtest {

// Gives an empty string if neither path is executable, so callers have to check before they
// construct a browser.
inline std::string FindChromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return std::string();
}

class HeadlessChromium {
public:
    HeadlessChromium(const std::string& binary, const std::string& profile,
                     const std::string& url, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {
            binary,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-default-apps",
            "--disable-extensions",
            "--disable-sync",
            "--disable-breakpad",
            "--disable-client-side-phishing-detection",
            "--disable-domain-reliability",
            "--metrics-recording-only",
            "--no-first-run",
            "--no-default-browser-check",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--user-data-dir=" + profile,
        };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(url);
        std::vector<char*> argv;
        // These pointers lead into the strings of `arguments`, which must not change or go away
        // before posix_spawn has returned.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child the leader of a new group whose id equals its process id. That
        // lets the destructor signal the browser's helpers without hitting the test itself.
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, binary.c_str(), &files, &attributes, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    ~HeadlessChromium() {
        // With -1 the negated id below would be 1 and signal an unrelated process.
        if (m_pid <= 0) return;
        kill(-m_pid, SIGTERM);
        int status;
        // Polls up to 100 times, 20 ms apart, so the browser has about two seconds to exit.
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) usleep(20000);
        // If the loop already reaped the child, waitpid now returns -1 rather than 0 and the
        // forced kill is skipped.
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

}  // namespace lhtest
