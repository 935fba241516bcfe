#pragma once
// The window's request runs as an owning pointer, made and ended in gui/request
// (WorkerBridge.cpp), so that the window's header needs none of the worker's.
#include <memory>

namespace quillmox::gui {

class TSubmitRuns;
struct TSubmitRunsEnd {
  void operator()(TSubmitRuns* runs) const;
};
using TSubmitRunsPtr = std::unique_ptr<TSubmitRuns, TSubmitRunsEnd>;
TSubmitRunsPtr MakeSubmitRuns();

}  // namespace quillmox::gui
