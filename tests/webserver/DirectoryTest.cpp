// Files and folder listings from the served folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "FileCache.h"
#include "HttpFixture.h"
#include "HttpText.h"
#include "WinsockExtensions.h"

namespace {

using namespace lhtest;

void SetFileTime(const std::string& path, std::time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

constexpr std::time_t kFileTime = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

class DirectoryTest : public HttpFixture {
protected:
    void SetUp() override {
        SetFileTime(root.Write("a.txt", "hello"), kFileTime);
        root.Write("index.htm", "<p>home</p>");
    }
    ~DirectoryTest() override { g_WinsockExtensions.SetKernelSend(true); }
};

TEST_F(DirectoryTest, FilesGoOutWithTheirHeaderThroughEitherSendPath) {
    AddDirectory("/");
    settings.AllowDeletes = true;
    StartServer();
    for (bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "sendfile" : "socket wrapper");
        g_WinsockExtensions.SetKernelSend(kernel);
        HttpResponse response = Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(response.Header("Server"), "Vemla/1.62");
        EXPECT_EQ(response.Header("Allow"), "GET, POST, HEAD, DELETE");
        EXPECT_EQ(response.Header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
        EXPECT_EQ(response.Header("Content-Length"), "5");
        EXPECT_EQ(response.Header("Content-Type"), "text/plain");
        EXPECT_EQ(response.Header("Expires"), "");
        EXPECT_EQ(response.body, "hello");
        // The alias itself gives the default file while listing is off.
        EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n").body, "<p>home</p>");
        std::string big(300000, 'z');
        root.Write("big.bin", big);
        HttpResponse large = Exchange("GET /big.bin HTTP/1.0\r\n\r\n");
        EXPECT_EQ(large.Header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(large.body.size(), big.size());
    }
}

TEST_F(DirectoryTest, IfModifiedSinceAnswers304UpToTheFileTime) {
    AddDirectory("/");
    settings.AutoExpire = true;
    StartServer();
    HttpResponse same =
        Exchange("GET /a.txt HTTP/1.0\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    EXPECT_EQ(same.StatusLine(), "HTTP/1.0 304 Not Modified");
    EXPECT_EQ(same.Header("Content-Length"), "0");
    EXPECT_EQ(same.Header("Expires"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(same.body, "");
    HttpResponse earlier =
        Exchange("GET /a.txt HTTP/1.0\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:36 GMT\r\n\r\n");
    EXPECT_EQ(earlier.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(earlier.body, "hello");
    // HEAD is never answered 304.
    EXPECT_EQ(Exchange("HEAD /a.txt HTTP/1.0\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 "
                       "GMT\r\n\r\n")
                  .StatusLine(),
              "HTTP/1.0 200 OK");
}

TEST_F(DirectoryTest, AFileTimeInTheFutureShowsAsNow) {
    AddDirectory("/");
    const std::time_t now = std::time(nullptr);
    SetFileTime(root.Path() + "/a.txt", now + 86400);
    StartServer();
    HttpResponse response = Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
    SystemTime shown;
    ASSERT_TRUE(ParseHttpDate(response.Header("Last-Modified"), &shown));
    // Far from the file's own time a day ahead, however slow the machine.
    EXPECT_LE(std::abs(FromSystemTime(shown) - now), 600);
    // A client's date an hour ahead is after "now", though before the file's
    // own time.
    const std::string anHourAhead = FormatHttpDate(ToSystemTime(std::time(nullptr) + 3600));
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\nIf-Modified-Since: " + anHourAhead + "\r\n\r\n")
                  .StatusLine(),
              "HTTP/1.0 304 Not Modified");
}

TEST_F(DirectoryTest, HeadSendsTheHeaderOnlyAndLogsNoBody) {
    AddDirectory("/");
    StartServer();
    HttpResponse response = Exchange("HEAD /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.Header("Content-Length"), "5");
    EXPECT_EQ(response.body, "");
    auto lines = AccessLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"HEAD /a.txt HTTP/1.0\" 200 0\n"), std::string::npos) << lines[0];
}

// The response without its Date line, which may move on between two answers.
std::string WithoutDate(const HttpResponse& response) {
    std::string raw = response.raw;
    const std::size_t date = raw.find("\r\nDate: ");
    if (date != std::string::npos) raw.erase(date, raw.find("\r\n", date + 2) - date);
    return raw;
}

// A file that has stood unchanged for a moment is kept in memory once read.
// What goes out is the same whether it was read or kept, and a file written or
// replaced since is read afresh, even with its size and modification time
// as they were.
TEST_F(DirectoryTest, AKeptFileAnswersAsTheFileAndIsReadAfreshOnceChanged) {
    AddDirectory("/");
    StartServer();
    const std::string path = root.Path() + "/a.txt";
    const std::string requests[] = {
        "GET /a.txt HTTP/1.0\r\n\r\n",
        "HEAD /a.txt HTTP/1.0\r\n\r\n",
        "GET /a.txt\r\n\r\n",
        "GET /a.txt HTTP/1.0\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n",
    };
    // Each answer as sent from the file, which is too new to be kept yet.
    std::vector<std::string> fromFile;
    for (const std::string& request : requests) fromFile.push_back(WithoutDate(Exchange(request)));
    ASSERT_NE(fromFile[0].find("\r\n\r\nhello"), std::string::npos);

    // Longer than the cache waits before it keeps a file just written.
    std::this_thread::sleep_for(CFileCache::kSettleTime + std::chrono::milliseconds(100));
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(requests[i]);
        EXPECT_EQ(WithoutDate(Exchange(requests[i])), fromFile[i]);
        EXPECT_EQ(server->GetFileCache().HeldBytes(), 5u);
        EXPECT_EQ(WithoutDate(Exchange(requests[i])), fromFile[i]) << "kept";
    }

    root.Write("a.txt", "HELLO");
    SetFileTime(path, kFileTime);
    EXPECT_EQ(Exchange(requests[0]).body, "HELLO");

    SetFileTime(root.Write("new.tmp", "howdy"), kFileTime);
    ASSERT_EQ(std::rename((root.Path() + "/new.tmp").c_str(), path.c_str()), 0);
    const HttpResponse replaced = Exchange(requests[0]);
    EXPECT_EQ(replaced.body, "howdy");
    EXPECT_EQ(replaced.Header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

std::string Base64(const std::string& text) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t at = 0; at < text.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, text.size() - at);
        unsigned group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = group << 8 | (i < count ? static_cast<unsigned char>(text[at + i]) : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            encoded += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
        }
    }
    return encoded;
}

std::string LoggedOnGet(const std::string& path, const std::string& user) {
    return "GET " + path + " HTTP/1.0\r\nAuthorization: Basic " + Base64(user + ":x") + "\r\n\r\n";
}

// A kept copy reaches only a request that could open the file itself, as
// it is now. Rights taken from the file, or from its folder, refuse the kept
// copy to the program's own requests and the owner's logged-on ones alike
// (the file's state changes with its rights, the folder's does not: only
// the look through the folder shows those). Where the test may log on as
// other accounts, one that may not read the file is refused before and
// after the owner's requests and the program's own.
TEST_F(DirectoryTest, AKeptCopyReachesOnlyRequestsThatMayReadTheFileNow) {
    AddDirectory("/");
    UseLogonRules("permit");
    const std::string text = "its own words";
    RunAsOrdinaryUser({root.Path(), config.Path()}, [&] {
        const std::string path = root.Write("box/own.txt", text);
        const std::string box = root.Path() + "/box";
        const passwd* self = getpwuid(geteuid());
        ASSERT_NE(self, nullptr);
        StartServer();
        const std::string anonymous = "GET /box/own.txt HTTP/1.0\r\n\r\n";
        const std::string owner = LoggedOnGet("/box/own.txt", self->pw_name);
        const auto keep = [&] {
            std::this_thread::sleep_for(CFileCache::kSettleTime + std::chrono::milliseconds(100));
            ASSERT_EQ(Exchange(anonymous).body, text);
            ASSERT_EQ(server->GetFileCache().HeldBytes(), text.size()) << "nothing was kept";
        };
        struct Step {
            const char* what;
            std::function<void()> change;
            bool served;
        } steps[] = {
            {"kept", keep, true},
            {"the file closed to its owner", [&] { ASSERT_EQ(chmod(path.c_str(), 0), 0); }, false},
            {"the file open again", [&] { ASSERT_EQ(chmod(path.c_str(), 0600), 0); }, true},
            {"kept again", keep, true},
            {"its folder closed", [&] { ASSERT_EQ(chmod(box.c_str(), 0), 0); }, false},
            {"its folder open again", [&] { ASSERT_EQ(chmod(box.c_str(), 0700), 0); }, true},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            for (const std::string* request : {&anonymous, &owner}) {
                const HttpResponse response = Exchange(*request);
                EXPECT_EQ(response.StatusLine() == "HTTP/1.0 200 OK", step.served)
                    << response.StatusLine() << " to " << *request;
                EXPECT_EQ(response.body.find(text) != std::string::npos, step.served);
            }
        }
        server->Stop();
        server.reset();
    });
    // Only root may log on as other accounts.
    if (HasFailure() || geteuid() != 0) return;

    const std::string path = root.Write("secret.txt", "daemon's own");
    ASSERT_EQ(chown(path.c_str(), 1, 1), 0);  // daemon
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    StartServer();
    std::this_thread::sleep_for(CFileCache::kSettleTime + std::chrono::milliseconds(100));
    const std::string owner = LoggedOnGet("/secret.txt", "daemon");
    const std::string other = LoggedOnGet("/secret.txt", "nobody");
    const std::string anonymous = "GET /secret.txt HTTP/1.0\r\n\r\n";
    struct Step {
        const std::string& request;
        const char* status;
    } steps[] = {
        {other, "HTTP/1.0 401 Unauthorized"}, {owner, "HTTP/1.0 200 OK"},
        {owner, "HTTP/1.0 200 OK"},           {other, "HTTP/1.0 401 Unauthorized"},
        {anonymous, "HTTP/1.0 200 OK"},       {anonymous, "HTTP/1.0 200 OK"},
        {other, "HTTP/1.0 401 Unauthorized"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const HttpResponse response = Exchange(steps[i].request);
        EXPECT_EQ(response.StatusLine(), steps[i].status);
        EXPECT_EQ(response.body.find("daemon's own") != std::string::npos,
                  response.StatusLine() == "HTTP/1.0 200 OK");
    }
}

// Links are followed while they stay inside the served folder; one that leads
// out (by an absolute target, by "..", or at the end of a chain) answers as a
// missing file would, and a listing neither names it nor looks through it.
TEST_F(DirectoryTest, LinksAreFollowedOnlyWhileTheyStayInsideTheFolder) {
    AddDirectory("/", true);
    const TempFolder outside;
    outside.Write("secret.txt", "outside");
    outside.Write("sub/deep.txt", "outside");
    root.Write("list/one", "1");
    root.Write("t/plain.txt", "plain");
    const std::string outsideName = outside.Path().substr(outside.Path().rfind('/') + 1);
    const std::pair<const char*, std::string> links[] = {
        {"file-out", outside.Path() + "/secret.txt"},
        {"folder-out", outside.Path()},
        {"dots-out", "../../" + outsideName + "/secret.txt"},
        {"chain-out", "file-out"},
        {"file-in", "../a.txt"},
        {"absolute-in", root.Path() + "/a.txt"},
        {"folder-in", "../list"},
        {"chain-in", "file-in"},
        {"dots-in", "../t/../list/one"},
    };
    for (const auto& [name, target] : links) {
        ASSERT_EQ(symlink(target.c_str(), (root.Path() + "/t/" + name).c_str()), 0) << name;
    }
    // Right in the served folder as well, where a plain name is looked at the short way.
    ASSERT_EQ(symlink((outside.Path() + "/secret.txt").c_str(), (root.Path() + "/top-out").c_str()),
              0);
    ASSERT_EQ(symlink("a.txt", (root.Path() + "/top-in").c_str()), 0);
    ASSERT_EQ(symlink("list", (root.Path() + "/top-folder-in").c_str()), 0);
    StartServer();

    struct Case {
        const char* path;
        const char* body;  // null: refused
    } cases[] = {
        {"/t/file-out", nullptr},
        {"/t/file-out/extra/path", nullptr},
        {"/t/folder-out/secret.txt", nullptr},
        {"/t/folder-out/sub/deep.txt", nullptr},
        {"/t/folder-out/missing/extra", nullptr},
        {"/t/folder-out/", nullptr},
        {"/t/folder-out", nullptr},
        {"/t/dots-out", nullptr},
        {"/t/chain-out", nullptr},
        {"/t/file-in", "hello"},
        {"/t/absolute-in", "hello"},
        {"/t/folder-in/one", "1"},
        {"/t/chain-in", "hello"},
        {"/t/dots-in", "1"},
        {"/t/plain.txt", "plain"},
        {"/top-out", nullptr},
        {"/top-out/extra/path", nullptr},
        {"/top-in", "hello"},
        {"/a.txt", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = Exchange(std::string("GET ") + c.path + " HTTP/1.0\r\n\r\n");
        if (c.body == nullptr) {
            EXPECT_EQ(response.StatusLine(), "HTTP/1.0 404 Not Found");
        } else {
            EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
            EXPECT_EQ(response.body, c.body);
        }
    }
    EXPECT_NE(Exchange("GET /t/folder-in/ HTTP/1.0\r\n\r\n").body.find(">one</a>"),
              std::string::npos);
    EXPECT_NE(Exchange("GET /top-folder-in HTTP/1.0\r\n\r\n").body.find(">one</a>"),
              std::string::npos);

    const std::string page = Exchange("GET /t/ HTTP/1.0\r\n\r\n").body;
    for (const auto& [name, target] : links) {
        const bool inside = std::string(name).find("-in") != std::string::npos;
        EXPECT_EQ(page.find(std::string(">") + name + "</a>") != std::string::npos, inside)
            << name;
    }
    // What the links inside lead to is listed: the folder as a folder, the
    // file with its size.
    EXPECT_NE(page.find(">folder-in</a></td><td>0KB</td>"), std::string::npos) << page;
    EXPECT_NE(page.find(">file-in</a></td><td>1KB</td>"), std::string::npos) << page;

    // The served folder's own listing, where each name is looked at the short
    // way: the link out is left out there too, the links in are listed as
    // what they lead to.
    const std::string top = Exchange("GET / HTTP/1.0\r\n\r\n").body;
    EXPECT_NE(top.find(">a.txt</a>"), std::string::npos) << top;
    EXPECT_EQ(top.find(">top-out</a>"), std::string::npos) << top;
    EXPECT_NE(top.find(">top-in</a></td><td>1KB</td>"), std::string::npos) << top;
    EXPECT_NE(top.find(">top-folder-in</a></td><td>0KB</td>"), std::string::npos) << top;
}

// The kernel may refuse a walk through ".." below the folder for a moment
// whenever anything on the machine is renamed meanwhile (it cannot then
// prove the walk stayed inside): such a path still answers as it always
// does, never as missing nor as leading somewhere else.
TEST_F(DirectoryTest, PathsThroughDotsAnswerAlikeWhileFilesAreRenamedElsewhere) {
    AddDirectory("/", true);
    root.Write("list/one", "1");
    const TempFolder outside;
    outside.Write("secret.txt", "outside");
    const std::string outsideName = outside.Path().substr(outside.Path().rfind('/') + 1);
    root.Write("t/plain.txt", "plain");
    ASSERT_EQ(symlink("../t/../list/one", (root.Path() + "/t/dots-in").c_str()), 0);
    ASSERT_EQ(symlink(("../../" + outsideName + "/secret.txt").c_str(),
                      (root.Path() + "/t/dots-out").c_str()),
              0);
    StartServer();
    const TempFolder elsewhere;
    const std::string a = elsewhere.Write("a", "");
    const std::string b = elsewhere.Path() + "/b";
    std::atomic<bool> renaming{true};
    std::thread renamer([&] {
        while (renaming) {
            std::rename(a.c_str(), b.c_str());
            std::rename(b.c_str(), a.c_str());
        }
    });
    const struct {
        const char* path;
        const char* status;
        const char* body;
    } cases[] = {
        {"/t/dots-in", "HTTP/1.0 200 OK", "1"},
        {"/t/dots-out", "HTTP/1.0 404 Not Found", "page 1004"},
    };
    int wrong = 0;
    std::string first;
    for (int round = 0; round < 200; ++round) {
        for (const auto& c : cases) {
            const HttpResponse response =
                Exchange(std::string("GET ") + c.path + " HTTP/1.0\r\n\r\n");
            if (response.StatusLine() == c.status && response.body == c.body) continue;
            if (wrong++ == 0) first = c.path + (": " + response.raw.substr(0, 300));
        }
    }
    renaming = false;
    renamer.join();
    EXPECT_EQ(wrong, 0) << "of " << 2 * 200 << " answers; the first: " << first;
}

// A kept copy goes out only where the file itself could. The folder it was
// read from, moved out and linked back in, brings the very same file (same
// number, size and times) back under the same path, and is refused all the same.
TEST_F(DirectoryTest, AKeptCopyIsNotServedThroughALinkThatLeadsOut) {
    AddDirectory("/");
    const TempFolder outside;
    root.Write("box/kept.txt", "inside");
    StartServer();
    std::this_thread::sleep_for(CFileCache::kSettleTime + std::chrono::milliseconds(100));
    ASSERT_EQ(Exchange("GET /box/kept.txt HTTP/1.0\r\n\r\n").body, "inside");
    ASSERT_EQ(server->GetFileCache().HeldBytes(), 6u);

    ASSERT_EQ(std::rename((root.Path() + "/box").c_str(), (outside.Path() + "/box").c_str()), 0);
    ASSERT_EQ(symlink((outside.Path() + "/box").c_str(), (root.Path() + "/box").c_str()), 0);
    EXPECT_EQ(Exchange("GET /box/kept.txt HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 404 Not Found");
}

TEST_F(DirectoryTest, FolderListing) {
    AddDirectory("/", true);
    root.Write("list/one", "1");
    root.Write("list/k1024", std::string(1024, 'k'));
    root.Write("list/k1025", std::string(1025, 'k'));
    root.Write("list/a b.txt", "");
    root.Write("list/%1.txt", "");
    root.Write("list/<x>&.txt", "");
    root.Write("list/sub/inner", "");
    StartServer();
    HttpResponse response = Exchange("GET /list HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    EXPECT_FALSE(response.Header("Last-Modified").empty());
    const std::string& page = response.body;
    EXPECT_EQ(page.rfind("<h1>Index of /list/</h1><table>\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("</table>\r\n<p>end</p>"), std::string::npos);
    auto row = [&](const std::string& link, const std::string& name, const std::string& size) {
        const std::string start = "<tr>\r\n<td><a href=" + link + ">" + name + "</a></td><td>" +
                                  size + "</td><td>";
        return page.find(start) != std::string::npos;
    };
    EXPECT_TRUE(row("/list/one", "one", "1KB")) << page;
    EXPECT_TRUE(row("/list/k1024", "k1024", "1KB"));
    EXPECT_TRUE(row("/list/k1025", "k1025", "2KB"));
    EXPECT_TRUE(row("/list/sub", "sub", "0KB"));
    EXPECT_TRUE(row("/list/a%20b.txt", "a b.txt", "0KB"));
    // "%1" in a name becomes the URL like every other "%1" of the page.
    EXPECT_TRUE(row("/list/%251.txt", "/list/.txt", "0KB")) << page;
    EXPECT_TRUE(row("/list/%3Cx%3E%26.txt", "&lt;x&gt;&amp;.txt", "0KB")) << page;
    EXPECT_EQ(page.find("<x>"), std::string::npos);
    EXPECT_EQ(Exchange("GET /list/sub/ HTTP/1.0\r\n\r\n").StatusLine(), "HTTP/1.0 200 OK");
}

TEST_F(DirectoryTest, AnEmptyFolderListsAnEmptyTableWithoutLastModified) {
    AddDirectory("/", true);
    root.Write("empty/.keep", "");
    std::remove((root.Path() + "/empty/.keep").c_str());
    StartServer();
    HttpResponse response = Exchange("GET /empty/ HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.body, "<h1>Index of /empty/</h1><table>\r\n</table>\r\n<p>end</p>");
    EXPECT_EQ(response.Header("Last-Modified"), "");
}

TEST_F(DirectoryTest, TheListedUrlIsEscapedInThePage) {
    AddDirectory("/", true);
    root.Write("<b>/x", "");
    StartServer();
    HttpResponse response = Exchange("GET /%3Cb%3E/ HTTP/1.0\r\n\r\n");
    EXPECT_NE(response.body.find("Index of /&lt;b&gt;/"), std::string::npos) << response.body;
    EXPECT_NE(response.body.find("<a href=/%3Cb%3E/x>x</a>"), std::string::npos) << response.body;
}

TEST_F(DirectoryTest, AScriptDirectoryRefusesEveryRequest) {
    AddDirectory("/");
    AddDirectory("/cgi").SetScript(true);
    root.Write("cgi/run", "x");
    StartServer();
    EXPECT_EQ(Exchange("GET /cgi/run HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 500 Internal Server Error");
    EXPECT_TRUE(log.Contains(
        "Error: CHttpDirectory::HandleDirectoryAuthorization, Directory is a script directory but "
        "ISAPI and / or CGI is not supported in this configuration, All requests for this "
        "directory will fail!!, \\cgi\\\n"));
}

TEST_F(DirectoryTest, MissingFilesAndExtraPath) {
    AddDirectory("/");
    StartServer();
    EXPECT_EQ(Exchange("GET /nothing.txt HTTP/1.0\r\n\r\n").StatusLine(), "HTTP/1.0 404 Not Found");
    // Components after a file are extra path; the file is served.
    EXPECT_EQ(Exchange("GET /a.txt/more/parts HTTP/1.0\r\n\r\n").body, "hello");
}

}  // namespace
