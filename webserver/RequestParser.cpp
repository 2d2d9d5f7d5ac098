#include "RequestParser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "BasicAuthorization.h"
#include "HttpServerConfig.h"
#include "HttpText.h"

namespace {

struct MethodName {
    const char* token;
    HttpMethod method;
};
constexpr MethodName kMethods[] = {
    {"POST", kMethodPost},     {"GET", kMethodGet},   {"HEAD", kMethodHead},
    {"PUT", kMethodPut},       {"LINK", kMethodLink}, {"DELETE", kMethodDelete},
    {"UNLINK", kMethodUnlink},
};

std::size_t LineEnd(std::string_view text, std::size_t position, std::size_t body) {
    for (std::size_t at = position + 1; at < body; ++at) {
        if (text[at] == '\n') return at;
    }
    return body;
}

// Calls visit(line, isFirstLine) for every non-empty line up to the body
// (`body` its offset, npos without a blank line: then the first line alone),
// until visit returns false; false then. The first line ends at the first
// "\n"; the character before each "\n" is taken to be the carriage return
// and dropped, whatever it is.
template <typename Visit>
bool VisitHeadLines(std::string_view text, std::size_t body, Visit visit) {
    const bool hasBody = body != std::string_view::npos;
    const std::size_t limit = hasBody ? body : text.size();
    std::size_t start = 0;
    std::size_t end = std::min(text.find('\n'), text.size());
    bool firstSeen = false;
    for (;;) {
        const std::size_t length = end > start ? end - start - 1 : 0;
        const std::string line(text.substr(start, length));
        if (!line.empty()) {
            const bool isFirstLine = !firstSeen;
            firstSeen = true;
            if (!visit(line, isFirstLine)) return false;
        }
        const std::size_t next = end + 1;
        if (!hasBody || next >= limit) return true;
        start = next;
        end = LineEnd(text, end, limit);
    }
}

}  // namespace

long CRequestParser::DeclaredBodyLength(std::string_view head) {
    long declared = kNoLength;
    VisitHeadLines(head, head.size(), [&](const std::string& line, bool isFirstLine) {
        std::string name, value;
        if (isFirstLine || !SplitHeaderLine(line, &name, &value) ||
            !EqualsNoCase(name, "Content-Length")) {
            return true;
        }
        const long length = ContentLengthValue(value);
        declared = length < 0 ? kBadLength : length;
        return length >= 0;
    });
    return declared;
}

std::size_t CRequestParser::BodyOffset() const {
    return m_Request.Body
               ? static_cast<std::size_t>(m_Request.Body - m_Request.RequestBuffer.data())
               : m_Request.RequestBytes;
}

std::size_t CRequestParser::FindLineEnd(std::size_t position) const {
    return LineEnd(std::string_view(m_Request.RequestBuffer.data(), m_Request.RequestBytes),
                   position, BodyOffset());
}

bool CRequestParser::ParseRequestText() {
    CClientRequest& r = m_Request;
    const char* data = r.RequestBuffer.data();
    const std::string_view text(data, r.RequestBytes);
    const std::size_t blank = text.find("\r\n\r\n");
    if (blank != std::string_view::npos) {
        r.Body = data + blank + 4;
        r.BodyBytes = static_cast<uint32_t>(r.RequestBytes - (blank + 4));
    } else {
        r.Body = nullptr;
        r.BodyBytes = 0;
    }
    return VisitHeadLines(text, r.Body ? BodyOffset() : std::string_view::npos,
                          [&](const std::string& line, bool isFirstLine) {
                              if (isFirstLine) return ParseRequestHeader(line, true, "", "");
                              std::string name, value;
                              SplitHeaderLine(line, &name, &value);
                              return ParseRequestHeader(line, false, name, value);
                          });
}

