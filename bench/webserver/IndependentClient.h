#pragma once
// Load clients nobody here wrote, wrk and ApacheBench (ab -k), run against a
// server on 127.0.0.1, with the CPU time the server's processes spent while
// they ran: our own client could flatter us, and on a machine where the
// client shares the cores, CPU per request is the figure that does not
// depend on the client.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

enum class IndependentClient { Wrk, Ab };

struct IndependentRun {
    bool ran = false;        // false: the client is missing or printed no figure
    bool missing = false;    // the client could not be started
    double perSecond = 0;    // requests per second as the client counts them
    double requests = 0;     // requests it completed
    double serverCpuSeconds = 0;
    double clientCpuSeconds = 0;
    std::string error;
    // Microseconds of server CPU per completed request.
    double CpuPerRequestUs() const { return requests > 0 ? serverCpuSeconds * 1e6 / requests : 0; }
    // The client's own, which on a machine whose cores both share bounds the rate too.
    double ClientCpuPerRequestUs() const {
        return requests > 0 ? clientCpuSeconds * 1e6 / requests : 0;
    }
};

const char* ClientName(IndependentClient client);

// The command line: 8 keep-alive connections for `seconds` (whole seconds, at
// least one; both clients count no finer), over https when `tls`.
std::vector<std::string> IndependentClientCommand(IndependentClient client, std::uint16_t port,
                                                  const std::string& target, int seconds,
                                                  bool tls);

// Runs the client to its end; `serverPids` gives the processes whose CPU time
// is the server's (asked before and after the run, so workers that a server
// starts later are not missed).
IndependentRun RunIndependentClient(IndependentClient client, std::uint16_t port,
                                    const std::string& target, int seconds, bool tls,
                                    const std::function<std::vector<pid_t>()>& serverPids);

// User plus system CPU seconds of a process (all its threads) from
// /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t pid);
// The children of a process, from /proc/<pid>/task/<pid>/children.
std::vector<pid_t> ChildProcesses(pid_t pid);
