/*
 * Decides which login a player request carries and whether it matches the stored one.
 * PlayerLoginKindOf makes the choice, and PlayerLoginMatches then fills request and either hands
 * the query to ImageLoginMatches or checks the Basic credentials here. LoggedRequestLine also
 * calls QueryCarriesLogin, so a change to the size names changes what the access log hides.
 */
#include "PlayerLogin.h"

#include <vector>

#include "HttpText.h"
#include "Md5.h"

const char kPlayerRealm[] = "Lookhaven";

namespace {

bool IsSizeName(const std::string& name) {
    return name == "w" || name == "h" || name == "width" || name == "height";
}

std::string NameOf(const std::string& parameter) { return parameter.substr(0, parameter.find('=')); }

std::string ValueOf(const std::string& parameter) {
    const std::size_t equals = parameter.find('=');
    return equals == std::string::npos ? std::string() : parameter.substr(equals + 1);
}

// Takes the sizes in any order; a repeated name or its synonym overwrites, so "w=100&width=640"
// gives 640.
void SizeByName(const std::string& query, ImageRequest& request) {
    for (const std::string& parameter : Tokens(query, "&")) {
        const std::string name = NameOf(parameter);
        const int value = imagequery::LeadingNumber(ValueOf(parameter));
        if (name == "w" || name == "width") request.width = value;
        if (name == "h" || name == "height") request.height = value;
    }
}

bool BasicLoginMatches(const BasicAuthorization& authorization, const std::string& userName,
                       const std::string& passwordDigest) {
    std::string digest;
    // An empty stored name or digest refuses every login. The digests are compared as text, so
    // letter case counts.
    return authorization.hasCredentials && !userName.empty() && !passwordDigest.empty() &&
           authorization.userName == userName &&
           Md5HexDigest(authorization.password, digest) && digest == passwordDigest;
}

}  // namespace

bool QueryCarriesLogin(const std::string& query) {
    for (const std::string& parameter : Tokens(query, "&")) {
        // One other name is enough, and case counts: "w=320" carries no login, "W=320" does.
        if (!IsSizeName(NameOf(parameter))) return true;
    }
    return false;
}

PlayerLoginKind PlayerLoginKindOf(const std::string& query,
                                  const std::optional<BasicAuthorization>& authorization) {
    if (QueryCarriesLogin(query)) return PlayerLoginKind::Query;
    return authorization ? PlayerLoginKind::Basic : PlayerLoginKind::None;
}

bool PlayerLoginMatches(PlayerLoginKind kind, const ImageEndpoint& endpoint,
                        const std::string& query,
                        const std::optional<BasicAuthorization>& authorization,
                        const std::string& userName, const std::string& passwordDigest,
                        ImageRequest& request) {
    // Cleared first, so a refusal leaves nothing from an earlier use of request.
    request = ImageRequest();
    switch (kind) {
        case PlayerLoginKind::Query:
            return ImageLoginMatches(endpoint, query, userName, passwordDigest, request);
        case PlayerLoginKind::Basic:
            if (!authorization) return false;
            // Set before the check, so CheckPlayerLogin can pass on the name of a refused logon
            // too.
            request.userName = authorization->userName;
            // Credentials in the header are always a logon tried: a player
            // sends them only once challenged.
            request.loginGiven = true;
            SizeByName(query, request);
            return BasicLoginMatches(*authorization, userName, passwordDigest);
        case PlayerLoginKind::None:
            break;
    }
    return false;
}
