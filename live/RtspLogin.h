#pragma once
// Who may watch the RTSP stream: the web server's own login (user name and
// the stored MD5 digest of the password), checked on every request, with the
// web server's logon lockout counting the failures. Empty user or digest:
// nobody.
#include <functional>
#include <string>

// The web server's lockout as the RTSP side uses it, without knowing the web
// server: both take the client's address.
struct RtspLockout {
    std::function<bool(const std::string& client)> isLockedOut;
    std::function<void(const std::string& client)> recordFailure;
};

struct RtspLogin {
    std::string userName;
    std::string passwordDigest;  // 32 upper-case hexadecimal digits
    RtspLockout lockout;         // either may be empty: nothing is counted
};

// Whether the value of an Authorization header carries the login.
bool BasicCredentialsMatch(const std::string& authorization, const RtspLogin& login);
