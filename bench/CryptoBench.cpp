// AES-128-CBC over 64 MiB memory streams in both directions, and MD5 of 64 MiB in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "core/app/Stream.h"
#include "core/crypto/ElAES.h"
#include "core/crypto/md5.h"

namespace {

using namespace quillmox;

constexpr std::int64_t k64MiB = 64 << 20;

// A linear congruential generator with a fixed seed, so each run gets the same bytes. Each byte is
// the top eight bits of the state, because the low bits of such a generator repeat after short
// periods.
std::string Data(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// One CBC pass over 64 MiB into a stream sized beforehand, so only the cipher is measured.
template <auto Cbc>
void Aes128Cbc(benchmark::State& state) {
  // The source and key are made once, outside the timed loop, and serve each iteration. The key's
  // 16 bytes are the 128 bits that this key size needs.
  app::TMemoryStream source(Data(k64MiB));
  const std::string key(16, 'k');
  const crypto::TAESBlock iv{};
  for (auto _ : state) {
    app::TMemoryStream out;
    out.SetSize(k64MiB);
    // The position is set back to 0 so that the cipher writes over the sized bytes, not after
    // them.
    out.Seek(0, app::soFromBeginning);
    Cbc(source, 0, key, crypto::aks128, iv, out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * k64MiB);
}

void BM_Aes128CbcEncrypt(benchmark::State& state) { Aes128Cbc<crypto::CbcEncryptStream>(state); }
void BM_Aes128CbcDecrypt(benchmark::State& state) { Aes128Cbc<crypto::CbcDecryptStream>(state); }

void BM_Md5String(benchmark::State& state) {
  const std::string data = Data(k64MiB);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::MD5String(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * k64MiB);
}

// MinTime keeps each direction running for at least two seconds of iterations, which steadies the
// average.
BENCHMARK(BM_Aes128CbcEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Aes128CbcDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Md5String)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
