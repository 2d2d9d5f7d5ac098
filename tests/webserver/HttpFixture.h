#pragma once
// A real server with the program's worker on 127.0.0.1, serving a temporary
// root folder, with known error pages and a log to read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CXmlConfig.h"
#include "HttpClient.h"
#include "HttpServerConfig.h"
#include "MimeMap.h"
#include "MyHttpServer.h"
#include "TestSupport.h"

namespace lhtest {

struct HttpResponse {
    std::string raw;
    std::string head;  // up to the blank line, without it
    std::string body;
    bool HasHeader() const { return raw.rfind("HTTP/1.0 ", 0) == 0; }
    std::string StatusLine() const { return head.substr(0, head.find("\r\n")); }
    // The value of a header line, or "" when absent.
    std::string Header(const std::string& name) const;
};

HttpResponse ParseResponse(const std::string& raw);
// One answer of a kept connection: the head, then Content-Length bytes, and
// nothing of the next one; what came when the server sends nothing for
// timeoutMs.
HttpResponse ReadAnswer(int fd, int timeoutMs = 5000);

class HttpFixture : public ::testing::Test {
protected:
    HttpFixture();
    ~HttpFixture() override;

    // Adds a directory serving the root folder.
    CHttpDirectory& AddDirectory(const std::string& alias, bool listing = false);
    void StartServer();
    // One connection: the raw request out, everything until the server closes in.
    HttpResponse Exchange(const std::string& request);
    // The access-log entries of the workers.
    std::vector<std::string> AccessLines() const;
    // The PAM rules a logon runs through: "permit" or "deny".
    void UseLogonRules(const std::string& which);

    TempFolder root;
    TempFolder config;
    TestLog log;
    CHttpServerConfig settings;
    CXmlConfig mimeDocument;
    CMimeMap mime;
    std::unique_ptr<CMyHttpServer> server;
};

}  // namespace lhtest
