// Constants substituted into a long parameter text: a table of 20,000 constants (far more than the
// 65,536 bytes of key names an old reader kept) over 100 KB of text, each constant looked for in
// the folded text before a replacement pass. Two texts: plain letters, and one made only of '#',
// the first byte of every name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/records/Constants.h"
#include "core/request/Expansion.h"

namespace {

std::vector<quillmox::records::Constant> Table(int count) {
  std::vector<quillmox::records::Constant> constants;
  constants.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    constants.push_back({"#k" + std::to_string(10000 + i) + "#", "v" + std::to_string(i)});
  return constants;
}

void BM_SubstituteConstants(benchmark::State& state) {
  const std::vector<quillmox::records::Constant> constants = Table(static_cast<int>(state.range(0)));
  const std::string text = std::string(102400, state.range(1) == 0 ? 'x' : '#') + "&b=#k10000#";
  for (auto _ : state) {
    std::string url = "http://127.0.0.1/";
    std::string params = text;
    quillmox::request::SubstituteConstants(url, params, constants);
    benchmark::DoNotOptimize(params);
  }
}
BENCHMARK(BM_SubstituteConstants)
    ->ArgNames({"constants", "hashes"})
    ->Args({7281, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
