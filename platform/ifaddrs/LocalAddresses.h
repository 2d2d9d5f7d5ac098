#pragma once
// The IPv4 addresses this machine can serve on.
#include <string>
#include <vector>

enum class LocalAddressFailure {
    kNone,
    kNetworkUnavailable,  // no socket could be made to ask the system
    kUnreadable,          // the system did not give its addresses
};

// Dotted addresses of the interfaces that are up, in the order the system lists
// them (loopback first on most systems); on a failure the list stays empty.
LocalAddressFailure ListLocalIPv4Addresses(std::vector<std::string>& addresses);
