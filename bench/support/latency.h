#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace vm::bench {

// Sets the "median_ms" and "p99_ms" counters from per-iteration latencies in milliseconds
// (nearest rank: the smallest sample with at least that share of samples at or below it).
// Sets nothing when there are no samples (a run skipped with an error).
void reportLatencies(benchmark::State& state, std::vector<double> ms);

// The nearest-rank percentile `p` (0 to 100) of the samples; 0 when there are none.
double percentile(std::vector<double> ms, size_t p);

} // namespace vm::bench
