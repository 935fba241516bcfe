// Storing N cookies of one site in the shared jar, each from its own Set-Cookie line, as one answer
// with N lines does; and the cookie page's add command with N lines. Linear storing keeps the time
// per cookie flat as N grows: with the jar's limits (180 a domain, 3,000 in all, the oldest
// dropped) and with the limits lifted, so that the jar holds all N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/request/CookieJar.h"

using namespace quillmox;

namespace {

const request::TUrl& Origin() {
  static const request::TUrl url = *request::ParseUrl("http://127.0.0.1/");
  return url;
}

constexpr request::TCookieJarLimits kUnbounded{SIZE_MAX, SIZE_MAX};

void StoreLines(benchmark::State& state, request::TCookieJarLimits limits) {
  const auto count = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back("c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/");
  for (auto _ : state) {
    request::TCookieJar jar({}, limits);
    for (const std::string& line : lines) jar.StoreFromResponse(Origin(), line);
    benchmark::DoNotOptimize(jar.Size());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_StoreFromResponse(benchmark::State& state) { StoreLines(state, {}); }
void BM_StoreFromResponseUnbounded(benchmark::State& state) { StoreLines(state, kUnbounded); }
BENCHMARK(BM_StoreFromResponse)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFromResponseUnbounded)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_AddLines(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < count; ++i) text += "c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/\r\n";
  for (auto _ : state) {
    request::TCookieJar jar({}, kUnbounded);
    benchmark::DoNotOptimize(jar.AddLines(text, "http://127.0.0.1/"));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddLines)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
