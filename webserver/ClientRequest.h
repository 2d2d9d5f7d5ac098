#pragma once
// One parsed request of a connection, reset between the requests of a
// keep-alive connection.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LocalFiles.h"
#include "Logon.h"
#include "Net.h"

// A calendar time in UTC, field by field.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1..12
    uint16_t dayOfWeek = 0;  // 0 = Sunday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

enum HttpMethod : int {
    kMethodPost = 0,
    kMethodGet = 1,
    kMethodHead = 2,
    kMethodPut = 3,
    kMethodLink = 4,
    kMethodDelete = 5,
    kMethodUnlink = 6,
    kMethodUnknown = 7,
};

enum HttpAuthScheme : int { kAuthNone = 0, kAuthBasic = 1, kAuthNtlm = 2 };

// Version of a request line without one (HTTP/0.9).
constexpr uint32_t kVersion09 = 9;
// HTTP/1.0: the major version in the high 16 bits, the minor in the low.
constexpr uint32_t kVersion10 = 0x10000;

// Where the parser found the parts of the request line, so that the access
// log hides what the server took as a password or a query, however oddly the
// line was spelt. Offsets into StartLine, then into the path token as decoded.
struct StartLineParts {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Token {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Token> tokens;  // the space-separated tokens: method, path, version, ...
    std::size_t userInfoEnd = kNone;    // the "@" that ends the user information
    std::size_t passwordBegin = kNone;  // after the ":" of a password given before the "@"
    std::size_t queryBegin = kNone;     // after the "?" that starts the query
    std::string path;  // the path as parsed, before its resolution changes it
};

struct CClientRequest {
    std::vector<char> RequestBuffer;  // the raw request, NUL-terminated
    uint32_t RequestBytes = 0;
    const char* Body = nullptr;  // first byte after the first blank line
    uint32_t BodyBytes = 0;
    int32_t DeclaredLength = 0;
    std::string StartLine;
    StartLineParts LineParts;
    SocketAddress ClientAddress;
    HttpMethod Method = kMethodUnknown;
    std::string MethodText;
    std::string Path;
    std::string ExtraPath;
    std::string Query;
    uint32_t Version = 0;
    bool HasIfModifiedSince = false;
    SystemTime IfModifiedSince;
    HttpAuthScheme AuthScheme = kAuthNone;
    std::string UserName;
    std::string UserPassword;
    bool CredentialsInPath = false;  // user information came in the path
    std::string ClientHost;
    std::string BodyType;
    bool WantsKeepAlive = false;
    std::string NtlmChallenge;
    bool LoggedOn = false;
    // Refused unchecked while its client is locked out: the lockout's one log
    // item stands for it, so guessing cannot fill the log.
    bool RefusedInLockout = false;
    std::string LocalPath;
    // What LocalPath named when the path was resolved, when it was looked at.
    std::optional<LocalFileInfo> LocalInfo;
    std::map<std::string, std::string> Headers;  // by upper-cased name
    LogonTokenPtr UserToken;
    // The head or the declared body passed the size the server accepts.
    bool TooLarge = false;
    // Carried between the requests of a connection only for an NTLM exchange,
    // which is never started.
    int NtlmContext = 0;
    std::string NtlmText;
};
