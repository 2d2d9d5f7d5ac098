/*
 * Turns a comma-separated setting into addresses, and picks the client to log by walking a
 * forwarded header against such a list. Both split their text with CommaSeparated, which trims
 * blanks and keeps empty items. The walk runs from the last entry to the first and falls back to
 * the peer's address.
 */
#include "ForwardedFor.h"

#include <arpa/inet.h>

#include <algorithm>

#include "AccessLog.h"

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> CommaSeparated(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count, npos minus start, still reaches past the end, so
        // substr takes the rest; "a,,b" gives "a", "" and "b".
        items.push_back(Trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool IsTrusted(uint32_t address, const std::vector<uint32_t>& trustedProxies) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
}

// Only an address in its canonical text reaches the log: the header is the
// client's to write, and could otherwise forge log lines.
bool IsIpAddress(const std::string& text) {
    unsigned char binary[16];
    return inet_pton(AF_INET, text.c_str(), binary) == 1 ||
           inet_pton(AF_INET6, text.c_str(), binary) == 1;
}

}  // namespace

bool ParseAddressList(const std::string& text, std::vector<uint32_t>* addresses, std::string* bad) {
    addresses->clear();
    bad->clear();
    // Blank text is a valid empty list; split, it would give one empty item and be reported as
    // "(empty)".
    if (Trimmed(text).empty()) return true;
    for (const std::string& item : CommaSeparated(text)) {
        uint32_t address = 0;
        if (NetParseDotted(item, &address)) {
            addresses->push_back(address);
        } else if (bad->empty()) {
            *bad = item.empty() ? "(empty)" : item;
        }
    }
    return bad->empty();
}

std::string LoggedClientAddress(const SocketAddress& peer, const std::string& forwardedFor,
                                const std::vector<uint32_t>& trustedProxies) {
    const std::string own = DottedAddress(peer);
    if (forwardedFor.empty() || !IsTrusted(peer.address, trustedProxies)) return own;
    const std::vector<std::string> hops = CommaSeparated(forwardedFor);
    // With proxies P and Q trusted, "A, B, Q" arriving from P skips Q and stops at B; A is not
    // looked at.
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        uint32_t address = 0;
        if (NetParseDotted(*hop, &address) && IsTrusted(address, trustedProxies)) continue;
        return IsIpAddress(*hop) ? *hop : own;
    }
    // Reached when every entry names a trusted proxy.
    return own;
}
