#include "core/request/FoldedNames.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/text/AsciiCase.h"

namespace quillmox::request {

TFoldedNames::TFoldedNames(const std::vector<records::Constant>& constants)
    : nextSame_(constants.size(), kNone), slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * constants.size())), 0) {
  single_.fill(kNone);
  mask_ = slots_.size() - 1;
  names_.reserve(constants.size());
  for (std::size_t i = 0; i < constants.size(); ++i) {
    if (constants[i].Name.empty()) continue;
    Add(static_cast<std::uint32_t>(i), text::LowerAscii(constants[i].Name));
  }
  IndexLeadingBytes();
}

std::uint32_t TFoldedNames::FirstFrom(std::uint32_t name, std::uint32_t from) const {
  std::uint32_t constant = names_[name].First;
  while (constant != kNone && constant < from) constant = nextSame_[constant];
  return constant;
}

std::uint32_t TFoldedNames::Find(std::uint64_t hash, std::size_t length, const char* bytes) const {
  for (std::size_t slot = Slot(hash);; slot = (slot + 1) & mask_) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) return kNone;
    const TName& name = names_[entry - 1];
    if (name.Hash == hash && name.Length == length && std::memcmp(bytes_.data() + name.Offset, bytes, length) == 0) {
      return entry - 1;
    }
  }
}

void TFoldedNames::Add(std::uint32_t constant, const std::string& folded) {
  std::uint64_t hash = kHashStart;
  for (const char c : folded) hash = Step(hash, c);
  lastNamed_ = constant;
  const std::uint32_t found = Find(hash, folded.size(), folded.data());
  if (found != kNone) {
    nextSame_[names_[found].Last] = constant;
    names_[found].Last = constant;
    return;
  }
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.push_back(
      {hash, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(folded.size()), constant, constant});
  bytes_ += folded;
  maxLength_ = std::max(maxLength_, folded.size());
  std::size_t slot = Slot(hash);
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  slots_[slot] = id + 1;
}

// The lengths of the names of two bytes and more, by their first two bytes, each list ascending
// and without repeats.
void TFoldedNames::IndexLeadingBytes() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (first two bytes, length)
  pairs.reserve(names_.size());
  for (std::uint32_t id = 0; id < names_.size(); ++id) {
    const TName& name = names_[id];
    const auto first = static_cast<unsigned char>(bytes_[name.Offset]);
    begins_[first] = true;
    if (name.Length == 1) {
      single_[first] = id;
      continue;
    }
    const auto second = static_cast<unsigned char>(bytes_[name.Offset + 1]);
    pairs.emplace_back(static_cast<std::uint32_t>(first) << 8 | second, name.Length);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  pairStart_.assign((1U << 16) + 1, 0);
  for (const auto& [pair, length] : pairs) ++pairStart_[pair + 1];
  for (std::size_t i = 1; i < pairStart_.size(); ++i) pairStart_[i] += pairStart_[i - 1];
  pairLengths_.reserve(pairs.size());
  for (const auto& [pair, length] : pairs) pairLengths_.push_back(length);
}

}  // namespace quillmox::request
