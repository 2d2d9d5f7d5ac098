// The request line and the user name the access log shows, read from where
// the request parser found the line's parts: passwords and digests hidden
// however oddly the line was spelt.
#include "LoggedRequestLine.h"

#include <gtest/gtest.h>

#include "HttpServerConfig.h"
#include "RequestParser.h"

namespace {

struct Logged {
    std::string line;
    std::string user;
};

Logged Parse(const std::string& startLine) {
    static const CHttpServerConfig settings;  // Basic allowed, so the path's user information counts
    CClientRequest request;
    const std::string text = startLine + "\r\n\r\n";
    request.RequestBuffer.assign(text.begin(), text.end());
    request.RequestBuffer.push_back('\0');
    request.RequestBytes = static_cast<uint32_t>(text.size());
    CRequestParser(request, settings).ParseRequestText();  // refused lines are logged as well
    return {LoggedRequestLine(request), LoggedUserName(request)};
}

struct Case {
    const char* line;
    const char* logged;
    const char* user;
};

void Check(const Case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        const Logged logged = Parse(c.line);
        EXPECT_EQ(logged.line, c.logged);
        EXPECT_EQ(logged.user, c.user);
    }
}

TEST(LoggedRequestLine, NormalRequestsAreLoggedAsBefore) {
    const Case cases[] = {
        {"GET /image.png?user=webuser&digest=0123abcd&width=16&height=12 HTTP/1.0",
         "GET /image.png?user=webuser&digest=***&width=16&height=12 HTTP/1.0", ""},
        {"GET /image%20?user=bob%20digest=ABCD%20w=160%20h=120 HTTP/1.0",
         "GET /image%20?user=bob%20digest=***%20w=160%20h=120 HTTP/1.0", ""},
        {"GET /stream.mjpg?user=bob&digest=AB&w=1&h=2 HTTP/1.0",
         "GET /stream.mjpg?user=bob&digest=***&w=1&h=2 HTTP/1.0", ""},
        // percent-encoded characters of the value go with it
        {"GET /image.png?u=b&d=%41%62C&w=1&h=2 HTTP/1.0", "GET /image.png?u=b&d=***&w=1&h=2 HTTP/1.0",
         ""},
        {"GET /image%2Epng?u=b&d=AB HTTP/1.0", "GET /image%2Epng?u=b&d=*** HTTP/1.0", ""},
        // an encoded "?" starts the query as well
        {"GET /image.png%3Fu=b&d=AB HTTP/1.0", "GET /image.png%3Fu=b&d=*** HTTP/1.0", ""},
        // WBMP: the password runs to the end of the query
        {"GET /image.wml?user=bob&password=se&cret=1 HTTP/1.0",
         "GET /image.wml?user=bob&password=*** HTTP/1.0", ""},
        {"GET /image.wml?u=b&p=x&y HTTP/1", "GET /image.wml?u=b&p=*** HTTP/1", ""},
        // GIF: a password without a following parameter is hidden all the same
        {"GET /image.chtml?user=bob&password=secret HTTP/1.0",
         "GET /image.chtml?user=bob&password=*** HTTP/1.0", ""},
        {"GET /image.xhtml?user=bob&password=secret&go=1 HTTP/1.0",
         "GET /image.xhtml?user=bob&password=***&go=1 HTTP/1.0", ""},
        {"BREW /image.xhtml?u=b&p=x&go HTTP/1.0", "BREW /image.xhtml?u=b&p=***&go HTTP/1.0", ""},
        // a digest without a following parameter, and without a name
        {"GET /image.png?user=bob&0123 HTTP/1.0", "GET /image.png?user=bob&*** HTTP/1.0", ""},
        // HTTP/0.9 and repeated spaces
        {"GET /image.png?u=b&d=AB", "GET /image.png?u=b&d=***", ""},
        {"GET /image%20?u=b%20d=AB", "GET /image%20?u=b%20d=***", ""},
        {"GET   /image.png?u=b&d=AB&w=1   HTTP/1.0", "GET   /image.png?u=b&d=***&w=1   HTTP/1.0", ""},
        // nothing that could be a password
        {"GET /image.png?user=bob HTTP/1.0", "GET /image.png?user=bob HTTP/1.0", ""},
        {"GET /image.png HTTP/1.0", "GET /image.png HTTP/1.0", ""},
        {"GET /x.htm HTTP/1.0", "GET /x.htm HTTP/1.0", ""},
        {"GET /x.htm", "GET /x.htm", ""},
        {"get /a%20b.htm HTTP/1.1", "get /a%20b.htm HTTP/1.1", ""},
        {"GET /\"q\" HTTP/1.0", "GET /\"q\" HTTP/1.0", ""},
        {"FOO", "FOO", ""},
        {"", "", ""},
        // user information in the path: the password hidden, the user shown
        {"GET /bob:secret@/x.htm HTTP/1.0", "GET /bob:***@/x.htm HTTP/1.0", "bob"},
        {"GET bob:secret@/x.htm HTTP/1.0", "GET bob:***@/x.htm HTTP/1.0", "bob"},
        {"GET /bob:secret@x.htm HTTP/1.0", "GET /bob:***@x.htm HTTP/1.0", "bob"},
        {"GET bob%3Asecret%40x.htm HTTP/1.0", "GET bob%3A***%40x.htm HTTP/1.0", "bob"},
        {"GET bob@x.htm HTTP/1.0", "GET bob@x.htm HTTP/1.0", "bob"},
        {"GET /a@b:c HTTP/1.0", "GET /a@b:c HTTP/1.0", "a@b"},  // colon after the at sign
        {"GET u:secret@/image.png?u=b&d=AB HTTP/1.0", "GET u:***@/image.png?u=b&d=*** HTTP/1.0",
         "u"},
    };
    Check(cases, std::size(cases));
}

