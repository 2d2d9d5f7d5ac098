#pragma once
// Prints the runs as usual and remembers their CPU times, so a benchmark
// program can print each of its runs as a ratio against the reference run
// beside it (CPU time, because the machine is shared and wall time depends on
// the neighbours).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void PrintRatio(const std::string& ours, const std::string& reference) const {
        const auto a = m_times.find(ours);
        const auto b = m_times.find(reference);
        if (a == m_times.end() || b == m_times.end() || b->second <= 0) return;
        std::printf("ratio %s / %s = %.2f\n", ours.c_str(), reference.c_str(),
                    a->second / b->second);
    }

private:
    std::map<std::string, double> m_times;
};
