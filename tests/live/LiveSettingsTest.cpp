// The LIVE section of WebServer.config.xml: defaults for what is missing, and
// values no encoder or socket can take refused with a line for the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CXmlConfig.h"
#include "LiveSettings.h"

namespace {

// Round-trips one XML fragment through a real file, so the test covers the parsing by CXmlConfig
// as well as the checks in ReadLiveSettings. The fragment goes in unescaped between the WebServer
// tags and must therefore be well-formed itself; an empty one leaves a document with no LIVE
// section.
CLiveSettings Read(const std::string& live, std::string* problems) {
    const std::string path = testing::TempDir() + "live_settings.xml";
    // The stream is a temporary, destroyed at the end of this statement: the text is flushed and
    // the file closed before the config reads it. Opening truncates, so nothing of an earlier case
    // remains.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"windows-1252\"?><WebServer>" << live
                        << "</WebServer>";
    CXmlConfig config;
    config.SetPath(path);
    CLiveSettings settings = ReadLiveSettings(config, problems);
    // Only after the settings have been read, as the config works from this path.
    std::remove(path.c_str());
    return settings;
}

}  // namespace

TEST(LiveSettings, ReadsTheSectionWithDefaultsAndRefusesValuesOutOfRange) {
    struct Case {
        const char* live;
        int port, bitrate, keyInterval;
        // Compared as a whole, final newline included, so an extra line fails the case just as a
        // missing one does.
        const char* problem;  // empty: none
        // The default lets rows without a STUN server leave it out; the rows with a refused
        // address rely on it too, since they expect an empty result.
        const char* stun = "";
    };
    // A refused value falls back alone: port 70000 gives 8554 and one line, while bitrate and
    // interval keep 400 and 2. Zero is a valid port but lies below the lowest bitrate (16) and
    // interval (1). A STUN address needs the stun scheme, a host and a port in range, and is
    // quoted in the message exactly as written, even with a quote mark inside.
    const Case cases[] = {
        {"", 8554, 400, 2, ""},
        {"<LIVE><RtspPort>9554</RtspPort><H264Bitrate>1500</H264Bitrate>"
         "<KeyFrameInterval>4</KeyFrameInterval></LIVE>",
         9554, 1500, 4, ""},
        {"<LIVE><RtspPort>0</RtspPort></LIVE>", 0, 400, 2, ""},
        {"<LIVE><RtspPort>70000</RtspPort></LIVE>", 8554, 400, 2,
         "LIVE/RtspPort: 70000 is outside 0 to 65535, 8554 is used\n"},
        {"<LIVE><RtspPort>-1</RtspPort></LIVE>", 8554, 400, 2,
         "LIVE/RtspPort: -1 is outside 0 to 65535, 8554 is used\n"},
        {"<LIVE><H264Bitrate>0</H264Bitrate></LIVE>", 8554, 400, 2,
         "LIVE/H264Bitrate: 0 is outside 16 to 100000, 400 is used\n"},
        {"<LIVE><KeyFrameInterval>0</KeyFrameInterval></LIVE>", 8554, 400, 2,
         "LIVE/KeyFrameInterval: 0 is outside 1 to 60, 2 is used\n"},
        {"<LIVE><StunServer>stun://stun.example.org:3478</StunServer></LIVE>", 8554, 400, 2, "",
         "stun://stun.example.org:3478"},
        {"<LIVE><StunServer>stun://192.0.2.7:19302</StunServer></LIVE>", 8554, 400, 2, "",
         "stun://192.0.2.7:19302"},
        {"<LIVE><StunServer>stun.example.org:3478</StunServer></LIVE>", 8554, 400, 2,
         "LIVE/StunServer: \"stun.example.org:3478\" is not of the form stun://host:port, no STUN server is used\n"},
        {"<LIVE><StunServer>turn://relay.example.org:3478</StunServer></LIVE>", 8554, 400, 2,
         "LIVE/StunServer: \"turn://relay.example.org:3478\" is not of the form stun://host:port, no STUN server is used\n"},
        {"<LIVE><StunServer>stun://stun.example.org</StunServer></LIVE>", 8554, 400, 2,
         "LIVE/StunServer: \"stun://stun.example.org\" is not of the form stun://host:port, no STUN server is used\n"},
        {"<LIVE><StunServer>stun://stun.example.org:70000</StunServer></LIVE>", 8554, 400, 2,
         "LIVE/StunServer: \"stun://stun.example.org:70000\" is not of the form stun://host:port, no STUN server is used\n"},
        {"<LIVE><StunServer>stun://a\" b:3478</StunServer></LIVE>", 8554, 400, 2,
         "LIVE/StunServer: \"stun://a\" b:3478\" is not of the form stun://host:port, no STUN server is used\n"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its XML; the first row's label is empty.
        SCOPED_TRACE(c.live);
        // New for each row, so the text compared below comes from this read alone.
        std::string problems;
        const CLiveSettings s = Read(c.live, &problems);
        EXPECT_EQ(s.RtspPort, c.port);
        EXPECT_EQ(s.H264Bitrate, c.bitrate);
        EXPECT_EQ(s.KeyFrameInterval, c.keyInterval);
        EXPECT_EQ(s.StunServer, c.stun);
        EXPECT_EQ(problems, c.problem);
    }
}
