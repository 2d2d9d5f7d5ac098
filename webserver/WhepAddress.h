#pragma once
// The WHEP addresses (POST /whep with the browser's offer, DELETE
// /whep/<session> to end it), their login, which is the live stream's, and
// the first look at an offer before the WebRTC side parses it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct ImageEndpoint;

extern const char kWhepPath[];

// An offer of a browser is a few kilobytes; this leaves room for many
// candidates and codecs and keeps a client from handing the parser megabytes.
constexpr std::size_t kMaxWhepOfferBytes = 64 * 1024;

bool IsWhepOfferPath(const std::string& path);
// The session a "/whep/<session>" path names; nullopt for any other path
// and for a session id no session can have.
std::optional<std::string> WhepSessionOf(const std::string& path);

// The endpoint whose query form the WHEP addresses take as their login, and
// which the access log hides the digest of: the live stream's.
const ImageEndpoint& WhepLoginEndpoint();
// The endpoint a path's login is read (and logged) as: an image endpoint's
// own, the stream's for the WHEP addresses, else null.
const ImageEndpoint* LoginEndpointOf(const std::string& path);

// "application/sdp", in any case, with or without parameters.
bool IsSdpType(const std::string& contentType);
// Within the size, text without NUL, starting with the version line and
// holding a media line: what any offer is. The sessions parse the rest.
bool LooksLikeSdpOffer(std::string_view offer);
