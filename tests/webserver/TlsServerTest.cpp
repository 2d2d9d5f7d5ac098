// HTTPS from the program's settings: the certificate made on the first start
// and reused, real clients verifying it, and what the TLS port does with
// clients that do not speak TLS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "FileCache.h"
#include "ProgramFolder.h"

namespace {

using namespace lhtest;

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class TlsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps --tests installs it";
        program.Set("TLS", "Enable", "1");
        program.Set("GENERAL", "Timeout", "1500");
        std::ofstream(program.Root() + "/a.txt") << "hello over tls\n";
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(program.Port()); }
    std::string Curl(const std::string& arguments, int* status) {
        return RunCommand("curl -sS --fail --cacert " + program.Certificate() + " " + arguments,
                          status);
    }
    // The log once a client that follows redirects has fetched a.txt from
    // `address` and the answer's line is in.
    std::vector<std::string> EntriesAfterFetching(const std::string& address) {
        int status = -1;
        EXPECT_EQ(Curl("-L " + address, &status), "hello over tls\n");
        EXPECT_EQ(status, 0);
        // curl stops at the announced length, which may come before the line.
        program.Log().Await([](const LogItem& item) {
            return item.entry.find("\"GET /a.txt HTTP/1.1\" 200") != std::string::npos;
        });
        return program.Log().Entries();
    }
    std::string ImagePath() const {
        return "/image%20?user=viewer%20digest=" + program.Digest() + "%20width=640%20height=480";
    }

    ProgramFolder program;
};

TEST_F(TlsServerTest, MakesACertificateOnceAndReusesIt) {
    ASSERT_TRUE(program.Start());
    struct stat key {};
    ASSERT_EQ(stat(program.Key().c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    const std::string certificate = FileText(program.Certificate());
    EXPECT_NE(certificate.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    const std::string made = "Made a self-signed certificate for HTTPS: " + program.Certificate();
    EXPECT_EQ(CountContaining(program.Log().Entries(), made), 1);
    EXPECT_EQ(
        CountContaining(program.Log().Entries(),
                        "HTTPS only: connections use TLS, certificate " + program.Certificate()),
        1);

    // The names a browser checks: the listening address and this machine's name.
    int status = -1;
    const std::string names =
        RunCommand("openssl x509 -noout -ext subjectAltName -in " + program.Certificate(), &status);
    EXPECT_NE(names.find("IP Address:127.0.0.1"), std::string::npos) << names;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_NE(names.find(std::string("DNS:") + host), std::string::npos) << names;

    program.Stop();
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(FileText(program.Certificate()), certificate);
    EXPECT_EQ(CountContaining(program.Log().Entries(), made), 1);
    EXPECT_EQ(Curl(Base() + "/a.txt", &status), "hello over tls\n");
    EXPECT_EQ(status, 0);
}

TEST_F(TlsServerTest, CurlVerifiesTheCertificateAndFetchesFilesAndImages) {
    ASSERT_TRUE(program.Start());
    int status = -1;
    EXPECT_EQ(Curl(Base() + "/a.txt", &status), "hello over tls\n");
    EXPECT_EQ(status, 0);
    // The served viewer page is larger than one TLS record.
    const std::string page = Curl(Base() + "/index.html", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page, FileText(program.Root() + "/index.html"));
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code} %{content_type}' '" + Base() + ImagePath() + "'",
                   &status),
              "200 image/jpeg");
    EXPECT_EQ(RunCommand("curl -sS --cacert " + program.Certificate() + " '" + Base() +
                             ImagePath() + "' | djpeg -pnm 2>/dev/null | head -c 2",
                         &status),
              "P6");
    // A request head longer than the first read: the rest of its TLS record
    // waits in the session, where the socket's readiness does not show it.
    EXPECT_EQ(Curl("-H 'X-Padding: " + std::string(6000, 'p') + "' " + Base() + "/a.txt", &status),
              "hello over tls\n");
    // A 304 needs no body, over TLS as over plain HTTP.
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' -H 'If-Modified-Since: Fri, 01 Jan 2100 "
                   "00:00:00 GMT' " +
                       Base() + "/a.txt",
                   &status),
              "304");
    // Without the certificate to trust, curl refuses the server.
    RunCommand("curl -sS -o /dev/null " + Base() + "/a.txt 2>/dev/null", &status);
    EXPECT_NE(status, 0);

    // Files kept in memory once they have stood for a moment go out whole too.
    std::this_thread::sleep_for(CFileCache::kSettleTime + std::chrono::milliseconds(100));
    for (int kept = 0; kept < 2; ++kept) {
        EXPECT_EQ(Curl(Base() + "/a.txt", &status), "hello over tls\n");
        EXPECT_EQ(Curl(Base() + "/index.html", &status), FileText(program.Root() + "/index.html"));
    }
}

