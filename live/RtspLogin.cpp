/*
 * Checks a Basic Authorization value against the one configured login: decodes it, then compares
 * the user name and the password's MD5 digest.
 */
#include "RtspLogin.h"

#include <glib.h>

#include "Md5.h"

bool BasicCredentialsMatch(const std::string& authorization, const RtspLogin& login) {
    if (login.userName.empty() || login.passwordDigest.empty()) return false;
    const std::string scheme = "Basic ";
    if (authorization.size() <= scheme.size() ||
        g_ascii_strncasecmp(authorization.c_str(), scheme.c_str(), scheme.size()) != 0) {
        return false;
    }
    gsize length = 0;
    guchar* decoded = g_base64_decode(authorization.c_str() + scheme.size(), &length);
    const std::string credentials(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    // Split at the first colon, since a password may hold colons itself: "ann:a:b" is user "ann"
    // with password "a:b".
    const std::size_t colon = credentials.find(':');
    if (colon == std::string::npos) return false;
    std::string digest;
    return credentials.substr(0, colon) == login.userName &&
           Md5HexDigest(credentials.substr(colon + 1), digest) && digest == login.passwordDigest;
}
