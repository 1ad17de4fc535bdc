#pragma once

// Frames timed one by one, for the paint benchmarks: wall time and this thread's CPU time (what a
// frame costs when the machine is shared with other work), reported as the counters p50_ms and
// p99_ms (wall) and cpu_p50_ms and cpu_p99_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace vm::bench {

inline double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Frames {
    std::vector<double> wall, cpu;
};

// Times one frame into `frames`.
template <class Fn>
void timed(Frames& frames, Fn&& fn) {
    const double cpu = threadMs();
    const auto start = std::chrono::steady_clock::now();
    fn();
    frames.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    frames.cpu.push_back(threadMs() - cpu);
}

inline void report(benchmark::State& state, Frames frames) {
    auto percentile = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    if (frames.wall.empty())
        return;
    state.counters["p50_ms"] = percentile(frames.wall, 0.5);
    state.counters["p99_ms"] = percentile(frames.wall, 0.99);
    state.counters["cpu_p50_ms"] = percentile(frames.cpu, 0.5);
    state.counters["cpu_p99_ms"] = percentile(frames.cpu, 0.99);
}

} // namespace vm::bench