TEST_F(TlsServerTest, PythonKeepsOneVerifiedConnectionForSeveralRequests) {
    ASSERT_TRUE(Have("python3")) << "python3 is missing: scripts/install-deps --tests installs it";
    ASSERT_TRUE(program.Start());
    const std::string script =
        "import http.client, ssl, sys\n"
        "context = ssl.create_default_context(cafile=sys.argv[1])\n"
        "c = http.client.HTTPSConnection('127.0.0.1', int(sys.argv[2]), context=context)\n"
        "for path in sys.argv[3:]:\n"
        "    c.request('GET', path, headers={'Connection': 'Keep-Alive'})\n"
        "    r = c.getresponse()\n"
        "    body = r.read()\n"
        "    print(r.status, r.getheader('Content-Type'), len(body), body[:3].hex(),\n"
        "          c.sock.getsockname()[1] if c.sock else 'closed')\n";
    std::ofstream(program.Path() + "/client.py") << script;
    int status = -1;
    const std::string output =
        RunCommand("python3 " + program.Path() + "/client.py " + program.Certificate() + " " +
                       std::to_string(program.Port()) + " /a.txt '" + ImagePath() + "' /a.txt",
                   &status);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string code[3], type[3], length[3], start[3], port[3];
    for (int i = 0; i < 3; ++i) lines >> code[i] >> type[i] >> length[i] >> start[i] >> port[i];
    SCOPED_TRACE(output);
    EXPECT_EQ(code[0] + " " + type[0] + " " + length[0], "200 text/plain 15");
    EXPECT_EQ(code[1] + " " + type[1] + " " + start[1], "200 image/jpeg ffd8ff");
    EXPECT_EQ(code[2] + " " + length[2], "200 15");
    // One connection served all three: the session went to the poller and back.
    EXPECT_NE(port[0], "closed");
    EXPECT_EQ(port[1], port[0]);
    EXPECT_EQ(port[2], port[0]);
}

TEST_F(TlsServerTest, PlainHttpIsSentToHttpsAndClosed) {
    // Long enough that a connection kept alive would still be open.
    program.Set("GENERAL", "Timeout", "30000");
    ASSERT_TRUE(program.Start());
    const std::string port = std::to_string(program.Port());
    struct Case {
        std::string request;
        std::string statusLine;
        std::string location;  // empty: none may be sent
    };
    const Case cases[] = {
        {"GET /a.txt?x=1 HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.0 301 Moved Permanently\r\n", "https://127.0.0.1:" + port + "/a.txt?x=1"},
        {"GET /a.txt HTTP/1.0\r\nHost: localhost:" + port + "\r\nConnection: keep-alive\r\n\r\n",
         "HTTP/1.0 301 Moved Permanently\r\n", "https://localhost:" + port + "/a.txt"},
        // Nowhere to send it, or nothing fit to repeat in a header.
        {"GET /a.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", ""},
        {"GET /a.txt HTTP/1.0\r\nHost: a\"b<script>\r\n\r\n", "HTTP/1.0 400 Bad Request\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const int plain = ConnectLoopback(program.Port());
        ASSERT_GE(plain, 0);
        SendAll(plain, c.request);
        const std::string answer = ReadUntilClosed(plain, 10000);
        EXPECT_TRUE(PeerClosed(plain, 0)) << "kept open";
        close(plain);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer;
        if (c.location.empty()) {
            EXPECT_EQ(answer.find("Location:"), std::string::npos) << answer;
            EXPECT_NE(answer.find("This port speaks HTTPS only"), std::string::npos) << answer;
        } else {
            EXPECT_NE(answer.find("\r\nLocation: " + c.location + "\r\n"), std::string::npos)
                << answer;
        }
    }
    // A browser or curl that follows the redirect gets the file.
    const std::vector<std::string> entries =
        EntriesAfterFetching("http://127.0.0.1:" + port + "/a.txt");
    // Queries of paths other than the picture's are logged masked.
    EXPECT_EQ(CountContaining(entries, "\"GET /a.txt?*** HTTP/1.0\" 301 0"), 1);
    EXPECT_EQ(CountContaining(entries, "TLS handshake failed"), 0);
}

TEST_F(TlsServerTest, ABrokenHandshakeIsClosedWithOneLineAndTheNextTlsClientIsServed) {
    ASSERT_TRUE(program.Start());
    const int broken = ConnectLoopback(program.Port());
    ASSERT_GE(broken, 0);
    // A handshake record that holds no ClientHello.
    SendAll(broken, std::string("\x16\x03\x01\x00\x05hello", 10));
    const std::string answer = ReadUntilClosed(broken, 5000);
    close(broken);
    EXPECT_EQ(answer.find("HTTP/1.0"), std::string::npos) << answer;
    // One that connects and leaves without a word is no line at all.
    const int silent = ConnectLoopback(program.Port());
    close(silent);

    const std::vector<std::string> entries = EntriesAfterFetching(Base() + "/a.txt");
    EXPECT_EQ(CountContaining(entries, "TLS handshake failed"), 1);
    EXPECT_EQ(CountContaining(entries, "\"GET /a.txt HTTP/1.1\" 200"), 1);
}

TEST_F(TlsServerTest, AStalledHandshakeIsClosedAfterTheIdleTimeout) {
    ASSERT_TRUE(program.Start());
    const int client = ConnectLoopback(program.Port());
    ASSERT_GE(client, 0);
    // The first bytes of a ClientHello, and no more.
    SendAll(client, std::string("\x16\x03\x01\x02", 4));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PeerClosed(client, 10000));
    const auto waited = std::chrono::steady_clock::now() - start;
    close(client);
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(CountContaining(program.Log().Entries(), "TLS handshake failed"), 0);
}

