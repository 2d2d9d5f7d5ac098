/*
 * Supplies the tests with plain blocking sockets for the far end of a connection, and with
 * wrappers for files, processes and the log. The reading helpers poll before they receive, so a
 * silent peer ends in a timeout instead of a hang. Log checks all go through TestLog::Items, which
 * parses the file afresh on each call; Entries, Contains and Await build on it and see whatever
 * has been written by then. RunAsOrdinaryUser may run its check in a forked child, whose outcome
 * comes back only as an exit status.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lhtest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lhweb.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer.
    m_path = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports trouble without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& content) const {
    std::string path = m_path + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the content can be read as
    // soon as the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which asks the system to choose one; getsockname then tells which.
    // The socket never had a connection, so closing it leaves no waiting state behind on the port.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int ListenOnLoopback(uint16_t* port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

int ConnectLoopback(uint16_t port, int receiveBuffer) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process. A send may take only part of the data, hence
        // the loop.
        ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

std::string ReadUntilClosed(int fd, int timeoutMs) {
    std::string data;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts anew for each piece: with 3000 ms, a peer that sends something every
        // 2 seconds keeps this loop going until it closes.
        if (poll(&p, 1, timeoutMs) != 1) break;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

bool PeerClosed(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    char byte;
    // Peeking leaves the byte for a later read. Unread data hides a close behind it, so the answer
    // is then false.
    return recv(fd, &byte, 1, MSG_PEEK) <= 0;
}

int ConnectionEnd(int fd, int timeoutMs, std::string* data) {
    // One deadline covers the whole call, unlike in ReadUntilClosed, so a peer that keeps sending
    // cannot extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        // The check for time left comes first because poll takes a negative timeout as waiting
        // without end.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return ETIMEDOUT;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        if (data != nullptr) data->append(buffer, static_cast<std::size_t>(got));
    }
}

void RunAsOrdinaryUser(const std::vector<std::string>& folders, const std::function<void()>& check,
                       int timeoutMs) {
    if (geteuid() != 0) {
        check();
        return;
    }
    constexpr uid_t kNobody = 65534;
    for (const std::string& folder : folders) {
        // Only the folder itself changes hands, not what is already inside it.
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    }
    std::fflush(nullptr);  // or the child writes what was buffered once more
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            std::fprintf(stderr, "could not become nobody: %s\n", std::strerror(errno));
            std::_Exit(2);
        }
        check();
        std::fflush(nullptr);
        // _Exit skips destructors and exit handlers, so the child neither removes folders the
        // parent still uses nor goes on to run the remaining tests. It flushes no streams either,
        // hence the call above.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t ended = 0;
    // WNOHANG makes waitpid return 0 while the child runs, so the loop can watch the deadline
    // between naps of 20 ms.
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        // Collects the killed child so that it does not remain a zombie.
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the check as nobody did not end within " << timeoutMs << " ms";
        return;
    }
    // The child exits with 0 for a pass, 1 for a failed check and 2 when it could not switch user.
    // The printed status is the raw wait value, so exit code 1 shows as 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the check as nobody failed (its own report is above), status " << status;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    *status = pclose(pipe);
    return output;
}

bool Have(const char* tool) {
    int status = 0;
    // The shell's own lookup answers through its exit status; its output is thrown away.
    RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

namespace {

std::string Unescape(std::string text) {
    // The ampersand must come last: "&amp;lt;" then becomes the text "&lt;", while decoding it
    // first would go on to yield "<".
    const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto& [name, c] : entities) {
        std::string key = name;
        // The search resumes after the character just put in, so a decoded ampersand is not
        // decoded twice.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            text.replace(at, key.size(), 1, c);
        }
    }
    return text;
}

std::string ElementText(const std::string& item, const std::string& name) {
    std::string open = "<" + name + ">", close = "</" + name + ">";
    std::size_t start = item.find(open);
    if (start == std::string::npos) return {};
    start += open.size();
    return Unescape(item.substr(start, item.find(close, start) - start));
}

}  // namespace

TestLog::TestLog() {
    // The header declares the folder before the log, so the folder exists by now and is removed
    // only after the log is destroyed.
    m_log.SetModulePath(m_folder.Path() + "/lhtest");
    m_log.Open();
}

std::vector<LogItem> TestLog::Items() const {
    std::fflush(nullptr);  // the log writes through a buffered stream
    std::ifstream file(m_log.GetPath(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    std::vector<LogItem> items;
    for (std::size_t at = text.find("<LogItem>"); at != std::string::npos;
         at = text.find("<LogItem>", at + 1)) {
        std::size_t end = text.find("</LogItem>", at);
        // An item without its closing tag may still be in the middle of being written; it is left
        // for a later call.
        if (end == std::string::npos) break;
        std::string item = text.substr(at, end - at);
        items.push_back({ElementText(item, "Filename"), ElementText(item, "Function"),
                         ElementText(item, "Entry")});
    }
    return items;
}

std::vector<std::string> TestLog::Entries() const {
    std::vector<std::string> entries;
    for (const LogItem& item : Items()) entries.push_back(item.entry);
    return entries;
}

bool TestLog::Contains(const std::string& entry) const {
    for (const std::string& e : Entries()) {
        // The whole entry must be equal, whereas CountContaining accepts a part of it.
        if (e == entry) return true;
    }
    return false;
}

int CountContaining(const std::vector<std::string>& entries, const std::string& part) {
    int count = 0;
    // Adds 0 or 1, so an entry that holds the part twice still counts once.
    for (const std::string& entry : entries) count += entry.find(part) != std::string::npos;
    return count;
}

std::optional<LogItem> TestLog::Await(const std::function<bool(const LogItem&)>& match,
                                      std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const LogItem& item : Items()) {
            if (match(item)) return item;
        }
        // The deadline is checked after a reading, so even a limit of zero gets one look at the
        // log, and an item written during the last nap is still found.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int BoxRecorder::Show(const std::string& text, const std::string& caption, unsigned flags) {
    boxes.push_back({text, caption, flags});
    return kIdOk;
}

}  // namespace lhtest
