// Measures the library against references taken in the same run, and fails when a goal is missed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "figures.h"
#include "shared/indgeninit.h"
#include "shared/libvp.h"
#include "support/build_output.h"

namespace {

// The largest block that the C library still takes from its heap, not from the system, once it
// has seen one freed.
constexpr int kSettledHeapBytes = 32 << 20;

// Keeps each benchmark's fastest repetition, which other work on the machine has disturbed least.
class FastestTimes : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // Processor time, except where the waiting is what is measured.
            const double seconds = run.run_name.time_type == "real_time" ? run.real_accumulated_time
                                                                         : run.cpu_accumulated_time;
            const double time = seconds * 1e6 / static_cast<double>(run.iterations);
            double& fastest = microseconds_.try_emplace(run.benchmark_name(), time).first->second;
            fastest = std::min(fastest, time);
        }
    }

    double operator[](const std::string& name) const { return microseconds_.at(name); }

private:
    std::map<std::string, double> microseconds_;
};

struct Goal {
    const char* what = nullptr;
    const char* unit = nullptr;
    double figure = 0;
    double reference = 0;
    double highest_ratio = 0;
    double lowest_ratio = 0;
};

bool report(const Goal& goal) {
    const double ratio = goal.figure / goal.reference;
    const bool met = ratio <= goal.highest_ratio && ratio >= goal.lowest_ratio;
    std::printf("%-52s %10.1f %10.1f %-5s %6.2f %5g  %s\n", goal.what, goal.figure, goal.reference,
                goal.unit, ratio, goal.highest_ratio, met ? "met" : "MISSED");
    return met;
}

bool measure() {
    FastestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const AgentHostCalls small = count_agent_host_calls(4 * 1024);
    const AgentHostCalls large = count_agent_host_calls(128 * 1024);
    const HeapInUse heap = measure_heap_over_host_calls();
    const auto count = [](size_t number) { return static_cast<double>(number); };
    const Goal goals[] = {
        {"target_read / 128-byte loopback TCP round trip", "us", times["host_call/real_time"],
         times["tcp_round_trip/real_time"], 0.1},
        {"decoding 64 KiB / bare from_chars", "us", times["decode/65536"], times["bare_from_chars"],
         3},
        {"encoding 64 KiB / bare to_chars", "us", times["encode/65536"], times["bare_to_chars"], 3},
        {"decoding 1 MiB / 64 KiB", "us", times["decode/1048576"], times["decode/65536"], 20},
        {"encoding 1 MiB / 64 KiB", "us", times["encode/1048576"], times["encode/65536"], 20},
        {"reading 5,000 chips / 500", "us", times["read_database/5000"], times["read_database/500"],
         12},
        {"copy_to_flash of 128 KiB / 4 KiB", "calls", count(large.copy_to_flash),
         count(small.copy_to_flash), 1, 1},
        {"block_crc of 128 KiB / 4 KiB", "calls", count(large.block_crc), count(small.block_crc), 1,
         1},
        {"heap after a million host calls / a thousand", "bytes", count(heap.after_a_million),
         count(heap.after_a_thousand), 1},
        {"40,000 held-back requests against 10,000", "us", times["held_back_requests/40000"],
         times["held_back_requests/10000"], 5},
    };
    std::printf("%-52s %10s %10s %-5s %6s %5s\n", "", "figure", "reference", "", "ratio", "goal");
    return std::ranges::count_if(goals, report) == std::ssize(goals);
}

}  // namespace

int main(int argc, char** argv) try {
    // What one repetition frees stays for the next, as in a heap that has settled; else the
    // system's taking back and handing out again of pages would be timed with the library.
    mallopt(M_MMAP_THRESHOLD, kSettledHeapBytes);
    mallopt(M_TRIM_THRESHOLD, 2 * kSettledHeapBytes);
    gen_init_service(test::built_program("jedecflash_bench").c_str(), 0, kViewpathFast);
    benchmark::Initialize(&argc, argv);
    return measure() ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "bench: %s\n", failure.what());
    return EXIT_FAILURE;
}