TEST_F(TlsServerTest, StopEndsKeptAliveTlsConnections) {
    ASSERT_TRUE(Have("python3")) << "python3 is missing: scripts/install-deps --tests installs it";
    program.Set("GENERAL", "Timeout", "60000");
    ASSERT_TRUE(program.Start());
    // Keeps its connection after one answer and reports when the server ends it.
    const std::string script =
        "import http.client, ssl, sys\n"
        "context = ssl.create_default_context(cafile=sys.argv[1])\n"
        "c = http.client.HTTPSConnection('127.0.0.1', int(sys.argv[2]), context=context)\n"
        "c.request('GET', '/a.txt', headers={'Connection': 'Keep-Alive'})\n"
        "print(c.getresponse().read().decode(), end='', flush=True)\n"
        "c.sock.settimeout(20)\n"
        "try:\n"
        "    print('closed' if c.sock.recv(1) == b'' else 'data')\n"
        "except (ssl.SSLError, OSError) as error:\n"
        "    print('closed' if not isinstance(error, TimeoutError) else 'timed out')\n";
    std::ofstream(program.Path() + "/idle.py") << script;
    const std::string command = "python3 " + program.Path() + "/idle.py " + program.Certificate() +
                                " " + std::to_string(program.Port());
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, client), nullptr);
    EXPECT_STREQ(line, "hello over tls\n");
    const auto start = std::chrono::steady_clock::now();
    program.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_NE(fgets(line, sizeof line, client), nullptr);
    EXPECT_STREQ(line, "closed\n");
    pclose(client);
}

