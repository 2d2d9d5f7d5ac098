#pragma once
// The login of the addresses players, browsers and home automation open
// (/stream.mjpg, /snapshot.jpg): the image endpoints' query form, or HTTP
// Basic credentials of the web login, which such clients send once
// challenged. Basic is checked here against the web login's user name and
// password digest, never against the system's accounts.
#include <optional>
#include <string>

#include "BasicAuthorization.h"
#include "ImageEndpoints.h"

// The realm of the challenge the player addresses answer with.
extern const char kPlayerRealm[];

enum class PlayerLoginKind {
    Query,  // the query names the login, read as the image endpoints read it
    Basic,  // an Authorization header of the Basic scheme
    None,   // neither: the answer is a challenge
};

// Whether the query names a login: false when it is empty or holds only
// size parameters (w, h, width, height), which go with Basic credentials.
bool QueryCarriesLogin(const std::string& query);

// A query login comes first, so an address that worked keeps working.
PlayerLoginKind PlayerLoginKindOf(const std::string& query,
                                  const std::optional<BasicAuthorization>& authorization);

// Whether the login matches the stored one (exact user name; the password's
// MD5 digest for Basic, the query's digest for the query form); false
// whenever no login is stored. request gets the user name and the size
// asked for: the query's by position for the query form, by name
// (w or width, h or height) with Basic; and whether a login was given, which
// is what a refusal counts in the lockout (every Basic one; a query one
// that names a user and a digest).
bool PlayerLoginMatches(PlayerLoginKind kind, const ImageEndpoint& endpoint,
                        const std::string& query,
                        const std::optional<BasicAuthorization>& authorization,
                        const std::string& userName, const std::string& passwordDigest,
                        ImageRequest& request);
