/*
 * Runs wrk or ab as a child process against a loopback port and turns its printed report into
 * numbers, with the CPU time spent on both sides. RunIndependentClient samples the server's
 * processes, lets RunCapturing run the command to its end, then samples again and takes the
 * difference. The client's own CPU comes from wait4, the server's from /proc.
 */
#include "IndependentClient.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace {

// The figure after `label` in the client's report, or a negative number.
double FigureAfter(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) return -1;
    // strtod skips the blanks after the label and stops at the unit: "Requests/sec:  5123.45"
    // gives 5123.45.
    return std::strtod(report.c_str() + at + label.size(), nullptr);
}

// Runs argv with its standard output and error read into `output`, and the
// CPU time it took into `cpuSeconds`; the exit status, -1 when it could not
// start, -2 when it did not exit normally.
int RunCapturing(const std::vector<std::string>& args, std::string& output, double& cpuSeconds) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one pipe, so a client's complaint on standard error lands in the report
    // too.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read loop, or read would never see the end
    // of the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    // Waiting comes after draining: a client blocked on a full pipe would never exit.
    wait4(child, &status, 0, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Records the figure per process in `seen`, so that two samples can be subtracted pid by pid.
double CpuOf(const std::vector<pid_t>& pids, std::map<pid_t, double>& seen) {
    double total = 0;
    for (pid_t pid : pids) {
        const double cpu = ProcessCpuSeconds(pid);
        seen[pid] = cpu;
        total += cpu;
    }
    return total;
}

}  // namespace

const char* ClientName(IndependentClient client) {
    return client == IndependentClient::Wrk ? "wrk" : "ab -k";
}

std::vector<std::string> IndependentClientCommand(IndependentClient client, std::uint16_t port,
                                                  const std::string& target, int seconds,
                                                  bool tls) {
    const std::string url =
        std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + target;
    const std::string duration = std::to_string(seconds < 1 ? 1 : seconds);
    if (client == IndependentClient::Wrk) {
        return {"wrk", "-t2", "-c8", "-d" + duration + "s", "-H", "Connection: keep-alive", url};
    }
    // -n only bounds the run; -t ends it.
    return {"ab", "-q", "-k", "-c", "8", "-t", duration, "-n", "100000000", url};
}

IndependentRun RunIndependentClient(IndependentClient client, std::uint16_t port,
                                    const std::string& target, int seconds, bool tls,
                                    const std::function<std::vector<pid_t>()>& serverPids) {
    IndependentRun run;
    std::map<pid_t, double> before, after;
    CpuOf(serverPids(), before);
    std::string report;
    const int status =
        RunCapturing(IndependentClientCommand(client, port, target, seconds, tls), report,
                     run.clientCpuSeconds);
    CpuOf(serverPids(), after);
    // Walks the later sample: a process at 2.0 s before and 5.5 s after adds 3.5, and a worker
    // started during the run counts from zero. A pid found only in the earlier sample adds
    // nothing.
    for (const auto& [pid, cpu] : after) {
        const auto earlier = before.find(pid);
        run.serverCpuSeconds += cpu - (earlier != before.end() ? earlier->second : 0);
    }
    if (client == IndependentClient::Wrk) {
        run.perSecond = FigureAfter(report, "Requests/sec:");
        // "  123456 requests in 3.00s, ..."
        const std::size_t in = report.find(" requests in ");
        if (in != std::string::npos) {
            // Backs up from the phrase to the start of its line, where strtod skips the indent and
            // reads the count. Without the phrase, requests stays 0 and the run does not count as
            // ran.
            std::size_t start = report.rfind('\n', in);
            run.requests = std::strtod(report.c_str() + (start == std::string::npos ? 0 : start + 1),
                                       nullptr);
        }
    } else {
        run.perSecond = FigureAfter(report, "Requests per second:");
        run.requests = FigureAfter(report, "Complete requests:");
    }
    // FigureAfter's -1 for an absent label fails these tests too, so a clean exit without figures
    // is still not a run.
    run.ran = status == 0 && run.perSecond > 0 && run.requests > 0;
    run.missing = status == -1;
    if (!run.ran) {
        run.error = run.missing ? std::string(ClientName(client)) + " could not start"
                                : report.substr(0, 400);
    }
    return run;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping ")" and the blank after it puts the stream at the state field: "42 (a) b) S 1"
    // leaves "S 1", hence the index starting at 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    // The kernel counts in clock ticks: at 100 a second, 250 user and 50 system ticks make 3.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> ChildProcesses(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    // Direct children only; a list that cannot be opened fails the first extraction and gives an
    // empty vector.
    for (long child; list >> child;) children.push_back(static_cast<pid_t>(child));
    return children;
}
