#pragma once
// Helpers shared by the web server tests: loopback clients, temporary
// folders, a log read back item by item, a message-box recorder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogXML.h"
#include "MessageBox.h"

namespace lhtest {

// A fresh folder under the temp folder, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

// A port on 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort();

// A listening socket on 127.0.0.1 at a port the system chose, which goes to
// *port; -1 when none could be made. For the tests' own small servers.
int ListenOnLoopback(uint16_t* port, int backlog = 16);

// A blocking client socket connected to 127.0.0.1:port; -1 on failure. A
// receive buffer above 0 is set before connecting, so the window the server
// sees stays that small.
int ConnectLoopback(uint16_t port, int receiveBuffer = 0);
void SendAll(int fd, const std::string& data);
// Everything until the peer closes or timeoutMs passes without data.
std::string ReadUntilClosed(int fd, int timeoutMs = 3000);
// Whether the peer closed (or reset) the connection within timeoutMs.
bool PeerClosed(int fd, int timeoutMs);
// How the peer ends the connection, with what it still sent before read
// away (into *data when given): 0 for an orderly close, the error of a
// reset (ECONNRESET), ETIMEDOUT when it does neither within timeoutMs.
int ConnectionEnd(int fd, int timeoutMs, std::string* data = nullptr);

// Runs `check` as an account without root's power over files, so that rights
// taken away by chmod mean the same under root (as in CI) as for a user: in
// this process when it has no such power, else in a child that becomes
// nobody after the given folders were handed to it. The child's failures
// are printed by the child and fail the calling test; one that has not
// ended within timeoutMs is killed and fails it too.
void RunAsOrdinaryUser(const std::vector<std::string>& folders, const std::function<void()>& check,
                       int timeoutMs = 60000);

// Standard output of a shell command; its exit status in *status.
std::string RunCommand(const std::string& command, int* status);
// Whether a program of that name is on the path.
bool Have(const char* tool);

// How many of the entries hold `part`.
int CountContaining(const std::vector<std::string>& entries, const std::string& part);

struct LogItem {
    std::string unit;
    std::string function;
    std::string entry;
};

// An activity log in a temporary folder, read back for checks.
class TestLog {
public:
    TestLog();
    LogXML& Log() { return m_log; }
    std::vector<LogItem> Items() const;
    std::vector<std::string> Entries() const;
    bool Contains(const std::string& entry) const;
    // The first item that matches, waiting up to `limit` for it to be written.
    // A worker writes an answer's access line after the answer's last byte,
    // so a client that stops reading at the announced length (rather than at
    // the close) can hold the whole answer before its line is in the log.
    std::optional<LogItem> Await(const std::function<bool(const LogItem&)>& match,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    TempFolder m_folder;
    LogXML m_log;
};

// Records every box and answers OK; installed for its lifetime.
class BoxRecorder : public IMessageBoxSink {
public:
    BoxRecorder() { SetMessageBoxSink(this); }
    ~BoxRecorder() override { SetMessageBoxSink(nullptr); }
    int Show(const std::string& text, const std::string& caption, unsigned flags) override;

    struct Box {
        std::string text;
        std::string caption;
        unsigned flags;
    };
    std::vector<Box> boxes;
};

}  // namespace lhtest
