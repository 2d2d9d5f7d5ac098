/*
 * Starts programs without a shell, waits for them, puts their exit into words and expands
 * environment variables in text. OpenWithShell returns a pid, WaitForExit turns it into a wait
 * status, and ExitedSuccessfully and DescribeExit interpret that status, which is not the plain
 * exit code.
 */
#include "ProgramStarter.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

std::optional<pid_t> Spawn(const std::string& file, const std::vector<std::string>& argv,
                           bool searchPath) {
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    // The spawn calls find the end of the arguments by this null. The pointers refer to argv's
    // strings, which outlive the call.
    raw.push_back(nullptr);

    // The child starts with the default signal mask, not whatever the GUI
    // toolkit blocked in this process.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int rc = searchPath ? posix_spawnp(&pid, file.c_str(), nullptr, &attr, raw.data(), environ)
                        : posix_spawn(&pid, file.c_str(), nullptr, &attr, raw.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::nullopt;
    return pid;
}

bool IsValidNameChar(char c, bool first) {
    return c == '_' || std::isalpha(static_cast<unsigned char>(c)) ||
           (!first && std::isdigit(static_cast<unsigned char>(c)));
}

}  // namespace

std::optional<pid_t> OpenWithShell(const std::string& path, const std::vector<std::string>& args) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;

    // Directories often carry the execute bit as well, so the regular-file test is what sends them
    // to xdg-open. On that path args are not passed on, and the pid is that of xdg-open.
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(path, argv, /*searchPath=*/false);
    }
    return Spawn("xdg-open", {"xdg-open", path}, /*searchPath=*/true);
}

int WaitForExit(pid_t pid, const std::function<void()>& pump) {
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 at once while the child runs, so pump gets a turn about every 10
        // milliseconds. An interrupted call is simply tried again.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return status;
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ExitedSuccessfully(int waitStatus) {
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

std::string DescribeExit(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        return "The program was ended by signal " + std::to_string(WTERMSIG(waitStatus)) + ".";
    }
    return "The program ended with exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ".";
}

// Replaces $NAME and ${NAME} in one pass; inserted values are not expanded again. With HOME set to
// /home/u, "${HOME}/a" has its name at 2 to 6, continues at 7 and gives "/home/u/a".
std::string ExpandEnvironment(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        const bool braced = i + 1 < text.size() && text[i + 1] == '{';
        size_t nameStart = i + (braced ? 2 : 1);
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && IsValidNameChar(text[nameEnd], nameEnd == nameStart)) {
            ++nameEnd;
        }
        const bool closed = !braced || (nameEnd < text.size() && text[nameEnd] == '}');
        const char* value = nullptr;
        if (nameEnd > nameStart && closed) {
            value = std::getenv(text.substr(nameStart, nameEnd - nameStart).c_str());
        }
        size_t refEnd = braced && closed ? nameEnd + 1 : nameEnd;
        // A variable that is set but empty is not null, so its reference disappears. Null means
        // unset, nameless or unclosed: only the "$" is copied here, and the following turns copy
        // the rest.
        if (value) {
            out += value;
            i = refEnd;
        } else {
            out += text[i++];  // keep the reference as written
        }
    }
    return out;
}
