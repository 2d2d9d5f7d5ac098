// Start-up from WebServer.config.xml: defaults, failures and the summary.
#include <gtest/gtest.h>

#include "CXmlConfig.h"
#include "NetErrors.h"
#include "Resources.h"
#include "TcpSocket.h"
#include "TestSupport.h"
#include "WebServer.h"

namespace {

using namespace lhtest;


// Each test writes a small settings file into a temporary folder, starts a real web server on a
// loopback port and checks the settings it ends up with, the entries it logs and the message boxes
// it raises. The fixture owns the folder, log, box recorder, port and server, and its helpers
// build the file and run the start. A test that needs settings must call WriteSettings before
// Init, because the start reads the file. Failing starts are judged by the false result together
// with the log, the boxes or the absent server, and successful ones through the settings, the
// server object and the log.
class WebServerTest : public ::testing::Test {
protected:
    WebServerTest() {
        // String 171 gets a known text so that a test can recognise the box by "no dir" without
        // relying on the real resource.
        g_Resources.OverrideForTesting(ResourceKind::String, 171,
                                       std::vector<unsigned char>{'n', 'o', ' ', 'd', 'i', 'r'});
        web.SetSettingsFolder(folder.Path());
    }
    ~WebServerTest() override {
        // Stopping comes first, while the log handed to InitServer still exists. It also runs
        // after a failed start, when there is no server.
        web.StopServer();
        // The overrides sit in a global object and would otherwise carry over into later tests.
        g_Resources.ClearOverrides();
    }
    // The body goes inside the WebServer root element, so callers pass only the sections below it.
    // The file lands in the folder that the constructor gave to SetSettingsFolder.
    void WriteSettings(const std::string& body) {
        folder.Write("WebServer.config.xml",
                     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<WebServer>" + body +
                         "</WebServer>\n");
    }
    // The arguments reappear in the checks: folder plus "/root" as the directory of DIR0, the two
    // strings as user name and password, and the final true as GetWap().
    bool Init(const std::string& bind = "127.0.0.1") {
        return web.InitServer(&log.Log(), bind, port, folder.Path() + "/root", "webuser",
                              "0123ABCD", true);
    }
    // Entries logged by InitServer from "Web server is starting..." on.
    std::vector<std::string> StartEntries() const {
        std::vector<std::string> entries;
        bool started = false;
        for (const LogItem& item : log.Items()) {
            if (item.unit != "WebServer") continue;
            // This check also covers entries logged before the starting line, so a WebServer entry
            // from another function fails the test even if it is not returned.
            EXPECT_EQ(item.function, "CWebServer::InitServer");
            // Once set, the flag stays set. It is updated before the push, so the starting line
            // itself is the first element returned.
            started = started || item.entry == "Web server is starting...\n";
            if (started) entries.push_back(item.entry);
        }
        return entries;
    }

    TempFolder folder;
    TestLog log;
    BoxRecorder boxes;
    uint16_t port = FreeLoopbackPort();
    // Declared last, so it is destroyed first, while the log, recorder and folder are still alive.
    CWebServer web;
};

TEST_F(WebServerTest, WithoutSettingsFileTheStartFailsWithABoxAndNoSocket) {
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.Contains("Could not read any directory settings from the xml file"));
    // An ASSERT is needed here, since the next line indexes the first box and would read past the
    // end of an empty list.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "no dir");
    EXPECT_EQ(web.GetServer(), nullptr);
    EXPECT_LT(ConnectLoopback(port), 0);
}

