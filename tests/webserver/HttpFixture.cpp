/*
 * Sets up a running HTTP server on a loopback port for each test and turns its raw answers into
 * parts a test can compare. The constructor prepares the page texts, the MIME map, the settings
 * and the logon rules; a test then adds directories, starts the server and sends raw requests.
 * Exchange reads until the connection closes, while ReadAnswer takes one answer from a connection
 * that stays open, and both end in ParseResponse. Page texts and logon rules are state outside the
 * fixture, so the destructor resets them after stopping the server.
 */
#include "HttpFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Logon.h"
#include "Resources.h"

namespace lhtest {

namespace {

void SetText(ResourceKind kind, int number, const std::string& text) {
    g_Resources.OverrideForTesting(kind, number,
                                   std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
    // The leading line break ties the match to the start of a header line, so a name inside
    // another header's value is not found. The name must match in case as well.
    const std::string key = "\r\n" + name + ": ";
    std::size_t at = head.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // For the last header line find gives npos, and the huge count that results makes substr run
    // to the end of the head.
    return head.substr(at, head.find("\r\n", at) - at);
}

HttpResponse ParseResponse(const std::string& raw) {
    HttpResponse response;
    response.raw = raw;
    std::size_t blank = raw.find("\r\n\r\n");
    // A text that does not start as HTTP/1.0 or has no blank line goes whole into the body. The
    // head then stays empty, so StatusLine and Header return "".
    if (raw.rfind("HTTP/1.0 ", 0) == 0 && blank != std::string::npos) {
        response.head = raw.substr(0, blank);
        response.body = raw.substr(blank + 4);
    } else {
        response.body = raw;
    }
    return response;
}

HttpResponse ReadAnswer(int fd, int timeoutMs) {
    std::string raw;
    const auto readSome = [&](std::size_t most) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) != 1) return false;
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, std::min(most, sizeof buffer), 0);
        if (got <= 0) return false;
        raw.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    // Byte by byte up to the blank line, so nothing of a next answer is taken.
    while (raw.find("\r\n\r\n") == std::string::npos && readSome(1)) {
    }
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return ParseResponse(raw);
    // The leading "0" lets stoul accept a missing header: "" becomes "0", and "12" becomes "012",
    // still twelve. With headEnd at 40 and a length of 12, reading stops at 56 bytes.
    const std::size_t wanted =
        headEnd + 4 + std::stoul("0" + ParseResponse(raw).Header("Content-Length"));
    while (raw.size() < wanted && readSome(wanted - raw.size())) {
    }
    return ParseResponse(raw);
}

HttpFixture::HttpFixture() {
    // Readable by the account the logon tests log on as.
    chmod(root.Path().c_str(), 0755);
    for (int page : {1000, 1001, 1003, 1004, 1005, 1008}) {
        SetText(ResourceKind::Html, page, "page " + std::to_string(page));
    }
    SetText(ResourceKind::String, 102, "<h1>Index of %1</h1>");
    SetText(ResourceKind::String, 103, "<p>end</p>");
    mimeDocument.SetPath(config.Write(
        "WebServer.config.xml",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<WebServer>"
        "<GENERAL><MimeRegistred>2</MimeRegistred></GENERAL><MIME>"
        "<MIME1><KEY>TXT</KEY><VALUE>text/plain</VALUE></MIME1>"
        "<MIME2><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME2></MIME></WebServer>\n"));
    mime.Load(mimeDocument, "Mime");
    settings.Port = FreeLoopbackPort();
    settings.Bind = true;
    settings.BindAddress = "127.0.0.1";
    settings.ClientClass = &CMyHttpClient::CreateObject;
    settings.ThreadPoolSize = 2;
    settings.Timeout = 3000;
    settings.MimeMap = &mime;
    settings.Directories.clear();
    config.Write("lh-permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
    config.Write("lh-deny", "auth required pam_deny.so\naccount required pam_deny.so\n");
    UseLogonRules("deny");
}

HttpFixture::~HttpFixture() {
    // Stopped here, while the log, settings and MIME map handed to it still exist.
    if (server) server->Stop();
    SetLogonService("lookhaven", "");
    g_Resources.ClearOverrides();
}

void HttpFixture::UseLogonRules(const std::string& which) {
    SetLogonService("lh-" + which, config.Path());
}

CHttpDirectory& HttpFixture::AddDirectory(const std::string& alias, bool listing) {
    auto directory = std::make_unique<CHttpDirectory>();
    directory->SetAlias(alias);
    directory->SetDirectory(root.Path());
    directory->SetDefaultFile("index.htm");
    directory->SetDirectoryListing(listing);
    settings.Directories.push_back(std::move(directory));
    // The reference is to the heap object the settings now own, so it stays valid when later calls
    // make the list grow.
    return *settings.Directories.back();
}

void HttpFixture::StartServer() {
    server = std::make_unique<CMyHttpServer>(&log.Log());
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(server->Start(&settings));
}

HttpResponse HttpFixture::Exchange(const std::string& request) {
    int client = ConnectLoopback(settings.Port);
    EXPECT_GE(client, 0);
    SendAll(client, request);
    std::string raw = ReadUntilClosed(client, 5000);
    close(client);
    return ParseResponse(raw);
}

std::vector<std::string> HttpFixture::AccessLines() const {
    std::vector<std::string> lines;
    for (const LogItem& item : log.Items()) {
        if (item.function == "CHttpClient::PostLog") {
            EXPECT_EQ(item.unit, "MyHttpClient");
            lines.push_back(item.entry);
        }
    }
    return lines;
}

}  // namespace lhtest