TEST_F(TlsServerTest, ASlowViewerGetsTheStreamIntactOverTls) {
    ASSERT_TRUE(Have("python3")) << "python3 is missing: scripts/install-deps --tests installs it";
    ASSERT_TRUE(program.Start());
    std::atomic<bool> feeding{true};
    std::thread camera([&] {
        for (unsigned n = 1; feeding; ++n) {
            program.ShowFrame(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(66));
        }
    });
    // A small receive buffer read slowly: the server's socket fills, so its
    // TLS sends stop part-way and are taken up again once there is room.
    const std::string script =
        "import socket, ssl, sys, time\n"
        "context = ssl.create_default_context(cafile=sys.argv[1])\n"
        "raw = socket.socket()\n"
        "raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)\n"
        "raw.connect(('127.0.0.1', int(sys.argv[2])))\n"
        "s = context.wrap_socket(raw, server_hostname='127.0.0.1')\n"
        "s.sendall(('GET ' + sys.argv[3] + ' HTTP/1.0\\r\\n\\r\\n').encode())\n"
        "data = b''\n"
        "end = time.time() + 3\n"
        "while time.time() < end:\n"
        "    data += s.recv(4096)\n"
        "    time.sleep(0.01)\n"
        "head, _, rest = data.partition(b'\\r\\n\\r\\n')\n"
        "boundary = head.split(b'boundary=')[1].split(b'\\r\\n')[0]\n"
        "parts = intact = 0\n"
        "while True:\n"
        "    start = rest.find(b'--' + boundary + b'\\r\\n')\n"
        "    headEnd = rest.find(b'\\r\\n\\r\\n', start)\n"
        "    if start < 0 or headEnd < 0: break\n"
        "    length = int(rest[start:headEnd].split(b'Content-Length: ')[1].split(b'\\r\\n')[0])\n"
        "    body = rest[headEnd + 4:headEnd + 4 + length]\n"
        "    if len(body) < length: break\n"
        "    parts += 1\n"
        "    intact += body[:2] == b'\\xff\\xd8' and body[-2:] == b'\\xff\\xd9' and \\\n"
        "        rest[headEnd + 4 + length:headEnd + 6 + length] == b'\\r\\n'\n"
        "    rest = rest[headEnd + 4 + length:]\n"
        "print(parts, intact, len(data))\n";
    std::ofstream(program.Path() + "/stream.py") << script;
    int status = -1;
    const std::string output = RunCommand(
        "python3 " + program.Path() + "/stream.py " + program.Certificate() + " " +
            std::to_string(program.Port()) +
            " '/stream.mjpg?user=viewer&digest=" + program.Digest() + "&width=640&height=480'",
        &status);
    feeding = false;
    camera.join();
    ASSERT_EQ(status, 0) << output;
    int parts = 0, intact = 0;
    long bytes = 0;
    std::istringstream(output) >> parts >> intact >> bytes;
    SCOPED_TRACE(output);
    EXPECT_GE(parts, 3);
    EXPECT_EQ(intact, parts);
}

// Requests sent together reach the server in one TLS record: the second and
// third wait decrypted in the session, or behind the first in the request's
// buffer, where no readiness of the socket shows them.
TEST_F(TlsServerTest, RequestsSentTogetherAreAnsweredInOrder) {
    ASSERT_TRUE(Have("python3")) << "python3 is missing: scripts/install-deps --tests installs it";
    std::ofstream(program.Root() + "/b.txt") << "bee";
    ASSERT_TRUE(program.Start());
    const std::string script =
        "import socket, ssl, sys\n"
        "context = ssl.create_default_context(cafile=sys.argv[1])\n"
        "s = context.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[2]))),\n"
        "                        server_hostname='127.0.0.1')\n"
        "keep = ' HTTP/1.0\\r\\nConnection: Keep-Alive\\r\\n\\r\\n'\n"
        "s.sendall(('GET /b.txt' + keep + 'GET /a.txt' + keep +\n"
        "           'GET /b.txt HTTP/1.0\\r\\n\\r\\n').encode())\n"
        "data = b''\n"
        "while True:\n"
        "    chunk = s.recv(65536)\n"
        "    if not chunk: break\n"
        "    data += chunk\n"
        "while data:\n"
        "    head, _, rest = data.partition(b'\\r\\n\\r\\n')\n"
        "    length = int(head.split(b'Content-Length: ')[1].split(b'\\r\\n')[0])\n"
        "    print(head.split(b'\\r\\n')[0].decode(), repr(rest[:length]))\n"
        "    data = rest[length:]\n";
    std::ofstream(program.Path() + "/together.py") << script;
    int status = -1;
    const std::string output =
        RunCommand("timeout 20 python3 " + program.Path() + "/together.py " +
                       program.Certificate() + " " + std::to_string(program.Port()),
                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output,
              "HTTP/1.0 200 OK b'bee'\n"
              "HTTP/1.0 200 OK b'hello over tls\\n'\n"
              "HTTP/1.0 200 OK b'bee'\n");
}

TEST(TlsSettings, AKeyWithoutItsCertificateIsAClearFailure) {
    ProgramFolder program;
    program.Set("TLS", "Enable", "1");
    std::ofstream(program.Key()) << "not a key\n";
    EXPECT_FALSE(program.Start());
    EXPECT_EQ(
        CountContaining(program.Log().Entries(), "Failed to set up TLS: the certificate " +
                                                     program.Certificate() + " cannot be used"),
        1);
    // Nothing made over what the user has.
    EXPECT_EQ(FileText(program.Key()), "not a key\n");
}

TEST(TlsSettings, TlsOffMakesNoCertificate) {
    ProgramFolder program;
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(CountContaining(program.Log().Entries(), "HTTPS"), 0);
    EXPECT_NE(access(program.Certificate().c_str(), F_OK), 0);
}

}  // namespace