TEST_F(WebServerTest, WithoutMimeEntriesTheStartFails) {
    // MIME1 is present but MimeRegistred is left out, which shows that an entry without its count
    // is not picked up.
    WriteSettings(
        "<GENERAL><Directories>1</Directories></GENERAL><DIR0><Alias>/</Alias></DIR0>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.Contains("Failed to read any MIME map settings from xml file\n"));
    EXPECT_EQ(web.GetServer(), nullptr);
}

TEST_F(WebServerTest, APortInUseFailsTheStart) {
    // The occupant holds the port until the test ends, so it is still listening when Init tries to
    // use the same one. The settings below have both directories and MIME entries, leaving the
    // port as the cause of failure.
    CTcpSocket occupant;
    occupant.Create();
    occupant.Bind(port, "127.0.0.1");
    occupant.Listen(1);
    WriteSettings(
        "<GENERAL><Directories>1</Directories><ThreadPoolSize>2</ThreadPoolSize>"
        "<MimeRegistred>1</MimeRegistred></GENERAL><DIR0><Alias>/</Alias></DIR0>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.Contains("Failed to start up the web server\n"));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(WebServerTest, DefaultsAndDirectorySections) {
    // Directory sections count from DIR0 while MIME entries count from MIME1. DIR0 omits
    // DefaultFile and DIR1 gives it empty, to tell the two cases apart: the first yields
    // "index.html", the second stays "".
    WriteSettings(
        "<GENERAL><Directories>3</Directories><MimeRegistred>1</MimeRegistred>"
        "<KeepAlives>TRUE</KeepAlives></GENERAL>"
        "<DIR0><Alias>/</Alias><DirectoryListing>1</DirectoryListing></DIR0>"
        "<DIR1><Alias>images</Alias><DefaultFile></DefaultFile><Writable>1</Writable>"
        "<Username>u</Username><Password>p</Password></DIR1>"
        "<DIR2><Alias>/a/b</Alias><Script>1</Script></DIR2>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    // The lines below dereference the settings and the server, so the test must stop here if the
    // start fails.
    ASSERT_TRUE(Init());
    const CHttpServerConfig& s = *web.GetSettings();
    EXPECT_EQ(s.Port, port);
    EXPECT_TRUE(s.Bind);
    EXPECT_EQ(s.BindAddress, "127.0.0.1");
    EXPECT_EQ(s.ThreadPoolSize, 10);
    EXPECT_EQ(s.ServerName, "Vemla/1.62");
    EXPECT_EQ(s.Timeout, 30000);
    EXPECT_EQ(s.WritableTimeout, 10000);
    EXPECT_FALSE(s.KeepAlives);  // the word TRUE reads as 0
    EXPECT_TRUE(s.AllowAnonymous);
    EXPECT_TRUE(s.AllowBasicAuthentication);
    EXPECT_FALSE(s.AllowNTLMAuthentication);
    ASSERT_EQ(s.Directories.size(), 3u);
    const CHttpDirectory& root = *s.Directories[0];
    // Aliases are normalised: "/" becomes a single backslash, "images" gains one on both sides,
    // and "/a/b" has its leading slash replaced and a backslash appended while the inner slash
    // stays.
    EXPECT_EQ(root.GetAlias(), "\\");
    EXPECT_EQ(root.GetDirectory(), folder.Path() + "/root");
    EXPECT_EQ(root.GetDefaultFile(), "index.html");
    EXPECT_TRUE(root.GetDirectoryListing());
    const CHttpDirectory& images = *s.Directories[1];
    EXPECT_EQ(images.GetAlias(), "\\images\\");
    EXPECT_EQ(images.GetDefaultFile(), "");
    EXPECT_TRUE(images.GetWritable());
    EXPECT_FALSE(images.GetScript());
    EXPECT_EQ(s.Directories[2]->GetAlias(), "\\a/b\\");
    EXPECT_TRUE(s.Directories[2]->GetScript());
    EXPECT_EQ(web.GetServer()->GetUserName(), "webuser");
    EXPECT_EQ(web.GetServer()->GetPassword(), "0123ABCD");
    EXPECT_TRUE(web.GetServer()->GetWap());

    auto entries = StartEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Thread pool size: 10\n"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Binding to local address: 127.0.0.1\n"),
              1);
    // A real connection shows that the port is being listened on, which the settings and log alone
    // would not.
    int client = ConnectLoopback(port);
    EXPECT_GE(client, 0);
    close(client);
}

TEST_F(WebServerTest, NegativeDirectoryCountStartsWithoutDirectories) {
    // The std::string wrapper is required because two string literals cannot be joined with +.
    WriteSettings(std::string("<GENERAL><Directories>-2</Directories><MimeRegistred>1</MimeRegistred>"
                              "<ThreadPoolSize>1</ThreadPoolSize></GENERAL>") +
                  "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    ASSERT_TRUE(Init());
    EXPECT_TRUE(web.GetSettings()->Directories.empty());
}

TEST_F(WebServerTest, TheSummaryListsTheEffectiveSettingsInOrder) {
    WriteSettings(
        "<GENERAL><Directories>1</Directories><MimeRegistred>1</MimeRegistred>"
        "<DNSLookup>1</DNSLookup><Timeout>5000</Timeout><WritableTimeout>2000</WritableTimeout>"
        "<MaxStreams>25</MaxStreams>"
        "<ServerName>Test/1.0</ServerName><ThreadPoolSize>3</ThreadPoolSize>"
        "<EnableThreadLifetime>1</EnableThreadLifetime><ThreadLifetime>60</ThreadLifetime>"
        "<KeepAlives>1</KeepAlives><AutoExpire>1</AutoExpire><AllowDeletes>1</AllowDeletes>"
        "<AllowAnonymous>0</AllowAnonymous><AllowBasicAuthentication>1</AllowBasicAuthentication>"
        "<AllowNTLMAuthentication>1</AllowNTLMAuthentication></GENERAL>"
        "<DIR0><Alias>/</Alias></DIR0>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    ASSERT_TRUE(Init());
    // The whole vector is compared, so a missing, extra, reordered or reworded entry fails the
    // test. UseIOCPQueue is not set, which gives the Directed queue line.
    const std::vector<std::string> expected = {
        "Web server is starting...\n",
        "Listening for incoming connections on port " + std::to_string(port) + "\n",
        "Reverse DNS lookups will be performed on client requests\n",
        "Binding to local address: 127.0.0.1\n",
        "Client idle timeout: 5000 ms\n",
        "Client write timeout: 2000 ms\n",
        "Maximum live streams: 25\n",
        "Configured Server Name: Test/1.0\n",
        "Thread pool size: 3\n",
        "Threads in the thread pool will be recycled every 60 minute(s)\n",
        "Using Directed Thread pool queue\n",
        "Using Keep Alives\n",
        "Reponses will be marked with an immediate \"Expires\" header\n",
        "HTTP DELETE verb will be allowed\n",
        "CGI support is disabled in this configuration\n",
        "ISAPI support is disabled in this configuration\n",
        "Anonymous Connections are not allowed\n",
        "Basic Authentication allowed\n",
        "NTLM Authentication allowed\n",
    };
    EXPECT_EQ(StartEntries(), expected);
}

TEST_F(WebServerTest, TheOtherBranchesOfTheSummary) {
    WriteSettings(
        "<GENERAL><Directories>1</Directories><MimeRegistred>1</MimeRegistred>"
        "<ThreadPoolSize>2</ThreadPoolSize><UseIOCPQueue>1</UseIOCPQueue>"
        "<KeepAlives>0</KeepAlives><AllowBasicAuthentication>0</AllowBasicAuthentication>"
        "</GENERAL><DIR0><Alias>/</Alias></DIR0>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    ASSERT_TRUE(Init());
    // Six of the 19 lines in the previous test have no counterpart here, leaving 13: DNS lookups,
    // thread recycling, keep alives, the Expires header, Basic and NTLM are simply not mentioned
    // when off. Deletes and anonymous access are reported either way. The timeouts, stream limit
    // and server name are defaults, as the file omits them.
    const std::vector<std::string> expected = {
        "Web server is starting...\n",
        "Listening for incoming connections on port " + std::to_string(port) + "\n",
        "Binding to local address: 127.0.0.1\n",
        "Client idle timeout: 30000 ms\n",
        "Client write timeout: 10000 ms\n",
        "Maximum live streams: 100\n",
        "Configured Server Name: Vemla/1.62\n",
        "Thread pool size: 2\n",
        "Using IOCP Thread pool queue\n",
        "HTTP DELETE verb will not be allowed\n",
        "CGI support is disabled in this configuration\n",
        "ISAPI support is disabled in this configuration\n",
        "Anonymous Connections allowed\n",
    };
    EXPECT_EQ(StartEntries(), expected);
}

TEST_F(WebServerTest, PicturesReachTheServerOnlyWhileItExists) {
    // Width and height differ so that swapping them would show up in the size checks.
    Image frame(4, 2);
    web.SetPicture(std::make_shared<const Image>(frame), 2, 4);  // no server yet: nothing happens
    WriteSettings(
        "<GENERAL><Directories>1</Directories><MimeRegistred>1</MimeRegistred>"
        "<ThreadPoolSize>1</ThreadPoolSize></GENERAL><DIR0><Alias>/</Alias></DIR0>"
        "<MIME><MIME1><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME1></MIME>");
    ASSERT_TRUE(Init());
    // Still empty after the start, so the picture set earlier was not kept for later delivery.
    EXPECT_FALSE(web.GetServer()->CurrentFrame());
    // The changed pixel marks the second picture, so the final check proves that its content
    // arrived and not just its size.
    frame.SetPixelColor(1, 1, BgrColor{1, 2, 3});
    web.SetPicture(std::make_shared<const Image>(frame), 2, 4);
    const SharedFrame stored = web.GetServer()->CurrentFrame();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->FrameWidth(), 4);
    EXPECT_EQ(stored->FrameHeight(), 2);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ(stored->Picture().GetPixelColor(1, 1), (BgrColor{1, 2, 3}));
}

}  // namespace
