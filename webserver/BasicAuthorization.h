#pragma once
// An Authorization header of the Basic scheme, decoded. Shared by the
// request parser (the server's own Basic logons) and the player addresses,
// which check the same header against the web login instead.
#include <optional>
#include <string>

struct BasicAuthorization {
    bool hasToken = false;        // something followed the scheme's name
    bool hasCredentials = false;  // the token decoded to "user:password"
    std::string userName;
    std::string password;
};

// Nullopt when the value names another scheme or none.
std::optional<BasicAuthorization> ParseBasicAuthorization(const std::string& value);
