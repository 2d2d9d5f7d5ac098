/*
 * Builds the request line and user name for the access log with their secrets masked.
 * LoggedRequestLine collects spans to hide from the token positions the parser stored in
 * LineParts: the method, path and version tokens each have their own test, and tokens after the
 * third are hidden whole. The spans are then sorted, merged and replaced in a copy of the line, so
 * the request itself stays unchanged. LoggedUserName works apart from this, on the parsed user
 * name alone.
 */
#include "LoggedRequestLine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "HttpText.h"
#include "ImageEndpoints.h"
#include "PlayerLogin.h"
#include "WhepAddress.h"

namespace {

constexpr char kHidden[] = "***";
constexpr std::size_t kNone = StartLineParts::kNone;

// Half-open offsets into the raw line: end is the first character left visible.
struct Hidden {
    std::size_t begin;
    std::size_t end;
};

// The characters of a method name (RFC 9110 "tchar").
bool IsMethodChar(char c) {
    // strchr also matches the terminating NUL of its list, so without the '\0' test a NUL would
    // pass as a method character.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// From the first character the test refuses to the end of the token.
template <typename Accepts>
void HideFromFirstRefused(const std::string& line, StartLineParts::Token token,
                          std::size_t from, Accepts accepts, std::vector<Hidden>* hidden) {
    std::size_t at = from;
    while (at < token.end && accepts(line[at])) ++at;
    if (at < token.end) hidden->push_back({at, token.end});
}

// The path token's secrets, found in the token decoded as the parser decoded
// it and put back where their raw (percent-encoded) text stands.
void HidePathSecrets(const std::string& line, StartLineParts::Token token,
                     const StartLineParts& parts, std::vector<Hidden>* hidden) {
    std::vector<std::size_t> rawAt;
    const std::string decoded = UrlDecode(line.substr(token.begin, token.end - token.begin), &rawAt);
    auto hide = [&](std::size_t begin, std::size_t end) {
        if (begin >= end || end > decoded.size()) return;
        // Maps decoded offsets to raw ones. In "GET /user:p%77@/x" the password is decoded 6 to 8
        // and raw 6 to 10, and the token begins at 4, so 10 to 14 is hidden. end may equal the
        // decoded length, so rawAt needs an entry there too.
        hidden->push_back({token.begin + rawAt[begin], token.begin + rawAt[end]});
    };
    if (parts.userInfoEnd != kNone) {
        std::size_t begin = parts.passwordBegin;
        const std::size_t mark = decoded.find('?');
        // A "?" before the "@" puts query text in the user information, so hiding starts at
        // whichever comes first. "/x?u=a&p=b@c" has no colon: its "?" is at 2 and its "@" at 10,
        // so 3 to 10 is hidden.
        if (mark < parts.userInfoEnd) begin = std::min(begin, mark + 1);
        if (begin != kNone) hide(begin, parts.userInfoEnd);
    }
    if (parts.queryBegin != kNone && parts.queryBegin <= decoded.size()) {
        const std::string query = decoded.substr(parts.queryBegin);
        const ImageEndpoint* endpoint = LoginEndpointOf(parts.path);
        if (endpoint != nullptr && endpoint->playerLogin && !QueryCarriesLogin(query)) {
            // Only a size: its login came in a header, which is never logged.
        } else if (endpoint != nullptr) {
            const imagequery::Span span = imagequery::LoggedPasswordSpan(*endpoint, query);
            // The span counts from the start of the query, so queryBegin is added.
            hide(parts.queryBegin + span.begin, parts.queryBegin + span.end);
        } else {
            hide(parts.queryBegin, decoded.size());
        }
    }
}

}  // namespace

std::string LoggedRequestLine(const CClientRequest& request) {
    const std::string& line = request.StartLine;
    const StartLineParts& parts = request.LineParts;
    const std::vector<StartLineParts::Token>& tokens = parts.tokens;
    std::vector<Hidden> hidden;
    if (!tokens.empty()) HideFromFirstRefused(line, tokens[0], tokens[0].begin, IsMethodChar, &hidden);
    if (tokens.size() > 1) HidePathSecrets(line, tokens[1], parts, &hidden);
    if (tokens.size() > 2) {
        const StartLineParts::Token version = tokens[2];
        if (line.compare(version.begin, 5, "HTTP/") == 0 && version.end - version.begin >= 5) {
            // A token "HTTP/1.1;x" is logged as "HTTP/1.1***".
            HideFromFirstRefused(line, version, version.begin + 5, IsVersionChar, &hidden);
        } else {
            hidden.push_back({version.begin, version.end});
        }
    }
    for (std::size_t i = 3; i < tokens.size(); ++i) hidden.push_back({tokens[i].begin, tokens[i].end});

    // Overlapping spans are hidden as one; then right to left, so the
    // offsets still to come stay valid.
    std::sort(hidden.begin(), hidden.end(),
              [](const Hidden& a, const Hidden& b) { return a.begin < b.begin; });
    std::vector<Hidden> merged;
    for (const Hidden& span : hidden) {
        if (span.begin >= span.end) continue;
        // Spans that only touch are joined too: 4 to 8 and 8 to 10 become 4 to 10, with one "***".
        if (!merged.empty() && span.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, span.end);
        } else {
            merged.push_back(span);
        }
    }
    std::string logged = line;
    for (auto span = merged.rbegin(); span != merged.rend(); ++span) {
        logged.replace(span->begin, span->end - span->begin, kHidden);
    }
    return logged;
}

std::string LoggedUserName(const CClientRequest& request) {
    if (!request.CredentialsInPath) return request.UserName;
    const std::size_t mark = request.UserName.find('?');
    if (mark == std::string::npos) return request.UserName;
    // The user name "x?u=a&p=b" is logged as "x?***".
    return request.UserName.substr(0, mark + 1) + kHidden;
}
