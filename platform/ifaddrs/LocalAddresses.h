#pragma once
// The IPv4 addresses this machine can serve on.
#include <string>
#include <vector>

// Dotted addresses of the interfaces that are up, in the order the system lists
// them (loopback first on most systems); empty when they cannot be read.
std::vector<std::string> ListLocalIPv4Addresses();
