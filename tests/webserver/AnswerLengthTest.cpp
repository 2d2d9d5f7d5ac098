// A file answer carries exactly the length its head announces, whatever
// happens to the file while it goes out: a file that grows keeps its new end
// to itself, and one that comes up short ends the connection, so the next
// answer on a kept-alive connection is never read from the wrong place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <utility>

#include "HttpFixture.h"
#include "LoadConnection.h"
#include "LocalFiles.h"
#include "ResponseHeader.h"
#include "TlsSetup.h"
#include "WinsockExtensions.h"

namespace {

using namespace lhtest;

// Larger than the file cache keeps, so every answer is sent from the file.
constexpr std::size_t kBigFileSize = 600 * 1024;
constexpr int kReceiveMs = 10000;

// What happens to the file between the answer's head and its body: the race
// between a writer and the send, made to happen every time.
std::mutex g_changeLock;
std::function<void()> g_beforeBody;

void ChangeBeforeNextBody(std::function<void()> change) {
    std::lock_guard lock(g_changeLock);
    g_beforeBody = std::move(change);
}

class ChangingFileWorker : public CMyHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new ChangingFileWorker; }
    using CMyHttpClient::TransmitFile;
    bool TransmitFile(CEventSocket& socket, const CResponseHeader& header, CLocalFile& file,
                      uint32_t fileSize, unsigned timeoutMs) override {
        std::function<void()> change;
        {
            std::lock_guard lock(g_changeLock);
            change = std::exchange(g_beforeBody, nullptr);
        }
        if (change) change();
        return CMyHttpClient::TransmitFile(socket, header, file, fileSize, timeoutMs);
    }
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

struct Answer {
    std::string head;
    std::string body;
    long announced = -1;  // Content-Length
    bool closed = false;  // the server ended the connection before the announced length
};

// Reads answers one after the other off one connection, keeping what comes
// after an answer's announced length for the next.
class AnswerReader {
public:
    explicit AnswerReader(LoadConnection& connection) : m_connection(connection) {}

    Answer Next() {
        Answer answer;
        std::size_t blank;
        while ((blank = m_pending.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) {
                answer.closed = true;
                return answer;
            }
        }
        answer.head = m_pending.substr(0, blank);
        m_pending.erase(0, blank + 4);
        const std::size_t at = answer.head.find("\r\nContent-Length: ");
        if (at != std::string::npos) answer.announced = std::stol(answer.head.substr(at + 18));
        const auto wanted = static_cast<std::size_t>(std::max(answer.announced, 0L));
        while (m_pending.size() < wanted && !answer.closed) answer.closed = !Fill();
        answer.body = m_pending.substr(0, wanted);
        m_pending.erase(0, answer.body.size());
        return answer;
    }
    // False when the connection ended or stayed silent.
    bool Fill() {
        char buffer[65536];
        const ssize_t got = m_connection.Receive(buffer, sizeof buffer, kReceiveMs);
        if (got == 0) m_ended = true;
        if (got <= 0) return false;
        m_pending.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    bool Ended() const { return m_ended; }

private:
    LoadConnection& m_connection;
    std::string m_pending;
    bool m_ended = false;
};

enum class Transport { kPlainKernel, kPlainWrapper, kTls };

const char* Name(Transport transport) {
    switch (transport) {
        case Transport::kPlainKernel: return "PlainSendfile";
        case Transport::kPlainWrapper: return "PlainWrapperSends";
        case Transport::kTls: return "Tls";
    }
    return "";
}

class AnswerLengthTest : public HttpFixture, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        g_WinsockExtensions.SetKernelSend(GetParam() == Transport::kPlainKernel);
        if (GetParam() == Transport::kTls) {
            CTlsSettings tls;
            tls.Enable = true;
            tls.Certificate = config.Path() + "/server.crt";
            tls.PrivateKey = config.Path() + "/server.key";
            std::vector<std::string> notices;
            std::string error;
            settings.Tls = PrepareTls(tls, "127.0.0.1", &notices, &error);
            ASSERT_TRUE(settings.Tls) << error;
            ASSERT_TRUE(clientTls.TrustOnly(tls.Certificate));
        }
        settings.ClientClass = &ChangingFileWorker::CreateObject;
        // A kept-alive connection outlives every wait of the test.
        settings.Timeout = 60000;
        AddDirectory("\\");
        bigPath = root.Write("big.bin", Pattern(kBigFileSize));
        root.Write("small.txt", "small answer\n");
        StartServer();
        connection = LoadConnection::Open(settings.Port,
                                          GetParam() == Transport::kTls ? &clientTls : nullptr);
        ASSERT_TRUE(connection);
    }
    void TearDown() override {
        ChangeBeforeNextBody(nullptr);
        g_WinsockExtensions.SetKernelSend(true);
    }
    void Ask(const std::string& path) {
        ASSERT_TRUE(connection->SendAll("GET " + path +
                                        " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"));
    }

    LoadTls clientTls;
    std::string bigPath;
    std::unique_ptr<LoadConnection> connection;
};

TEST_P(AnswerLengthTest, AFileThatGrowsWhileSentGoesOutAtItsAnnouncedLength) {
    ChangeBeforeNextBody([this] {
        FILE* file = fopen(bigPath.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string more(3 * 4096 + 100, 'Z');
        fwrite(more.data(), 1, more.size(), file);
        fclose(file);
    });
    AnswerReader reader(*connection);
    Ask("/big.bin");
    const Answer big = reader.Next();
    EXPECT_EQ(big.announced, static_cast<long>(kBigFileSize)) << big.head;
    EXPECT_FALSE(big.closed);
    EXPECT_TRUE(big.body == Pattern(kBigFileSize)) << "the body is not the file as announced";

    // The next answer on the connection starts where the last one ended.
    Ask("/small.txt");
    const Answer small = reader.Next();
    EXPECT_EQ(small.head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << small.head.substr(0, 80);
    EXPECT_EQ(small.body.substr(0, 80), "small answer\n");
}

TEST_P(AnswerLengthTest, AFileTruncatedWhileSentEndsTheConnection) {
    const std::size_t kept = kBigFileSize / 3;
    ChangeBeforeNextBody([this, kept] { ASSERT_EQ(truncate(bigPath.c_str(), kept), 0); });
    AnswerReader reader(*connection);
    Ask("/big.bin");
    const Answer big = reader.Next();
    EXPECT_EQ(big.announced, static_cast<long>(kBigFileSize)) << big.head;
    // What there was, and then the close: the client can tell the answer is short.
    EXPECT_TRUE(big.closed);
    EXPECT_TRUE(reader.Ended()) << "the connection was kept open after a short answer";
    EXPECT_LE(big.body.size(), kept);
    EXPECT_TRUE(big.body == Pattern(kBigFileSize).substr(0, big.body.size()));
}

INSTANTIATE_TEST_SUITE_P(Transports, AnswerLengthTest,
                         ::testing::Values(Transport::kPlainKernel, Transport::kPlainWrapper,
                                           Transport::kTls),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
