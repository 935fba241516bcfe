// The history's queries on a full store (10,000 sends, its default limit): a page of the list under
// each kind of filter, as the 历史 page and `quillmox-cli history list` ask for one; the count the
// page's scroll bar needs; and writing sends in one transaction, as the writer thread does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/history/HistoryStore.h"

using namespace quillmox;

namespace {

constexpr int kSends = 10000;
const std::chrono::system_clock::time_point kStart =
    std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

// Everything is derived from i, so each run stores and finds the same rows. The method repeats
// every 3 sends, the status every 8 and the page number every 17: Send(7) is a GET of page=7 with
// status 0, and Send(24) has page=7 again.
std::shared_ptr<const request::TSendCapture> Send(int i) {
  auto capture = std::make_shared<request::TSendCapture>();
  static const long statuses[] = {200, 200, 200, 201, 302, 404, 500, 0};
  capture->Time = kStart + std::chrono::seconds(i);
  capture->Method = i % 3 == 0 ? "POST" : "GET";
  capture->Url = "http://127.0.0.1:8080/api/item/" + std::to_string(i) + "?page=" + std::to_string(i % 17);
  capture->Request.Url = capture->Url;
  // Four of the eight statuses are 2xx and one is a 404, which makes 5,000 and 1,250 rows in
  // 10,000 sends. Integer division decides Ok: 201 / 100 is 2, while 0 / 100 is 0 and so not ok.
  capture->Result.Status = statuses[i % 8];
  capture->Ok = capture->Result.Status / 100 == 2;
  capture->StatusLine = capture->Method + " " + std::to_string(capture->Result.Status) + " 3 ms";
  capture->RequestHeaders = {{"Host", "127.0.0.1:8080"}, {"User-Agent", "Mozilla/5.0"}, {"Accept", "*/*"}};
  capture->AnswerHeaders = {{"Content-Type", "application/json"}, {"Content-Length", "512"}};
  capture->Body = request::TCapturedBody::FromBytes(std::string(512, 'j'));
  return capture;
}

// One full store for the process, in a directory removed at exit.
class TFullStore {
 public:
  TFullStore() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/quillmox-history-bench-XXXXXX";
    dir_ = ::mkdtemp(name);
    store_ = std::make_unique<history::THistoryStore>(dir_ / history::kHistoryFileName);
    std::vector<std::shared_ptr<const request::TSendCapture>> sends;
    sends.reserve(kSends);
    for (int i = 0; i < kSends; ++i) sends.push_back(Send(i));
    store_->Insert(sends);
  }
  TFullStore(const TFullStore&) = delete;
  TFullStore& operator=(const TFullStore&) = delete;
  ~TFullStore() {
    // The store goes first, so that it is done with its file before the directory is deleted. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  history::THistoryStore& Store() { return *store_; }
  const std::filesystem::path& Directory() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<history::THistoryStore> store_;
};

TFullStore& Full() {
  // Built on the first call, shared by later callers and destroyed at normal exit, which removes
  // the directory.
  static TFullStore store;
  return store;
}

// Kind 0 stays the default filter. With the data of Send, "page=7" is in 588 of the 10,000 URLs (i
// % 17 == 7), and 3,334 sends are POSTs (i % 3 == 0).
history::THistoryFilter FilterOf(int kind) {
  history::THistoryFilter filter;
  if (kind == 1) filter.UrlText = "page=7";
  if (kind == 2) filter.Status = history::TStatusClass::ClientError;
  if (kind == 3) filter.Method = "POST";
  if (kind == 4) {
    filter.Since = kStart + std::chrono::seconds(4000);
    filter.Until = kStart + std::chrono::seconds(6000);
  }
  if (kind == 5) {
    // Matches nothing: every row is looked at.
    filter.UrlText = "no such text";
    filter.Status = history::TStatusClass::Success;
  }
  return filter;
}

void BM_ListPage(benchmark::State& state) {
  const history::THistoryFilter filter = FilterOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Full().Store().List(filter, 0, 200));
}
BENCHMARK(BM_ListPage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_Count(benchmark::State& state) {
  const history::THistoryFilter filter = FilterOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Full().Store().Count(filter));
}
BENCHMARK(BM_Count)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_InsertBatch(benchmark::State& state) {
  std::vector<std::shared_ptr<const request::TSendCapture>> sends;
  sends.reserve(static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < state.range(0); ++i) sends.push_back(Send(i));
  // A file of its own, so that the inserts leave the rows the queries read alone. It goes with the
  // full store's directory.
  history::THistoryStore store(Full().Directory() / "insert.db");
  for (auto _ : state) benchmark::DoNotOptimize(store.Insert(sends));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertBatch)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
