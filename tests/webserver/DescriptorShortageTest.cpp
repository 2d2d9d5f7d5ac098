// A server out of descriptors says so (503) rather than that a file is
// missing, and takes up again once descriptors are back.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "HttpFixture.h"

namespace {

using namespace lhtest;

// Takes every descriptor the process may still open, under a limit lowered
// for the purpose so that this stays cheap; gives them back and restores the
// limit when destroyed, so the tests after it run as before.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 4096);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) m_taken.push_back(fd);
        m_exhausted = errno == EMFILE;
    }
    ~DescriptorsTaken() {
        for (int fd : m_taken) close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool Exhausted() const { return m_exhausted; }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
    bool m_exhausted = false;
};

// One answer of a kept connection: the head, then Content-Length bytes.
HttpResponse ReadOne(int fd) {
    std::string raw;
    char c;
    while (raw.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) raw += c;
    const HttpResponse head = ParseResponse(raw);
    std::string body(std::stoul("0" + head.Header("Content-Length")), '\0');
    if (!body.empty() && recv(fd, body.data(), body.size(), MSG_WAITALL) > 0) raw += body;
    return ParseResponse(raw);
}

class DescriptorShortageTest : public HttpFixture {
protected:
    void SetUp() override {
        int major = 0, minor = 0;
        NetStartup(&major, &minor);
        AddDirectory("/", true);
        root.Write("a.txt", "hello");
        root.Write("inner/b.txt", "bee");
        settings.Timeout = 10000;
    }
};

TEST_F(DescriptorShortageTest, FilesThatExistAreAnswered503UntilDescriptorsAreBack) {
    StartServer();
    const std::string keepAlive = " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    const int kept = ConnectLoopback(settings.Port);
    SendAll(kept, "GET /a.txt" + keepAlive);
    ASSERT_EQ(ReadOne(kept).body, "hello");
    // Connected before the shortage: the server cannot accept it during it.
    const int waiting = ConnectLoopback(settings.Port);
    {
        DescriptorsTaken taken;
        ASSERT_TRUE(taken.Exhausted());
        // A file, one in a folder, and a listing: each needs a descriptor.
        for (const char* path : {"/a.txt", "/inner/b.txt", "/inner/", "/"}) {
            SCOPED_TRACE(path);
            SendAll(kept, std::string("GET ") + path + keepAlive);
            const HttpResponse response = ReadOne(kept);
            EXPECT_EQ(response.StatusLine(), "HTTP/1.0 503 Service Unavailable");
            EXPECT_EQ(response.Header("Connection"), "Keep-Alive");
        }
    }
    SendAll(kept, "GET /inner/b.txt" + keepAlive);
    EXPECT_EQ(ReadOne(kept).body, "bee");
    SendAll(waiting, "GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ParseResponse(ReadUntilClosed(waiting, 5000)).body, "hello");
    close(waiting);
    close(kept);
}

}  // namespace
