#pragma once

// The latency counters every load benchmark reports for one run: p50, p99,
// their ratio and the number of calls, from each call's time in µs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tidemarrow::bench {

inline std::int64_t percentile(const std::vector<std::int64_t>& sorted_us, double p) {
  if (sorted_us.empty()) return 0;
  const std::size_t at = std::min(sorted_us.size() - 1, static_cast<std::size_t>(p * sorted_us.size()));
  return sorted_us[at];
}

inline void report_latencies(benchmark::State& state, std::vector<std::int64_t> latencies_us) {
  std::sort(latencies_us.begin(), latencies_us.end());
  const std::int64_t p50 = percentile(latencies_us, 0.50);
  const std::int64_t p99 = percentile(latencies_us, 0.99);
  state.counters["p50_us"] = static_cast<double>(p50);
  state.counters["p99_us"] = static_cast<double>(p99);
  state.counters["p99_over_p50"] = p50 > 0 ? static_cast<double>(p99) / static_cast<double>(p50) : 0.0;
  state.counters["calls"] = static_cast<double>(latencies_us.size());
}

}  // namespace tidemarrow::bench
