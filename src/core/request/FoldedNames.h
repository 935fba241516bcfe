#pragma once
// The names of a constants table, ASCII-folded as ReplaceAllNoCase folds them, in a hash table that
// answers "which names begin here" for a position of a folded text. A table of two leading bytes
// lists the lengths worth hashing there, so most positions of a text cost one array look-up.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"

namespace quillmox::request {

class TFoldedNames {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Constants with an empty name have no entry: ReplaceAllNoCase leaves a text alone for them.
  explicit TFoldedNames(const std::vector<records::Constant>& constants);

  // Calls visit(name) for each distinct folded name that `folded` holds at `at` (any offset, no
  // character boundary asked), shortest first.
  template <class Visit>
  void ForEachAt(std::string_view folded, std::size_t at, Visit&& visit) const;

  // Whether a name begins with this byte: most bytes of a text need no more than this.
  bool MayBegin(char byte) const { return begins_[static_cast<unsigned char>(byte)]; }

  std::size_t Length(std::uint32_t name) const { return names_[name].Length; }
  // The first constant at or after `from` whose folded name this is; kNone when there is none.
  std::uint32_t FirstFrom(std::uint32_t name, std::uint32_t from) const;
  // The last constant whose folded name this is.
  std::uint32_t Last(std::uint32_t name) const { return names_[name].Last; }
  // The last constant that has a name at all; kNone when none has.
  std::uint32_t LastNamed() const { return lastNamed_; }
  std::size_t MaxLength() const { return maxLength_; }

 private:
  struct TName {
    std::uint64_t Hash;
    std::uint32_t Offset;  // in bytes_
    std::uint32_t Length;
    std::uint32_t First;  // constants, in table order; the rest follow nextSame_
    std::uint32_t Last;
  };

  static std::uint64_t Step(std::uint64_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
  }
  static constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;
  std::size_t Slot(std::uint64_t hash) const { return static_cast<std::size_t>((hash ^ (hash >> 31)) & mask_); }
  std::uint32_t Find(std::uint64_t hash, std::size_t length, const char* bytes) const;
  void Add(std::uint32_t constant, const std::string& folded);
  void IndexLeadingBytes();

  std::string bytes_;
  std::vector<TName> names_;
  std::vector<std::uint32_t> nextSame_;  // per constant: the next one of the same folded name
  std::vector<std::uint32_t> slots_;     // name + 1, 0 for free
  std::uint64_t mask_ = 0;
  std::array<bool, 256> begins_{};
  std::array<std::uint32_t, 256> single_{};  // the one-byte name of each byte, kNone when none
  std::vector<std::uint32_t> pairStart_;     // by the first two bytes, into pairLengths_
  std::vector<std::uint32_t> pairLengths_;   // ascending per pair
  std::uint32_t lastNamed_ = kNone;
  std::size_t maxLength_ = 0;
};

template <class Visit>
void TFoldedNames::ForEachAt(std::string_view folded, std::size_t at, Visit&& visit) const {
  const auto first = static_cast<unsigned char>(folded[at]);
  if (single_[first] != kNone) visit(single_[first]);
  if (at + 1 >= folded.size()) return;
  const std::size_t pair = static_cast<std::size_t>(first) << 8 | static_cast<unsigned char>(folded[at + 1]);
  const std::uint32_t begin = pairStart_[pair];
  const std::uint32_t end = pairStart_[pair + 1];
  if (begin == end) return;
  std::uint64_t hash = kHashStart;
  std::size_t hashed = 0;
  for (std::uint32_t i = begin; i < end; ++i) {
    const std::size_t length = pairLengths_[i];
    if (length > folded.size() - at) return;
    for (; hashed < length; ++hashed) hash = Step(hash, folded[at + hashed]);
    const std::uint32_t name = Find(hash, length, folded.data() + at);
    if (name != kNone) visit(name);
  }
}

}  // namespace quillmox::request
