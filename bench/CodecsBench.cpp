// Throughput of the text codecs at 8, 64 and 128 MiB; compare.sh reads the sizes side by side to show
// that the time grows linearly with the input. Outputs of 64 MiB and more come from fresh pages on
// every call (the allocator maps them anew), while 8 MiB ones reuse warm heap memory, so the 64/128
// pair is the like-for-like comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "core/text/Codecs.h"

namespace {

using namespace quillmox::text;

std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  // Whole units only, so no escape is cut in half at the end.
  while (text.size() + unit.size() <= bytes) text.append(unit);
  return text;
}

template <typename Codec>
void Run(benchmark::State& state, std::string_view unit, Codec codec) {
  const std::string input = Repeat(unit, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string output = codec(input);
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// Mixed text: ASCII, GBK characters, markers.
constexpr std::string_view kMixed = "name=\xD6\xD0\xCE\xC4 value(1)-x&y=z\r\n";

void BM_UrlEncodeForm(benchmark::State& state) {
  Run(state, kMixed, [](auto& in) { return UrlEncodeForm(in); });
}
void BM_UrlDecode(benchmark::State& state) {
  Run(state, "%D6%D0%CE%C4+a%2Db", [](auto& in) { return UrlDecode(in); });
}
void BM_UnicodeEscapeDecode(benchmark::State& state) {
  Run(state, "\\u4e2d\\u6587 ab\\u12 x", [](auto& in) { return UnicodeEscapeDecode(in); });
}
void BM_CharRefDecode(benchmark::State& state) {
  Run(state, "&#20013;&#x6587;A&#65;B", [](auto& in) { return CharRefDecode(in); });
}
void BM_HtmlUnescape(benchmark::State& state) {
  Run(state, "&amp;lt;b&gt; \xD6\xD0\\n&quot;", [](auto& in) { return HtmlUnescape(in); });
}
void BM_ReplaceAll(benchmark::State& state) {
  Run(state, kMixed, [](auto& in) { return ReplaceAllAtCharacters(in, "&y", "&amp;y"); });
}
void BM_Base64Decode(benchmark::State& state) {
  Run(state, "YWJjZGVmZ2hpamts\r\n", [](auto& in) { return Base64Decode(in); });
}

constexpr std::int64_t k8MiB = 8 << 20;
constexpr std::int64_t k64MiB = 64 << 20;

BENCHMARK(BM_UrlEncodeForm)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UrlDecode)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnicodeEscapeDecode)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharRefDecode)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlUnescape)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Arg(k8MiB)->Arg(k64MiB)->Arg(k64MiB * 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
