// The machine's IPv4 addresses, and the failure when the system cannot be asked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "LocalAddresses.h"

namespace {

TEST(LocalAddressesTest, LoopbackIsListed) {
    std::vector<std::string> addresses{"stale"};
    EXPECT_EQ(ListLocalIPv4Addresses(addresses), LocalAddressFailure::kNone);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "stale"), addresses.end());
}

TEST(LocalAddressesTest, NoSocketToAskWithIsAFailureNotAnEmptyList) {
    // In a child, so that the limit on open files ends with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(2);
        std::vector<std::string> addresses;
        const LocalAddressFailure failure = ListLocalIPv4Addresses(addresses);
        _exit(failure == LocalAddressFailure::kNetworkUnavailable && addresses.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
