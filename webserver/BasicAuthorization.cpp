/*
 * Splits the header value at spaces, decodes the second token from Base64 and cuts the result at a
 * colon; the two flags tell how far that got.
 */
#include "BasicAuthorization.h"

#include <vector>

#include "HttpText.h"

std::optional<BasicAuthorization> ParseBasicAuthorization(const std::string& value) {
    const std::vector<std::string> tokens = Tokens(value, " ");
    if (tokens.empty() || !EqualsNoCase(tokens[0], "Basic")) return std::nullopt;
    BasicAuthorization authorization;
    if (tokens.size() < 2) return authorization;
    authorization.hasToken = true;
    std::vector<unsigned char> decoded;
    Base64Decode(tokens[1].data(), tokens[1].size(), &decoded);
    const std::string credentials(decoded.begin(), decoded.end());
    // The first colon ends the name, so a password may hold more: "ann:a:b" gives "ann" and "a:b".
    const std::size_t colon = credentials.find(':');
    if (colon == std::string::npos) return authorization;
    authorization.hasCredentials = true;
    authorization.userName = credentials.substr(0, colon);
    authorization.password = credentials.substr(colon + 1);
    return authorization;
}
