/*
 * Walks the list from getifaddrs and turns the IPv4 address of each entry that is up into text;
 * when that call fails, errno decides which failure is reported.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>

#include "LocalAddresses.h"

namespace {

// The system is asked through a socket of its own; these are the ways making
// that socket fails.
bool IsSocketFailure(int error) {
    switch (error) {
        case EAFNOSUPPORT:
        case EPROTONOSUPPORT:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case EACCES:
        case EPERM:
            return true;
        default:
            return false;
    }
}

}  // namespace

LocalAddressFailure ListLocalIPv4Addresses(std::vector<std::string>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return IsSocketFailure(errno) ? LocalAddressFailure::kNetworkUnavailable
                                      : LocalAddressFailure::kUnreadable;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may have no address at all, and the family has to be known before the cast to
        // sockaddr_in below.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    // The list is ours to free, and the texts are copies that outlive it.
    freeifaddrs(list);
    return LocalAddressFailure::kNone;
}
