#include "core/request/SessionValues.h"

#include <algorithm>
#include <utility>

#include "core/text/AsciiCase.h"

namespace quillmox::request {

void TSessionValues::Set(std::string_view name, std::string value) {
  const std::lock_guard lock(mutex_);
  ++generation_;
  const auto found = std::find_if(values_.begin(), values_.end(), [name](const records::Constant& held) {
    return text::EqualsNoCase(held.Name, name);
  });
  if (found != values_.end()) {
    found->Value = std::move(value);
    return;
  }
  values_.push_back({std::string(name), std::move(value)});
}

std::optional<std::string> TSessionValues::Find(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  for (const records::Constant& held : values_) {
    if (text::EqualsNoCase(held.Name, name)) return held.Value;
  }
  return std::nullopt;
}

std::vector<records::Constant> TSessionValues::Values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

std::uint64_t TSessionValues::Generation() const {
  const std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace quillmox::request
