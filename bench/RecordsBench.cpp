// Filling the saved-record list and the constants table from files of 1,000 and 10,000 entries,
// through the window's own handlers (offscreen), and the core reads beneath them.
#include <benchmark/benchmark.h>

#include <QTableWidget>
#include <map>
#include <memory>
#include <string>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

using namespace quillmox;

namespace {

// Writes n as three base-36 digits between '#' marks, most significant first: 9999 gives 7, 25 and
// 27, so "#7pr#". Names are distinct for n from 0 to 46655; from 46656 on they repeat, which
// limits how large a fixture can grow.
std::string ConstantName(int n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  return std::string("#") + kDigits[n / 1296 % 36] + kDigits[n / 36 % 36] + kDigits[n % 36] + "#";
}

// Members are destroyed in reverse order, so the window goes before the directory it was given;
// keep dir declared above form.
struct Fixture {
  testing::TempDir dir;
  std::unique_ptr<gui::TMainForm> form;

  explicit Fixture(int count) {
    std::string dve;
    for (int i = 0; i < count; ++i) {
      // Section numbers run down while the URLs run up: with 1,000 entries the first section is
      // [record 1000] with URL ending in /0, the last [record 1] with /999.
      dve += "[record " + std::to_string(count - i) + "]\r\nURL=http://127.0.0.1/" + std::to_string(i) + "\r\n" +
             text::Utf8ToAnsi("参数") + "=a=1&b=2\r\n";
    }
    testing::WriteFileBytes(dir / "Dve.ini", dve);
    std::string config = text::Utf8ToAnsi("[常量]\r\n");
    // Names are written in descending order: with 1,000 entries the file starts with "#0rr#=value
    // 0" and ends with "#000#=value 999".
    for (int i = 0; i < count; ++i) config += ConstantName(count - 1 - i) + "=value " + std::to_string(i) + "\r\n";
    testing::WriteFileBytes(dir / "Config.ini", config);
    form = std::make_unique<gui::TMainForm>(
        gui::TMainFormOptions{.ProgramDirectory = dir.path(), .TrayAvailable = false, .Shell = {}});
  }
  // The window's parts by their object names, as the widget tests find them.
  template <class T>
  T& Part(const char* name) const {
    // Name and type must both match an existing child, since the result is dereferenced at once.
    return *form->findChild<T*>(QString::fromLatin1(name));
  }
};

// Made on first use, destroyed before the application object.
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture& FixtureFor(int count) {
  // A new count inserts an empty pointer, filled through this reference. The library may call a
  // benchmark function several times while settling its iteration count; the files and window are
  // built once per size.
  auto& fixture = fixtures[count];
  if (!fixture) fixture = std::make_unique<Fixture>(count);
  return *fixture;
}

void BM_LoadDev(benchmark::State& state) {
  Fixture& fixture = FixtureFor(static_cast<int>(state.range(0)));
  auto& panel = fixture.Part<gui::TSavedRecordsPanel>("SavedRecordsPanel");
  for (auto _ : state) panel.LoadDev();
  // Checked after the timed loop: repeated loads must leave exactly one row per entry, not add up.
  if (fixture.Part<QTableWidget>("ListView139").rowCount() != state.range(0)) state.SkipWithError("wrong row count");
  state.SetComplexityN(state.range(0));
}

void BM_LoadConstants(benchmark::State& state) {
  Fixture& fixture = FixtureFor(static_cast<int>(state.range(0)));
  auto& page = fixture.Part<gui::TConstantsPage>("TabSheet5");
  for (auto _ : state) page.LoadConstants();
  if (fixture.Part<QTableWidget>("ListView1").rowCount() != state.range(0)) state.SkipWithError("wrong row count");
  state.SetComplexityN(state.range(0));
}

void BM_ReadRecordNames(benchmark::State& state) {
  Fixture& fixture = FixtureFor(static_cast<int>(state.range(0)));
  // Constructed outside the loop, so only ReadRecordNames is timed.
  const app::TIniFile dve(fixture.dir / "Dve.ini");
  for (auto _ : state) benchmark::DoNotOptimize(records::ReadRecordNames(dve));
  state.SetComplexityN(state.range(0));
}

void BM_ReadConstants(benchmark::State& state) {
  Fixture& fixture = FixtureFor(static_cast<int>(state.range(0)));
  const app::TIniFile config(fixture.dir / "Config.ini");
  for (auto _ : state) benchmark::DoNotOptimize(records::ReadConstants(config));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Each Arg arrives as state.range(0); Complexity fits a growth curve to the times using the N each
// run sets.
BENCHMARK(BM_LoadDev)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadConstants)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadRecordNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadConstants)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the application object is constructed, so this must come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The benchmark never reaches the desktop's secret store.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmox-bench-bus");
  gui::TQuillmoxApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Widgets must not outlive the application object, and a namespace-scope map would otherwise be
  // destroyed only after main returns.
  fixtures.clear();
  return 0;
}
