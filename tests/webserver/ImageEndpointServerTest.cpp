// The image endpoints of a running server on 127.0.0.1: credentials, sizes,
// formats decoded again by independent decoders, content types from the MIME
// map, HEAD, the answers before the first frame and the access-log lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

#include "ExternalDecoder.h"
#include "Md5.h"
#include "TestSupport.h"
#include "WebServer.h"

namespace {

using namespace lhtest;

const char kUser[] = "webuser";
const char kPassword[] = "secret";

std::string Digest(const std::string& text) {
    std::string digest;
    EXPECT_TRUE(Md5HexDigest(text, digest));
    return digest;
}

std::string LowerCase(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using MimeEntries = std::vector<std::pair<std::string, std::string>>;

// The keys are file extensions in upper case. The format tests expect exactly these types back in
// Content-Type.
const MimeEntries kImageTypes = {{"JPG", "image/jpeg"},
                                 {"PNG", "image/png"},
                                 {"GIF", "image/gif"},
                                 {"WBMP", "image/vnd.wap.wbmp"}};

// Builds the settings with one MIME element per entry, numbered from MIME1, and with a count that
// matches. Two entries give MIME1 and MIME2 and a count of 2. The texts go in unescaped, so they
// must not hold XML markup.
std::string SettingsFile(const MimeEntries& mime) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<WebServer><GENERAL>"
        "<Directories>1</Directories><ThreadPoolSize>2</ThreadPoolSize>"
        "<MimeRegistred>" +
        std::to_string(mime.size()) +
        "</MimeRegistred></GENERAL>"
        "<DIR0><Alias>/</Alias><DefaultFile>index.html</DefaultFile></DIR0><MIME>";
    for (std::size_t i = 0; i < mime.size(); ++i) {
        const std::string name = "MIME" + std::to_string(i + 1);
        text += "<" + name + "><KEY>" + mime[i].first + "</KEY><VALUE>" + mime[i].second +
                "</VALUE></" + name + ">";
    }
    return text + "</MIME></WebServer>\n";
}

struct Response {
    std::string statusLine;  // with its "\r\n"
    std::map<std::string, std::string> headers;
    std::string head;
    std::vector<std::uint8_t> body;
};

// Splits an answer at its first blank line. Without one, everything stays empty, so a cut-off or
// missing answer fails the status line check that follows in the tests.
Response Parse(const std::string& raw) {
    Response response;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return response;
    response.head = raw.substr(0, headEnd + 4);
    response.body.assign(raw.begin() + static_cast<std::ptrdiff_t>(headEnd) + 4, raw.end());
    std::size_t lineEnd = raw.find("\r\n");
    response.statusLine = raw.substr(0, lineEnd + 2);
    // headEnd is the position of the line break that ends the last header. After that header, line
    // becomes headEnd + 2 and the loop ends; with no headers at all it does not run.
    for (std::size_t line = lineEnd + 2; line < headEnd; line = lineEnd + 2) {
        lineEnd = raw.find("\r\n", line);
        const std::string text = raw.substr(line, lineEnd - line);
        const std::size_t colon = text.find(": ");
        // A line without a colon and space is skipped. Of a repeated header the last value is
        // kept, and names are looked up in their exact case.
        if (colon != std::string::npos)
            response.headers[text.substr(0, colon)] = text.substr(colon + 2);
    }
    return response;
}

class ImageEndpointServerTest : public ::testing::Test {
protected:
    // Also runs after a failed assertion, and stops the server while the log and the folder it was
    // given still exist. In the access log test this is the second stop.
    ~ImageEndpointServerTest() override { web.StopServer(); }

