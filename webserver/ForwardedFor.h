#pragma once
// Which client the access log names when a reverse proxy forwards requests:
// the proxy's peers arrive as the proxy's own address, and the proxy tells
// the real one in X-Forwarded-For. Only proxies the settings trust may.
#include <cstdint>
#include <string>
#include <vector>

#include "Net.h"

// "a.b.c.d, e.f.g.h" into addresses (network order). False with *bad set to
// the first entry that is no dotted IPv4 address; the valid ones are kept.
bool ParseAddressList(const std::string& text, std::vector<uint32_t>* addresses, std::string* bad);

// The address to log for a request from peer carrying forwardedFor (empty
// when the header is absent). From a trusted peer: the nearest address of the
// header that is no trusted proxy itself (entries further left were written
// by whoever sent the request, and could be anything); from any other peer,
// or when that entry is no IP address, the peer's own.
std::string LoggedClientAddress(const SocketAddress& peer, const std::string& forwardedFor,
                                const std::vector<uint32_t>& trustedProxies);
