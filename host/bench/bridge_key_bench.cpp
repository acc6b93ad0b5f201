/*
 * Measures how long bridge_key_text takes to turn one fixed, deterministically filled key array
 * into text.
 */
#include "src/bridge_key.h"

#include <benchmark/benchmark.h>

static void BM_BridgeKeyText(benchmark::State& state) {
  tallyvane::BridgeKeyBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
  for (auto _ : state) benchmark::DoNotOptimize(tallyvane::bridge_key_text(bytes));
}
BENCHMARK(BM_BridgeKeyText);