    // The files are written before InitServer so that the settings are there to be read. No
    // picture is set, which leaves the server in the state before its first frame.
    void Start(const MimeEntries& mime = kImageTypes) {
        folder.Write("WebServer.config.xml", SettingsFile(mime));
        // An ordinary file named like the image endpoint, used to tell the two apart.
        folder.Write("root/image", "a file named image\n");
        web.SetSettingsFolder(folder.Path());
        // The server is given the digest of the password, not the password itself.
        ASSERT_TRUE(web.InitServer(&log.Log(), "127.0.0.1", port, folder.Path() + "/root", kUser,
                                   Digest(kPassword), false));
    }
    void StartWithFrame(const MimeEntries& mime = kImageTypes) {
        Start(mime);
        Image frame(320, 240);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Colour changes with both coordinates, so the picture is not one flat area. The
                // cast wraps beyond 255: x = 300 gives 44.
                frame.SetPixelColor(
                    x, y, BgrColor{static_cast<std::uint8_t>(x), 40, static_cast<std::uint8_t>(y)});
            }
        }
        // The size is passed as 240, 320, the reverse of the order the Image constructor takes.
        web.SetPicture(std::make_shared<const Image>(frame), 240, 320);
    }

    // Takes the request line without its line break and sends no headers after it. The answer is
    // complete only when the server closes the connection, so this suits requests whose answer
    // ends by itself.
    Response Fetch(const std::string& requestLine) {
        int client = ConnectLoopback(port);
        EXPECT_GE(client, 0);
        SendAll(client, requestLine + "\r\n\r\n");
        const std::string raw = ReadUntilClosed(client);
        close(client);
        return Parse(raw);
    }

    TempFolder folder;
    TestLog log;
    uint16_t port = FreeLoopbackPort();
    CWebServer web;
    const std::string digest = Digest(kPassword);
};

TEST_F(ImageEndpointServerTest, JpegScalesDownToTheRequestAndKeepsTheFrameOtherwise) {
    StartWithFrame();
    // Each side is limited on its own and the proportions are not kept: 100 x 480 gives 100 x 240,
    // since only the height exceeds the frame. A side of 0 stands for the frame's side.
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // No side past the frame's: a huge asked side costs one frame-size encode.
    for (const Case& c : {Case{160, 120, 160, 120}, Case{640, 480, 320, 240}, Case{0, 0, 320, 240},
                          Case{100, 480, 100, 240}, Case{319, 210000, 319, 240}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // This endpoint's name ends in an encoded space, and its parameters are separated by
        // encoded spaces, not by "&".
        const Response response = Fetch("GET /image%20?user=webuser%20digest=" + digest +
                                        "%20width=" + std::to_string(c.width) +
                                        "%20height=" + std::to_string(c.height) + " HTTP/1.0");
        ASSERT_EQ(response.statusLine, "HTTP/1.0 200 OK\r\n");
        EXPECT_EQ(response.headers.at("Content-Type"), "image/jpeg");
        EXPECT_EQ(response.headers.at("Content-Length"), std::to_string(response.body.size()));
        // An expiry equal to the date makes the picture stale at once, so a cache does not go on
        // showing an old frame.
        EXPECT_EQ(response.headers.at("Expires"), response.headers.at("Date"));
        // The size is read from the decoded picture, so a correct header alone is not enough to
        // pass.
        const auto decoded = DecodeWith("djpeg -pnm", response.body);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.expectedWidth);
        EXPECT_EQ(decoded->height, c.expectedHeight);
    }
}

// A login in the query and no size gives the frame's size; the older
// addresses keep reading such a query as they always have: without a digest.
TEST_F(ImageEndpointServerTest, PlayerAddressesTakeAQueryLoginWithoutASize) {
    StartWithFrame();
    // The digest must be accepted in either case.
    for (const std::string& digestSent : {digest, LowerCase(digest)}) {
        const Response snapshot =
            Fetch("GET /snapshot.jpg?user=webuser&digest=" + digestSent + " HTTP/1.0");
        ASSERT_EQ(snapshot.statusLine, "HTTP/1.0 200 OK\r\n") << snapshot.head;
        EXPECT_EQ(snapshot.headers.at("Content-Type"), "image/jpeg");
        const auto decoded = DecodeWith("djpeg -pnm", snapshot.body);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, 320);
        EXPECT_EQ(decoded->height, 240);
    }
    // HEAD asks for the header alone, so the test does not have to read a stream of pictures.
    const Response stream = Fetch("HEAD /stream.mjpg?user=webuser&digest=" + digest + " HTTP/1.0");
    EXPECT_EQ(stream.statusLine, "HTTP/1.0 200 OK\r\n") << stream.head;
    // Only the beginning is compared, because a multipart type is followed by its boundary
    // parameter.
    EXPECT_EQ(stream.headers.at("Content-Type").rfind("multipart/x-mixed-replace", 0), 0u);
    EXPECT_EQ(
        Fetch("GET /snapshot.jpg?user=webuser&digest=" + Digest("guess") + " HTTP/1.0").statusLine,
        "HTTP/1.0 401 Unauthorized\r\n");
    // The login is right and works for /snapshot.jpg above, but this address refuses it without a
    // size. The next tests show the same digest accepted here once width and height follow.
    EXPECT_EQ(Fetch("GET /image.png?user=webuser&digest=" + digest + " HTTP/1.0").statusLine,
              "HTTP/1.0 401 Unauthorized\r\n");
}