// Issue 30 item 3: the odd spellings that put a password or a digest in the
// log, and their neighbours. Neither "PASSWORD" nor "DIGEST" may be shown.
TEST(LoggedRequestLine, OddSpellingsShowNeitherPasswordNorDigest) {
    const Case cases[] = {
        // a leading space
        {" GET user:PASSWORD@/pub/x.txt HTTP/1.0", " GET user:***@/pub/x.txt HTTP/1.0", "user"},
        {"  GET /image.png?user=U&pass=DIGEST&w=0&h=0 HTTP/1.0",
         "  GET /image.png?user=U&pass=***&w=0&h=0 HTTP/1.0", ""},
        // a tab between method and path: the method is what the parser took
        {"GET\tuser:PASSWORD@/pub/x.txt HTTP/1.0", "GET*** HTTP/1.0", ""},
        {"GET\t/image.png?user=U&pass=DIGEST&w=0&h=0 HTTP/1.0", "GET*** HTTP/1.0", ""},
        {"GET\tuser:PASSWORD@/pub/x.txt", "GET***", ""},
        // an "@" in the query of another path makes the rest user information
        {"GET /a?b@/image.png?user=U&pass=DIGEST&w=0&h=0 HTTP/1.0",
         "GET /a?***@/image.png?user=U&pass=***&w=0&h=0 HTTP/1.0", "a?***"},
        {"GET /image.png?user=U&pass=DIGEST@x&w=0&h=0 HTTP/1.0",
         "GET /image.png?***@x&w=0&h=0 HTTP/1.0", "image.png?***"},
        {"GET /image.png?user=U&pass=DIGEST@x:y HTTP/1.0", "GET /image.png?***@x:y HTTP/1.0",
         "image.png?***"},
        {"GET /a%3Fpass=DIGEST%40/x HTTP/1.0", "GET /a%3F***%40/x HTTP/1.0", "a?***"},
        {"GET /image.png?user=U&pass=DIGEST:PASSWORD@/x HTTP/1.0", "GET /image.png?***@/x HTTP/1.0",
         "image.png?***"},
        // no image path: the whole query is hidden, whatever the answer
        {"GET /IMAGE.PNG?user=U&pass=DIGEST&w=0&h=0 HTTP/1.0", "GET /IMAGE.PNG?*** HTTP/1.0", ""},
        {"GET /stream.mjpgX?user=U&digest=DIGEST&w=0&h=0 HTTP/1.0",
         "GET /stream.mjpgX?*** HTTP/1.0", ""},
        {"GET /image.png.bak?u=b&d=DIGEST HTTP/1.0", "GET /image.png.bak?*** HTTP/1.0", ""},
        {"GET /image?user=U%20digest=DIGEST HTTP/1.0", "GET /image?*** HTTP/1.0", ""},
        {"POST /image.png?user=U&pass=DIGEST", "POST /image.png?user=U&pass=***", ""},
        // what follows the path, when it is no version
        {"GET /a.txt user:PASSWORD@/x", "GET /a.txt ***", ""},
        {"GET /a.txt HTTP/1.0 PASSWORD", "GET /a.txt HTTP/1.0 ***", ""},
        {"GET /a.txt HTTP/1.0\tPASSWORD", "GET /a.txt HTTP/1.0***", ""},
        {"GET /a.txt HTTPS/1.0", "GET /a.txt ***", ""},
    };
    Check(cases, std::size(cases));
    for (const Case& c : cases) {
        for (const char* secret : {"PASSWORD", "DIGEST"}) {
            EXPECT_EQ(std::string(c.logged).find(secret), std::string::npos) << c.line;
            EXPECT_EQ(std::string(c.user).find(secret), std::string::npos) << c.line;
        }
    }
}

TEST(LoggedRequestLine, BothFormsOfUserInformationNameTheUserAndTheRootPath) {
    const CHttpServerConfig settings;
    for (const char* line : {"GET /bob:secret@a.txt HTTP/1.0", "GET bob:secret@/a.txt HTTP/1.0",
                             "GET /bob:secret@/a.txt HTTP/1.0"}) {
        SCOPED_TRACE(line);
        CClientRequest request;
        const std::string text = std::string(line) + "\r\n\r\n";
        request.RequestBuffer.assign(text.begin(), text.end());
        request.RequestBuffer.push_back('\0');
        request.RequestBytes = static_cast<uint32_t>(text.size());
        ASSERT_TRUE(CRequestParser(request, settings).ParseRequestText());
        EXPECT_EQ(request.AuthScheme, kAuthBasic);
        EXPECT_EQ(request.UserName, "bob");
        EXPECT_EQ(request.UserPassword, "secret");
        EXPECT_EQ(request.Path, "/a.txt");
    }
}

}  // namespace
