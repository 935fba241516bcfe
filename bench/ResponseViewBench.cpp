// The response view under a 100 MB JSON answer: the longest the window's event loop was kept from
// running ("stall", a 1 ms timer) while the view shows the body formatted, as text, as a tree and
// as a hex dump, beside the time each rendering takes when made on the window's thread instead.
//
//   bench_response_view [MEGABYTES]
#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <string>

#include "StallMeter.h"
#include "core/request/SendCapture.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/TextPane.h"
#include "gui/response/BodyRendering.h"
#include "gui/response/ResponseView.h"

using namespace quillmox;

namespace {

std::string JsonOfSize(std::size_t bytes) {
  std::string json = "[";
  json.reserve(bytes + 128);
  for (std::size_t i = 0; json.size() < bytes; ++i) {
    if (i > 0) json += ',';
    json += R"({"id":)" + std::to_string(i) + R"(,"name":"\u5f20\u4e09","tags":["a","b"],"ok":true})";
  }
  json += ']';
  return json;
}

}  // namespace

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
  auto capture = std::make_shared<request::TSendCapture>();
  capture->Method = "GET";
  capture->Url = capture->FinalUrl = "http://127.0.0.1/big.json";
  capture->Result.Status = 200;
  capture->ContentType = "application/json";
  capture->Body = request::TCapturedBody::FromBytes(JsonOfSize(megabytes << 20));

  gui::TResponseView view;
  view.resize(900, 700);
  view.show();
  bench::TStallMeter meter;
  bench::WaitUntil([&] { return view.isVisible(); });
  std::printf("body %zu MB of JSON\n", megabytes);
  std::printf("%-10s %12s %14s %14s %16s\n", "mode", "stall ms", "until shown", "shown after ms", "on UI thread ms");
  const gui::TBodyFacts facts = gui::ExamineBody(*capture);
  for (const gui::TBodyMode mode :
       {gui::TBodyMode::Formatted, gui::TBodyMode::Text, gui::TBodyMode::Tree, gui::TBodyMode::Hex}) {
    bool shown = false;
    qint64 stallBeforeShown = 0;
    const auto connection = QObject::connect(&view, &gui::TResponseView::bodyShown, [&] {
      shown = true;
      stallBeforeShown = meter.worst;
    });
    QElapsedTimer clock;
    meter.Reset();
    clock.start();
    if (mode == gui::TBodyMode::Formatted) {
      view.ShowCapture(capture);
    } else {
      view.ShowMode(mode);
    }
    // Shown and, for a text, taken into the pane whole.
    bench::WaitUntil([&] { return shown && !view.BodyPane->isTakingText(); });
    const qint64 took = clock.elapsed();
    const qint64 stall = meter.worst;
    QObject::disconnect(connection);
    // The same rendering made where the window waits for it: what the stall would be without the pool.
    const std::atomic<bool> cancel{false};
    clock.restart();
    const gui::TBodyRendering rendering = gui::RenderBody(*capture, facts, mode, cancel);
    const qint64 inline_ = clock.elapsed();
    std::printf("%-10s %12lld %14lld %14lld %16lld\n", gui::BodyModeName(mode).toUtf8().constData(),
                static_cast<long long>(stall), static_cast<long long>(stallBeforeShown), static_cast<long long>(took),
                static_cast<long long>(inline_));
    std::fflush(stdout);
  }
  return 0;
}
