// Figures of the host core against the interface build: catalogue lookups, serving the
// largest file against a bare Brotli decode of the same stream (same run), one
// "plugin:fs|exists" call through the intake, and generating the catalogue.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <chrono>
#include <memory>

#include "config/app_context.h"
#include "platform/fake/fake_platform.h"
#include "src/bridge_contract.h"
#include "src/command_intake.h"
#include "src/serve_asset.h"
#include "tools/catalogue_builder.h"

namespace {

using namespace tallyvane;

// Built once on first use and shared by every benchmark, so building the context is never part of
// a timed loop.
const AppContext& context() {
  static const AppContext c = build_app_context();
  return c;
}

const AssetEntry& largest_entry() {
  // Computed once. It picks the entry with the largest stored, compressed stream; on ties the
  // first one wins.
  static const AssetEntry* largest = [] {
    const AssetEntry* best = nullptr;
    for (const auto& e : context().assets->list_assets())
      if (best == nullptr || e.data.size() > best->data.size()) best = &e;
    return best;
  }();
  return *largest;
}

void BM_LookupAssetHit(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(context().assets->lookup_asset("/index.html"));
}
BENCHMARK(BM_LookupAssetHit);

// This path is not in the catalogue. The lookup hashes it, probes one slot, finds a different path
// there, and decodes nothing.
void BM_LookupAssetMiss(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(context().assets->lookup_asset("/rechnung/neu"));
}
BENCHMARK(BM_LookupAssetMiss);

// Baseline: one-shot libbrotli decode of the largest stream into a buffer of its size.
void BM_BareBrotliDecodeLargest(benchmark::State& state) {
  const AssetEntry& entry = largest_entry();
  // The decoded size comes from one full lookup before the loop, so the timed decode writes into a
  // buffer of exactly that size.
  const std::size_t size = context().assets->lookup_asset(entry.path)->size();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(size);
    std::size_t out_size = size;
    BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &out_size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(entry.path) + ", " + std::to_string(size) + " bytes");
}
BENCHMARK(BM_BareBrotliDecodeLargest)->Unit(benchmark::kMicrosecond);

void BM_ServeAssetLargest(benchmark::State& state) {
  const AssetEntry& entry = largest_entry();
  // The address is the interface origin followed by the entry's path, which is how a page request
  // reaches serve_asset.
  const std::string address = std::string(bridge::k_interface_origin) + std::string(entry.path);
  for (auto _ : state) benchmark::DoNotOptimize(serve_asset(*context().assets, address));

  // The ratio to a bare one-shot decode of the same stream, both timed here, alternately.
  const std::size_t size = context().assets->lookup_asset(entry.path)->size();
  using Clock = std::chrono::steady_clock;
  Clock::duration served{}, bare{};
  // Over 300 rounds the served and bare calls alternate, so changes in machine load fall on both
  // sums alike.
  for (int round = 0; round < 300; ++round) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(serve_asset(*context().assets, address));
    served += Clock::now() - start;
    start = Clock::now();
    std::vector<std::uint8_t> out(size);
    std::size_t out_size = size;
    BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &out_size, out.data());
    benchmark::DoNotOptimize(out.data());
    bare += Clock::now() - start;
  }
  // A value above 1 means serving costs more than the bare decode. For example, 360 ms served
  // against 300 ms bare gives 1.2.
  state.counters["ratio_to_bare_decode"] = static_cast<double>(served.count()) / static_cast<double>(bare.count());
  state.SetLabel(std::string(entry.path));
}
BENCHMARK(BM_ServeAssetLargest)->Unit(benchmark::kMicrosecond);

void BM_IntakeFsExists(benchmark::State& state) {
  FakePlatform platform;
  // Each run starts its own host over the fake platform; value() expects the start to succeed.
  const std::unique_ptr<Host> host = Host::start(build_app_context(), platform, 1).value();
  HttpRequest request;
  request.method = "POST";
  // This is the percent-encoded key: %3A decodes to ':' and %7C to '|', giving "plugin:fs|exists".
  request.path = "/plugin%3Afs%7Cexists";
  request.headers.add("Content-Type", "application/json");
  // The host's own bridge key is sent so the call passes the intake's key check.
  request.headers.add(std::string(bridge::k_key_header), host->bridge_key());
  request.headers.add("Origin", "tallyvane://localhost");
  request.headers.add(std::string(bridge::k_callback_header), "1");
  request.headers.add(std::string(bridge::k_error_header), "2");
  const std::string body = R"({"path":"Rechnung-2026-001.pdf","options":{"baseDir":7}})";
  request.body.assign(body.begin(), body.end());
  for (auto _ : state) {
    int status = 0;
    // The responder keeps only the status, and the loop times the whole call through that
    // response.
    handle_command_call(*host, request, [&](HttpResponse r) { status = r.status; });
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_IntakeFsExists)->Unit(benchmark::kMicrosecond);

void BM_GenerateCatalogue(benchmark::State& state) {
  // Reads the interface build folder that the TALLYVANE_UI_BUILD_DIR definition names; the result
  // is used without a check.
  const auto files = catalogue::read_folder(TALLYVANE_UI_BUILD_DIR);
  std::size_t bytes = 0;
  for (const auto& f : *files) bytes += f.content.size();
  for (auto _ : state) {
    auto built = catalogue::build_catalogue(*files);
    benchmark::DoNotOptimize(catalogue::emit_cpp(*built, "bench_catalogue"));
  }
  state.SetLabel(std::to_string(files->size()) + " files, " + std::to_string(bytes) + " bytes");
}
// Only two iterations run, because each builds and emits a whole catalogue and is measured in
// milliseconds.
BENCHMARK(BM_GenerateCatalogue)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
