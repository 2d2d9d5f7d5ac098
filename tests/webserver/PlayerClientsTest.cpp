// Players and scripts log on the usual way: Basic credentials of the web
// login read the live stream and the still picture of a running server on
// 127.0.0.1, by hand, with curl and with ffmpeg; pictures decoded again with djpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "ExternalDecoder.h"
#include "StreamFixture.h"

namespace {

using namespace lhtest;

const char kCredentials[] = "Authorization: Basic d2VidXNlcjpzZWNyZXQ=";  // webuser:secret

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

// The first part's JPEG of a saved stream, by the part's declared length.
std::vector<std::uint8_t> FirstPart(const std::vector<std::uint8_t>& stream) {
    const std::string text(stream.begin(), stream.end());
    const std::size_t length = text.find("Content-Length: ");
    const std::size_t body = text.find("\r\n\r\n", length);
    if (length == std::string::npos || body == std::string::npos) return {};
    const std::size_t size = std::stoul(text.substr(length + 16));
    if (body + 4 + size > stream.size()) return {};
    return {stream.begin() + body + 4, stream.begin() + body + 4 + size};
}

int CountOf(const std::vector<std::uint8_t>& bytes, const std::string& token) {
    const std::string text(bytes.begin(), bytes.end());
    int count = 0;
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        ++count;
    }
    return count;
}

class PlayerClientsTest : public StreamServerTest {
protected:
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST_F(PlayerClientsTest, BasicCredentialsStreamLivePartsAtTheAskedSize) {
    Start();
    FeedFrames(320, 240, 40);
    struct Case {
        const char* query;
        int width, height;
    };
    for (const Case& c : {Case{"", 320, 240}, Case{"?w=160&h=120", 160, 120},
                          Case{"?width=200&height=100", 200, 100}}) {
        SCOPED_TRACE(c.query);
        StreamClient viewer(port, std::string("GET /stream.mjpg") + c.query + " HTTP/1.0\r\n" +
                                      kCredentials);
        ASSERT_EQ(viewer.Head().substr(0, 15), "HTTP/1.0 200 OK");
        for (int i = 0; i < 3; ++i) {
            const auto part = viewer.NextPart();
            ASSERT_TRUE(part.has_value()) << "part " << i;
            const auto decoded = DecodeWith("djpeg -pnm", *part);
            ASSERT_TRUE(decoded.has_value()) << "part " << i;
            EXPECT_EQ(decoded->width, c.width);
            EXPECT_EQ(decoded->height, c.height);
            // Each part tells when its frame was taken: live, by the server's clock.
            EXPECT_NEAR(viewer.LastCaptureTime(), WallSeconds(), 1.0) << "part " << i;
        }
    }
}

TEST_F(PlayerClientsTest, CurlReadsTheStreamWithALoginAndIsRefusedAWrongOne) {
    ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps --tests installs it";
    Start();
    FeedFrames(320, 240, 40);
    int status = -1;
    // -u, and the login in the address as players take it.
    const std::string saved = folder.Path() + "/stream.bin";
    for (const std::string& command :
         {"curl -sS -u webuser:secret --max-time 2 -o " + saved + " " + Base() + "/stream.mjpg",
          "curl -sS --max-time 2 -o " + saved + " 'http://webuser:secret@127.0.0.1:" +
              std::to_string(port) + "/stream.mjpg?w=160&h=120'"}) {
        SCOPED_TRACE(command);
        RunCommand(command, &status);
        EXPECT_NE(status, 0) << "a live stream ends only at curl's time limit";
        const std::vector<std::uint8_t> stream = ReadBytes(saved);
        EXPECT_GE(CountOf(stream, "--lookhavenframe"), 5);
        const auto decoded = DecodeWith("djpeg -pnm", FirstPart(stream));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, command.find("w=160") == std::string::npos ? 320 : 160);
    }
    const std::string refused = RunCommand("curl -s -u webuser:guess --max-time 2 -o /dev/null "
                                           "-w '%{http_code}' " + Base() + "/stream.mjpg",
                                           &status);
    EXPECT_EQ(refused, "401");
    // A challenged curl answers with the login it was given.
    const std::string challenged =
        RunCommand("curl -sSI --anyauth -u webuser:secret " + Base() + "/snapshot.jpg", &status);
    EXPECT_NE(challenged.find("HTTP/1.0 200 OK"), std::string::npos) << challenged;
}

TEST_F(PlayerClientsTest, FfmpegReadsTheStreamWithTheLoginInTheAddress) {
    ASSERT_TRUE(Have("ffmpeg")) << "ffmpeg is missing: scripts/install-deps --tests installs it";
    Start();
    FeedFrames(320, 240, 40);
    // ffmpeg sends no credentials until the challenge asks for them.
    const std::string frames = folder.Path() + "/frame%02d.jpg";
    int status = -1;
    const std::string output = RunCommand(
        "ffmpeg -nostdin -loglevel error -use_wallclock_as_timestamps 1 -i "
        "'http://webuser:secret@127.0.0.1:" + std::to_string(port) +
            "/stream.mjpg' -frames:v 5 -c copy -f image2 '" + frames + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;
    for (int i = 1; i <= 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
        const auto decoded = DecodeWith("djpeg -pnm", ReadBytes(folder.Path() + name));
        ASSERT_TRUE(decoded.has_value()) << name;
        EXPECT_EQ(decoded->width, 320);
        EXPECT_EQ(decoded->height, 240);
    }
}

TEST_F(PlayerClientsTest, TheSnapshotDecodesAtTheFrameSizeOrTheAskedOne) {
    ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps --tests installs it";
    Start();
    web.SetPicture(NumberedFrame(320, 240, 3), 240, 320);
    struct Case {
        const char* query;
        int width, height;
    };
    const std::string saved = folder.Path() + "/snapshot.jpg";
    for (const Case& c : {Case{"", 320, 240}, Case{"?w=160&h=120", 160, 120},
                          Case{"?w=0&h=0", 320, 240}, Case{"?w=640&h=480", 320, 240}}) {
        SCOPED_TRACE(c.query);
        int status = -1;
        const std::string type = RunCommand("curl -sS --fail -u webuser:secret -o " + saved +
                                                " -w '%{content_type}' '" + Base() +
                                                "/snapshot.jpg" + c.query + "'",
                                            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(type, "image/jpeg");
        const auto decoded = DecodeWith("djpeg -pnm", ReadBytes(saved));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
    }
}

}  // namespace
