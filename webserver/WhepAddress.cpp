/*
 * Sorts request paths, content types and offer bodies for the WHEP handlers by string tests,
 * holding no state. A session path must pass a strict id check, while the login look-up needs only
 * the prefix. ServeWhepOffer tests login, content type and body in that order.
 */
#include "WhepAddress.h"

#include "HttpText.h"
#include "ImageEndpoints.h"

const char kWhepPath[] = "/whep";

namespace {

constexpr std::size_t kMaxSessionIdLength = 128;

bool IsSessionIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
}

}  // namespace

bool IsWhepOfferPath(const std::string& path) { return path == kWhepPath; }

std::optional<std::string> WhepSessionOf(const std::string& path) {
    const std::string prefix = std::string(kWhepPath) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string id = path.substr(prefix.size());
    // Both dot names would pass the character test below, so they are refused here.
    if (id.empty() || id.size() > kMaxSessionIdLength || id == "." || id == "..") {
        return std::nullopt;
    }
    for (const char c : id) {
        if (!IsSessionIdChar(c)) return std::nullopt;
    }
    return id;
}

// The result is dereferenced directly, so FindImageEndpoint must keep knowing this path.
const ImageEndpoint& WhepLoginEndpoint() { return *FindImageEndpoint("/stream.mjpg"); }

const ImageEndpoint* LoginEndpointOf(const std::string& path) {
    if (const ImageEndpoint* endpoint = FindImageEndpoint(path)) return endpoint;
    // Looser than WhepSessionOf: "/whep/a/b" names no session, yet takes the stream's login.
    const std::string prefix = std::string(kWhepPath) + "/";
    if (IsWhepOfferPath(path) || path.compare(0, prefix.size(), prefix) == 0) {
        return &WhepLoginEndpoint();
    }
    return nullptr;
}

bool IsSdpType(const std::string& contentType) {
    // Without a ';' find returns npos and substr keeps the whole value.
    const std::string type = contentType.substr(0, contentType.find(';'));
    const std::size_t begin = type.find_first_not_of(" \t");
    if (begin == std::string::npos) return false;
    const std::size_t end = type.find_last_not_of(" \t");
    return EqualsNoCase(type.substr(begin, end - begin + 1), "application/sdp");
}

bool LooksLikeSdpOffer(std::string_view offer) {
    if (offer.empty() || offer.size() > kMaxWhepOfferBytes) return false;
    if (offer.find('\0') != std::string_view::npos) return false;
    if (offer.substr(0, 4) != "v=0\r" && offer.substr(0, 4) != "v=0\n") return false;
    // The newline makes "m=" count only at the start of a line.
    return offer.find("\nm=") != std::string_view::npos;
}
