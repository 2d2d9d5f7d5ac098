// Every descriptor an answer takes is given back, and a server out of
// descriptors says so (503) rather than that a file is missing, and takes
// up again once descriptors are back.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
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

// The descriptors this process has open now.
int OpenDescriptors() {
    DIR* listed = opendir("/proc/self/fd");
    if (listed == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(listed)) count += entry->d_name[0] != '.';
    closedir(listed);
    return count;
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

// Paths below a folder take the long way through it (the folder opened, the
// file looked at and opened below it); each answer closes all it opened.
TEST_F(DescriptorShortageTest, AnswersGiveBackEveryDescriptorTheyTook) {
    root.Write("inner/deeper/c.txt", "sea");
    StartServer();
    const struct {
        const char* path;
        const char* status;
    } requests[] = {
        {"/inner/b.txt", "HTTP/1.0 200 OK"},
        {"/inner/deeper/c.txt", "HTTP/1.0 200 OK"},
        {"/inner/b.txt/extra/path", "HTTP/1.0 200 OK"},
        {"/inner/", "HTTP/1.0 200 OK"},
        {"/a.txt", "HTTP/1.0 200 OK"},
    };
    // Once each first, for whatever the server opens once and keeps.
    for (const auto& request : requests) {
        Exchange(std::string("GET ") + request.path + " HTTP/1.0\r\n\r\n");
    }
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 50; ++round) {
        for (const auto& request : requests) {
            SCOPED_TRACE(request.path);
            const HttpResponse response =
                Exchange(std::string("GET ") + request.path + " HTTP/1.0\r\n\r\n");
            ASSERT_EQ(response.StatusLine(), request.status);
        }
    }
    // A worker may still be closing the last connection when its client sees the end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (OpenDescriptors() > before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(OpenDescriptors(), before);
}

TEST_F(DescriptorShortageTest, FilesThatExistAreAnswered503UntilDescriptorsAreBack) {
    StartServer();
    const std::string keepAlive = " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    const int kept = ConnectLoopback(settings.Port);
    SendAll(kept, "GET /a.txt" + keepAlive);
    ASSERT_EQ(ReadAnswer(kept).body, "hello");
    // Connected before the shortage: the server cannot accept it during it.
    const int waiting = ConnectLoopback(settings.Port);
    {
        DescriptorsTaken taken;
        ASSERT_TRUE(taken.Exhausted());
        // A file, one in a folder, and a listing: each needs a descriptor.
        for (const char* path : {"/a.txt", "/inner/b.txt", "/inner/", "/"}) {
            SCOPED_TRACE(path);
            SendAll(kept, std::string("GET ") + path + keepAlive);
            const HttpResponse response = ReadAnswer(kept);
            EXPECT_EQ(response.StatusLine(), "HTTP/1.0 503 Service Unavailable");
            EXPECT_EQ(response.Header("Connection"), "Keep-Alive");
        }
    }
    SendAll(kept, "GET /inner/b.txt" + keepAlive);
    EXPECT_EQ(ReadAnswer(kept).body, "bee");
    SendAll(waiting, "GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ParseResponse(ReadUntilClosed(waiting, 5000)).body, "hello");
    close(waiting);
    close(kept);
}

}  // namespace
