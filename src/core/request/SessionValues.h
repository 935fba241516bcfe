#pragma once
// The values that extraction rules took from answers during a session: the window's, shared by all
// of its runs, or one quillmox-cli invocation's. Each is a constant "#名称#" that wins over the
// constants of Config.ini for the sends that follow; none is written to a file unless the user
// saves it into the table. Any thread may read and set them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"

namespace quillmox::request {

class TSessionValues {
 public:
  TSessionValues() = default;
  TSessionValues(const TSessionValues&) = delete;
  TSessionValues& operator=(const TSessionValues&) = delete;

  // The constant's value from now on. `name` is the constant's whole name ("#token#"), matched
  // regardless of the case of ASCII letters as constants are; a new name goes after the others.
  void Set(std::string_view name, std::string value);
  // The value of that name, none when no rule has set it.
  std::optional<std::string> Find(std::string_view name) const;
  // Every value in the order its name was first set.
  std::vector<records::Constant> Values() const;
  // Grows with every Set, so that a view knows when to show the values again.
  std::uint64_t Generation() const;

 private:
  mutable std::mutex mutex_;
  std::vector<records::Constant> values_;
  std::uint64_t generation_ = 0;
};

}  // namespace quillmox::request
