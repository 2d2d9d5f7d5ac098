#pragma once
// The poller's one ordered set of deadlines, shared by everything it holds
// (connections waiting for a request, live streams): the earliest is what
// the poller's wait ends at. Each entry is a time and the token of what
// expires then. Used by the poller thread only.
#include <chrono>
#include <cstdint>
#include <set>
#include <utility>

using PollClock = std::chrono::steady_clock;
using PollDeadline = std::pair<PollClock::time_point, std::uint64_t>;
using PollDeadlines = std::set<PollDeadline>;
