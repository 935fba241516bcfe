// Constants and built-in tokens expanded in long texts.
//
// BM_SubstituteConstants: a table of 20,000 constants (far more than the 65,536 bytes of key names
// an old reader kept) over 100 KB of text that holds one of them: plain letters, or only '#', the
// first byte of every name.
// BM_TemplateConstants: a template of 100 KB or 1 MB that uses all 20,000 constants (names in either
// case between fields of letters and GBK text), beside BM_TemplateReference, a single scan of the
// same template with a hash map of folded names (leftmost name wins; no table order), the shape any
// one-pass substitution has. bench/expansion_compare.sh runs both and prints their ratio.
// BM_TemplateValuesNamingLater: the 100 KB template where values hold later names, which a
// one-scan substitution must take care of: every value holds the last constant's name (its=1), or
// the value of each constant is the next one's name, a chain through 500 constants of which each
// step rests on the one before (its=2).
// BM_Md5Tokens: 1 MiB of "#md5x#" through the parameter string's tokens.
#include <benchmark/benchmark.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/Constants.h"
#include "core/request/Expansion.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"

namespace {

using quillmox::records::Constant;

std::vector<Constant> Table(int count) {
  std::vector<Constant> constants;
  constants.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    constants.push_back({"#k" + std::to_string(10000 + i) + "#", "v" + std::to_string(i)});
  return constants;
}

// Fields of about 50 bytes, each with one name; the names go through the table in a stride, every
// third in capitals.
std::string Template(const std::vector<Constant>& constants, std::size_t size) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // two GBK characters
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    std::string name = constants[(i * 7919) % constants.size()].Name;
    if (i % 3 == 0) name = "#K" + name.substr(2);
    text += "field" + std::to_string(i) + "=" + gbk + "text" + name + "&more=plain-letters-" + gbk + "&";
  }
  text.resize(size);
  return text;
}

void BM_TemplateValuesNamingLater(benchmark::State& state) {
  std::vector<Constant> constants = Table(state.range(0) == 1 ? 20000 : 500);
  for (std::size_t i = 0; i < constants.size(); ++i) {
    if (state.range(0) == 1) constants[i].Value += constants.back().Name;
    if (state.range(0) == 2 && i + 1 < constants.size()) constants[i].Value = constants[i + 1].Name;
  }
  const std::string text = Template(constants, 100000);
  for (auto _ : state) {
    std::string url = "http://127.0.0.1/";
    std::string params = text;
    quillmox::request::SubstituteConstants(url, params, constants);
    benchmark::DoNotOptimize(params);
  }
}
BENCHMARK(BM_TemplateValuesNamingLater)->ArgName("its")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SubstituteConstants(benchmark::State& state) {
  const std::vector<Constant> constants = Table(static_cast<int>(state.range(0)));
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

void BM_TemplateConstants(benchmark::State& state) {
  const std::vector<Constant> constants = Table(20000);
  const std::string text = Template(constants, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string url = "http://127.0.0.1/";
    std::string params = text;
    quillmox::request::SubstituteConstants(url, params, constants);
    benchmark::DoNotOptimize(params);
  }
}
BENCHMARK(BM_TemplateConstants)->ArgName("bytes")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

struct TViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// One scan at character starts; at each, the names' lengths in turn looked up in a hash map of the
// folded names; the table (the map and its lengths) is built in every run, as a run reads its
// constants afresh.
std::string OnePassReference(std::string_view text, const std::vector<Constant>& constants) {
  std::unordered_map<std::string, const std::string*, TViewHash, std::equal_to<>> values;
  std::set<std::size_t> lengthSet;
  for (const Constant& constant : constants) {
    if (constant.Name.empty()) continue;
    values.emplace(quillmox::text::LowerAscii(constant.Name), &constant.Value);
    lengthSet.insert(constant.Name.size());
  }
  const std::vector<std::size_t> lengths(lengthSet.begin(), lengthSet.end());
  const std::string folded = quillmox::text::LowerAscii(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string* value = nullptr;
    std::size_t length = 0;
    for (const std::size_t candidate : lengths) {
      if (candidate > text.size() - at) break;
      const auto found = values.find(std::string_view(folded).substr(at, candidate));
      if (found != values.end()) {
        value = found->second;
        length = candidate;
        break;
      }
    }
    if (value != nullptr) {
      out += *value;
      at += length;
      continue;
    }
    const std::size_t step = quillmox::text::IsGbkLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
    out.append(text.substr(at, step));
    at += step;
  }
  return out;
}

void BM_TemplateReference(benchmark::State& state) {
  const std::vector<Constant> constants = Table(20000);
  const std::string text = Template(constants, static_cast<std::size_t>(state.range(0)));
  std::string url, substituted = text;
  quillmox::request::SubstituteConstants(url, substituted, constants);
  if (OnePassReference(text, constants) != substituted) state.SkipWithError("the reference makes another text");
  for (auto _ : state) {
    std::string out = OnePassReference(text, constants);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TemplateReference)->ArgName("bytes")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Md5Tokens(benchmark::State& state) {
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += "#md5x#";
  text.resize(std::size_t{1} << 20);
  const quillmox::request::TClock clock = [] { return quillmox::request::TTimePoint(); };
  for (auto _ : state) {
    quillmox::request::TRandomGenerator random;
    std::string out = quillmox::request::ExpandParamTokens(text, clock, random);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Md5Tokens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