TEST_F(ImageEndpointServerTest, ImageWithoutTheSpaceIsAFileOfTheDirectories) {
    StartWithFrame();
    // Without the encoded space the path names the file in the root folder. The size in the query
    // has no effect, and the file comes back unchanged.
    const Response response =
        Fetch("GET /image?user=webuser%20digest=" + digest + "%20width=1%20height=1 HTTP/1.0");
    ASSERT_EQ(response.statusLine, "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "a file named image\n");
}

TEST_F(ImageEndpointServerTest, EachEndpointAnswersItsFormatToTheRightCredentials) {
    StartWithFrame();
    struct Case {
        std::string request;
        const char* type;
        const char* decoder;
        int width, height;
    };
    // The last three requests name no size and get the fixed one of their format: 90 x 70 for WBMP
    // and 90 x 90 for GIF. The trailing "&" of the last request is enough to end its password,
    // although no parameter follows.
    const Case cases[] = {
        // the digest is upper-cased before it is compared
        {"/image.png?user=webuser&digest=" + LowerCase(digest) + "&width=160&height=120",
         "image/png", "pngtopnm", 160, 120},
        {"/image.wml?user=webuser&password=secret", "image/vnd.wap.wbmp", "wbmptopbm", 90, 70},
        {"/image.chtml?user=webuser&password=secret&show=1", "image/gif", "giftopnm", 90, 90},
        {"/image.xhtml?user=webuser&password=secret&", "image/gif", "giftopnm", 90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const Response response = Fetch("GET " + c.request + " HTTP/1.0");
        ASSERT_EQ(response.statusLine, "HTTP/1.0 200 OK\r\n");
        EXPECT_EQ(response.headers.at("Content-Type"), c.type);
        // Each format goes through a decoder of its own, so data in another format than the
        // Content-Type says would not decode.
        const auto decoded = DecodeWith(c.decoder, response.body);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
    }
}

TEST_F(ImageEndpointServerTest, WrongCredentialsGetThePlain401WithoutAChallenge) {
    StartWithFrame();
    // Most requests spoil one thing in an otherwise accepted query: the user, the digest, the case
    // of a name or password, or the digest's length by dropping its first character.
    const std::string requests[] = {
        "/image%20?user=someone%20digest=" + digest + "%20width=160%20height=120",
        "/image%20?user=webuser%20digest=" + Digest("wrong") + "%20width=160%20height=120",
        "/image.png?user=WebUser&digest=" + digest + "&width=160&height=120",
        "/image.png?user=webuser&digest=" + digest.substr(1) + "&width=160&height=120",
        // the WBMP password takes a third parameter into it
        "/image.wml?user=webuser&password=secret&x=1",
        "/image.wml?user=webuser&password=Secret",
        // the GIF password needs a parameter after it
        "/image.chtml?user=webuser&password=secret",
        "/image.xhtml?user=webuser&password=secret",
        "/image.xhtml?user=other&password=secret&show=1",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        const Response response = Fetch("GET " + request + " HTTP/1.0");
        EXPECT_EQ(response.statusLine, "HTTP/1.0 401 Unauthorized\r\n");
        // Without this header a browser has no reason to open its login dialog; the caller just
        // sees the refusal.
        EXPECT_EQ(response.head.find("WWW-Authenticate"), std::string::npos) << response.head;
    }
}

TEST_F(ImageEndpointServerTest, EveryEndpointAnswers400BeforeTheFirstFrame) {
    // Start, not StartWithFrame: there is no picture yet. The credentials below are right, so the
    // 400 comes from the missing frame and not from the login.
    Start();
    const std::string requests[] = {
        "/image%20?user=webuser%20digest=" + digest + "%20width=160%20height=120",
        "/image.png?user=webuser&digest=" + digest + "&width=160&height=120",
        "/image.wml?user=webuser&password=secret",
        "/image.chtml?user=webuser&password=secret&show=1",
        "/image.xhtml?user=webuser&password=secret&show=1",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Fetch("GET " + request + " HTTP/1.0").statusLine, "HTTP/1.0 400 Bad Request\r\n");
    }
}

TEST_F(ImageEndpointServerTest, WithoutTheImageEntriesTheTypeIsOctetStream) {
    // The map has an entry, but none for PNG, so this tests a failed lookup and not an empty map.
    // The picture is still sent, only under the general type.
    StartWithFrame({{"HTML", "text/html"}});
    const Response response =
        Fetch("GET /image.png?user=webuser&digest=" + digest + "&width=16&height=12 HTTP/1.0");
    ASSERT_EQ(response.statusLine, "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(response.headers.at("Content-Type"), "application/octet-stream");
}

TEST_F(ImageEndpointServerTest, HeadSendsTheHeaderWithTheImageLengthOnly) {
    StartWithFrame();
    // Both requests share one target and the frame does not change between them, so the encoded
    // lengths can be compared.
    const std::string target = "/image.png?user=webuser&digest=" + digest + "&width=64&height=48";
    const Response get = Fetch("GET " + target + " HTTP/1.0");
    const Response head = Fetch("HEAD " + target + " HTTP/1.0");
    ASSERT_EQ(head.statusLine, "HTTP/1.0 200 OK\r\n");
    EXPECT_TRUE(head.body.empty());
    // An empty GET body would let a length of 0 pass the comparison below without proving
    // anything.
    ASSERT_FALSE(get.body.empty());
    EXPECT_EQ(head.headers.at("Content-Length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.headers.at("Content-Type"), "image/png");
}

TEST_F(ImageEndpointServerTest, AccessLogHidesPasswordsAndDigests) {
    StartWithFrame();
    const std::string lowerDigest = LowerCase(digest);
    // The digest is sent in lower case here and as computed in the next request, so hiding must
    // work for both spellings.
    Fetch("GET /image.png?user=webuser&digest=" + lowerDigest + "&width=16&height=12 HTTP/1.0");
    Fetch("GET /image%20?user=webuser%20digest=" + digest + "%20width=16%20height=12 HTTP/1.0");
    // The password of this endpoint reaches to the end of the query, so "&more=secret" belongs to
    // it. The login fails with 401, and the log must hide all of it, not just the part before the
    // "&".
    Fetch("GET /image.wml?user=webuser&password=secret&more=secret HTTP/1.0");
    Fetch("GET /image.chtml?user=webuser&password=secret HTTP/1.0");
    Fetch("GET /image.xhtml?user=webuser&password=secret&show=1 HTTP/1.0");
    // Fetch returns when the connection closes, which does not show that its log entry is written,
    // so the log is read only after the stop.
    web.StopServer();

    // What follows the password shows where hiding ends: the WBMP line loses the rest of its
    // query, while the XHTML line keeps "&show=1". Refused requests are logged like served ones.
    // The text after the status is not compared.
    const std::vector<std::string> expected = {
        "\"GET /image.png?user=webuser&digest=***&width=16&height=12 HTTP/1.0\" 200 ",
        "\"GET /image%20?user=webuser%20digest=***%20width=16%20height=12 HTTP/1.0\" 200 ",
        "\"GET /image.wml?user=webuser&password=*** HTTP/1.0\" 401 ",
        "\"GET /image.chtml?user=webuser&password=*** HTTP/1.0\" 401 ",
        "\"GET /image.xhtml?user=webuser&password=***&show=1 HTTP/1.0\" 200 ",
    };
    const std::vector<std::string> entries = log.Entries();
    for (const std::string& line : expected) {
        bool found = false;
        for (const std::string& entry : entries) {
            // The entry must begin with the client address; the time inside the bracket is left
            // open, and the order of the entries does not matter.
            found = found || (entry.rfind("127.0.0.1 - - [", 0) == 0 &&
                              entry.find(line) != std::string::npos);
        }
        EXPECT_TRUE(found) << line;
    }
    // Looks through every log entry, not just the access lines, so a password or digest in any
    // other message fails the test too.
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find(digest), std::string::npos) << entry;
        EXPECT_EQ(entry.find(lowerDigest), std::string::npos) << entry;
        EXPECT_EQ(entry.find(kPassword), std::string::npos) << entry;
    }
}

}  // namespace