bool CRequestParser::ParseRequestHeader(const std::string& line, bool isFirstLine,
                                        const std::string& name, const std::string& value) {
    CClientRequest& r = m_Request;
    if (isFirstLine) {
        r.StartLine = line;
        return ParseStartLine(line);
    }
    r.Headers[ToUpper(name)] = value;
    if (EqualsNoCase(name, "If-Modified-Since")) {
        SystemTime time;
        if (ParseHttpDate(value, &time)) {
            r.HasIfModifiedSince = true;
            r.IfModifiedSince = time;
        }
    } else if (EqualsNoCase(name, "Authorization")) {
        return ParseAuthorizationValue(value);
    } else if (EqualsNoCase(name, "Content-Type")) {
        r.BodyType = value;
    } else if (EqualsNoCase(name, "Content-Length")) {
        // A length no body can be framed by: the reader could not tell where
        // this request ends, so it is refused and its connection closed.
        const long length = ContentLengthValue(value);
        if (length < 0) return false;
        r.DeclaredLength = static_cast<int32_t>(std::min<long>(length, INT32_MAX));
    } else if (EqualsNoCase(name, "Connection") && EqualsNoCase(value, "Keep-Alive")) {
        r.WantsKeepAlive = true;
    }
    return true;
}

bool CRequestParser::ParseStartLine(const std::string& line) {
    CClientRequest& r = m_Request;
    // Until the line proves to be an HTTP/0.9 request, its refusal is answered
    // with a status line.
    r.Version = kVersion10;
    r.LineParts = StartLineParts();
    std::vector<std::string> tokens;
    for (const TokenSpan& span : FindTokens(line, " ")) {
        r.LineParts.tokens.push_back({span.begin, span.end});
        tokens.push_back(line.substr(span.begin, span.end - span.begin));
    }
    if (tokens.empty()) return false;
    r.MethodText = tokens[0];
    r.Method = kMethodUnknown;
    for (const MethodName& m : kMethods) {
        if (EqualsNoCase(tokens[0], m.token)) r.Method = m.method;
    }
    if (tokens.size() < 2) return false;
    r.Path = UrlDecode(tokens[1]);

    // Positions below count in the decoded path token, as the log reads them.
    std::size_t consumed = 0;
    const std::size_t at = r.Path.find('@');
    if ((m_Settings.AllowBasicAuthentication || m_Settings.AllowNTLMAuthentication) &&
        at != std::string::npos) {
        const std::size_t colon = r.Path.find(':');
        if (colon != std::string::npos) {
            r.UserName = r.Path.substr(0, colon);
            r.UserPassword = at > colon ? r.Path.substr(colon + 1, at - colon - 1) : std::string();
            if (at > colon) r.LineParts.passwordBegin = colon + 1;
        } else {
            r.UserName = r.Path.substr(0, at);
        }
        r.LineParts.userInfoEnd = at;
        // "/user:password@path" names the user after the slash, and the path
        // is the root's: the same logon as "user:password@/path".
        const bool slashFirst = r.Path[0] == '/';
        if (slashFirst && !r.UserName.empty()) r.UserName.erase(0, 1);
        r.Path = r.Path.substr(at + 1);
        consumed = at + 1;
        if (slashFirst && (r.Path.empty() || r.Path[0] != '/')) {
            r.Path.insert(0, 1, '/');
            --consumed;  // the slash added stands where the "@" stood
        }
        r.AuthScheme = kAuthBasic;
        r.CredentialsInPath = true;
    }
    const std::size_t question = r.Path.find('?');
    if (question != std::string::npos) {
        r.LineParts.queryBegin = consumed + question + 1;
        r.Query = r.Path.substr(question + 1);
        r.Path = r.Path.substr(0, question);
    }
    r.LineParts.path = r.Path;
    // A decoded NUL would end the file name early for the system but not for
    // the type chosen by the name's extension.
    const bool pathHasNul = r.Path.find('\0') != std::string::npos;
    if (tokens.size() < 3) {
        r.Version = kVersion09;
        return r.Method == kMethodGet && !pathHasNul;
    }
    const std::string& version = tokens[2];
    if (version.rfind("HTTP/", 0) != 0) return false;
    const std::string number = version.substr(5);
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos) return false;
    const auto major = static_cast<uint32_t>(LeadingNumber(number.substr(0, dot)));
    const auto minor = static_cast<uint32_t>(LeadingNumber(number.substr(dot + 1)));
    r.Version = (major << 16) + (minor & 0xFFFF);
    return !pathHasNul;
}

bool CRequestParser::ParseAuthorizationValue(const std::string& value) {
    const std::optional<BasicAuthorization> basic = ParseBasicAuthorization(value);
    if (!basic || !m_Settings.AllowBasicAuthentication) return true;
    if (!basic->hasToken) return false;
    if (basic->hasCredentials) {
        m_Request.AuthScheme = kAuthBasic;
        m_Request.UserName = basic->userName;
        m_Request.UserPassword = basic->password;
    }
    return true;
}
