#include "support/latency.h"

#include <algorithm>

namespace vm::bench {

namespace {

// Nearest-rank percentile of sorted, non-empty samples: rank ceil(p/100 * n), counted from 1
// (in integers, so no rounding moves it).
double sortedPercentile(const std::vector<double>& sorted, size_t p) {
    const size_t rank = (p * sorted.size() + 99) / 100;
    return sorted[std::max<size_t>(rank, 1) - 1];
}

} // namespace

void reportLatencies(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = sortedPercentile(ms, 50);
    state.counters["p99_ms"] = sortedPercentile(ms, 99);
}

double percentile(std::vector<double> ms, size_t p) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return sortedPercentile(ms, p);
}

} // namespace vm::bench
