#include "core/request/ConstantTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"

namespace quillmox::request {
namespace {

using TIndex = std::uint32_t;
constexpr TIndex kNone = TFoldedNames::kNone;

// How many replacements the check of a replacement's surroundings walks past on each side (values
// may be short or empty) before it gives up and has the text scanned again.
constexpr std::size_t kMaxNeighbours = 8;

struct TOccurrence {
  std::size_t Position;
  TIndex Constant;
  std::uint32_t Length : 30;
  std::uint32_t AtCharStart : 1;
  std::uint32_t Claimed : 1;  // replaced by its constant
};

// One constant's part of a scan.
struct TGroup {
  TIndex Constant;
  std::size_t ClaimBegin;  // its replacements in the batch's claims, by position
  std::size_t ClaimEnd;
};

// Whether the text, read in characters from its start, ends with a lead byte: half a character.
bool EndsInHalfCharacter(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!text::IsGbkLeadByte(text[i])) {
      ++i;
    } else if (i + 1 == text.size()) {
      return true;
    } else {
      i += 2;
    }
  }
  return false;
}

// The size after `count` replacements of `from` bytes by `to` bytes; nothing past maxBytes.
std::optional<std::size_t> Grown(std::size_t size, std::size_t count, std::size_t from, std::size_t to,
                                 std::size_t maxBytes) {
  const std::size_t kept = size - count * from;
  if (kept > maxBytes) return std::nullopt;
  if (count != 0 && to > (maxBytes - kept) / count) return std::nullopt;
  return kept + count * to;
}

}  // namespace

// One scan of a text for the constants from `from` to `end`, and what the constants take of it.
class TConstantTable::TBatch {
 public:
  struct TOutcome {
    std::optional<TIndex> Failed;  // the constant that would pass maxBytes
    TIndex Limit = 0;              // the constants before this are done
    std::size_t Size = 0;          // the text's size once they are
  };

  TBatch(TConstantTable& table, std::string_view text, TIndex from, TIndex end, std::size_t maxBytes)
      : table_(table),
        names_(table.names_),
        text_(text),
        folded_(text::LowerAscii(text)),
        from_(from),
        end_(end),
        maxBytes_(maxBytes) {
    // Past maxBytes a constant whose name occurs anywhere, even inside a character, still ends the
    // run (its replace-all runs and its result is too long), so every offset is looked at then.
    Scan(text.size() > maxBytes);
    Claim();
  }

  // The constants in table order, each growing the text, until one fails or comes to a constant
  // whose occurrences an earlier one's replacements could have changed.
  TOutcome Walk() {
    std::size_t size = text_.size();
    TIndex limit = end_;
    for (const TGroup& group : groups_) {
      if (group.Constant >= limit) break;
      const records::Constant& constant = table_.constants_[group.Constant];
      const std::size_t count = group.ClaimEnd - group.ClaimBegin;
      const std::optional<std::size_t> grown =
          Grown(size, count, constant.Name.size(), constant.Value.size(), maxBytes_);
      if (!grown) return {group.Constant, 0, 0};
      size = *grown;
      if (count > 0) limit = std::min(limit, FirstDisturbed(group));
    }
    return {std::nullopt, limit, size};
  }

  bool Changes(TIndex limit) const {
    return std::any_of(byPosition_.begin(), byPosition_.end(),
                       [&](std::uint32_t id) { return occurrences_[id].Constant < limit; });
  }

  std::string Build(TIndex limit, std::size_t size) const {
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const std::uint32_t id : byPosition_) {
      const TOccurrence& claim = occurrences_[id];
      if (claim.Constant >= limit) continue;
      out.append(text_.substr(copied, claim.Position - copied));
      out += table_.constants_[claim.Constant].Value;
      copied = claim.Position + claim.Length;
    }
    out.append(text_.substr(copied));
    return out;
  }

 private:
  void Scan(bool everyOffset) {
    const std::string_view folded = folded_;
    const auto add = [&](std::size_t at, bool atCharStart) {
      names_.ForEachAt(folded, at, [&](std::uint32_t name) {
        const TIndex constant = names_.FirstFrom(name, from_);
        if (constant >= end_) return;
        occurrences_.push_back(
            {at, constant, static_cast<std::uint32_t>(names_.Length(name)), atCharStart ? 1U : 0U, 0U});
      });
    };
    if (!everyOffset) {
      for (std::size_t at = 0; at < folded.size(); at += text::IsGbkLeadByte(folded[at]) ? 2 : 1) {
        if (names_.MayBegin(folded[at])) add(at, true);
      }
      return;
    }
    std::size_t nextStart = 0;  // where the next character begins
    for (std::size_t at = 0; at < folded.size(); ++at) {
      const bool atCharStart = at == nextStart;
      if (atCharStart) nextStart += text::IsGbkLeadByte(folded[at]) ? 2 : 1;
      if (names_.MayBegin(folded[at])) add(at, atCharStart);
    }
  }

  // The occurrences by constant, each constant's in the scan's order (by position).
  std::vector<std::uint32_t> ByConstant() const {
    std::vector<std::uint32_t> start(end_ - from_ + 1, 0);
    for (const TOccurrence& occurrence : occurrences_) ++start[occurrence.Constant - from_ + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::uint32_t> order(occurrences_.size());
    for (std::uint32_t id = 0; id < occurrences_.size(); ++id) order[start[occurrences_[id].Constant - from_]++] = id;
    return order;
  }

  // Each constant in table order takes its occurrences left to right that touch nothing taken
  // before, as its replace-all would in the text the earlier ones made. An occurrence inside a
  // character is found (a plain search would see it) but never replaced.
  void Claim() {
    const std::vector<std::uint32_t> byConstant = ByConstant();
    std::vector<char> taken(text_.size(), 0);
    std::vector<std::uint32_t> claimed;  // by constant
    for (std::size_t i = 0; i < byConstant.size();) {
      const TIndex constant = occurrences_[byConstant[i]].Constant;
      TGroup group{constant, claimed.size(), 0};
      bool found = false;
      for (; i < byConstant.size() && occurrences_[byConstant[i]].Constant == constant; ++i) {
        TOccurrence& occurrence = occurrences_[byConstant[i]];
        if (std::memchr(taken.data() + occurrence.Position, 1, occurrence.Length) != nullptr) continue;
        found = true;
        if (occurrence.AtCharStart == 0) continue;
        std::memset(taken.data() + occurrence.Position, 1, occurrence.Length);
        occurrence.Claimed = 1;
        claimed.push_back(byConstant[i]);
      }
      group.ClaimEnd = claimed.size();
      if (found) groups_.push_back(group);
    }
    rank_.resize(occurrences_.size());
    for (std::uint32_t id = 0; id < occurrences_.size(); ++id) {
      if (occurrences_[id].Claimed == 0) continue;
      rank_[id] = static_cast<std::uint32_t>(byPosition_.size());
      byPosition_.push_back(id);
    }
    claimRanks_.reserve(claimed.size());
    for (const std::uint32_t id : claimed) claimRanks_.push_back(rank_[id]);
  }

  // The first later constant whose occurrences the group's replacements could change: by what its
  // value is, or by what it makes with the bytes around each replacement. kNone when none.
  TIndex FirstDisturbed(const TGroup& group) {
    const TIndex constant = group.Constant;
    if (names_.LastNamed() == kNone || names_.LastNamed() <= constant) return kNone;
    TIndex first = table_.FirstDisturbedByValue(constant);
    for (std::size_t claim = group.ClaimBegin; claim < group.ClaimEnd && first > constant + 1; ++claim) {
      first = std::min(first, FirstDisturbedAround(claimRanks_[claim], constant));
    }
    return first;
  }

  // The first later constant whose name can begin before the replacement at `rank` and reach into
  // its value (or across it, when the value is empty), or begin in its value and reach past it.
  // The bytes around are read with the values of the constants up to this one and the names of
  // those after it. That one reading is enough: a name that some later constant would find across
  // several values touches one of the highest constant among them, and that constant's reading
  // shows it as the later constant would see it.
  TIndex FirstDisturbedAround(std::uint32_t rank, TIndex constant) {
    const std::size_t reach = names_.MaxLength() - 1;  // bytes of a name beside the value
    if (reach == 0) return kNone;                      // one-byte names fit inside a value only
    if (!ReadLeft(rank, constant, reach) || !ReadRight(rank, constant, reach)) return constant + 1;
    return FirstMadeName(table_.FoldedValue(constant), reach, constant);
  }

  // A neighbour's bytes in the reading for `constant`: its value when it comes no later, else its
  // name as the text has it.
  std::string_view NeighbourBytes(const TOccurrence& neighbour, TIndex constant) {
    if (neighbour.Constant <= constant) return table_.FoldedValue(neighbour.Constant);
    return std::string_view(folded_).substr(neighbour.Position, neighbour.Length);
  }

  // The `reach` bytes before the replacement at `rank` (fewer at the text's start) into left_.
  bool ReadLeft(std::uint32_t rank, TIndex constant, std::size_t reach) {
    left_.clear();
    const std::string_view folded = folded_;
    std::size_t need = reach;
    std::size_t pos = occurrences_[byPosition_[rank]].Position;
    for (std::size_t walked = 0, k = rank;;) {
      const std::size_t segmentStart = k > 0 ? End(k - 1) : 0;
      const std::size_t take = std::min(need, pos - segmentStart);
      left_.insert(0, folded.substr(pos - take, take));
      need -= take;
      if (need == 0 || k == 0) return true;
      if (++walked > kMaxNeighbours) return false;
      const TOccurrence& neighbour = occurrences_[byPosition_[--k]];
      const std::string_view bytes = NeighbourBytes(neighbour, constant);
      const std::size_t part = std::min(need, bytes.size());
      left_.insert(0, bytes.substr(bytes.size() - part));
      need -= part;
      pos = neighbour.Position;
    }
  }

  // The `reach` bytes after the replacement at `rank` (fewer at the text's end) into right_.
  bool ReadRight(std::uint32_t rank, TIndex constant, std::size_t reach) {
    right_.clear();
    const std::string_view folded = folded_;
    std::size_t need = reach;
    std::size_t pos = End(rank);
    for (std::size_t walked = 0, k = rank;;) {
      const std::size_t segmentEnd =
          k + 1 < byPosition_.size() ? occurrences_[byPosition_[k + 1]].Position : folded.size();
      const std::size_t take = std::min(need, segmentEnd - pos);
      right_.append(folded.substr(pos, take));
      need -= take;
      if (need == 0 || k + 1 == byPosition_.size()) return true;
      if (++walked > kMaxNeighbours) return false;
      const TOccurrence& neighbour = occurrences_[byPosition_[++k]];
      const std::string_view bytes = NeighbourBytes(neighbour, constant);
      const std::size_t part = std::min(need, bytes.size());
      right_.append(bytes.substr(0, part));
      need -= part;
      pos = neighbour.Position + neighbour.Length;
    }
  }

  std::size_t End(std::size_t rank) const {
    const TOccurrence& claim = occurrences_[byPosition_[rank]];
    return claim.Position + claim.Length;
  }

  // The first later constant whose name left_ + value + right_ holds beginning before the value's
  // end and ending after its start. Names wholly inside the value are FirstDisturbedByValue's; a
  // long value is read as its two ends.
  TIndex FirstMadeName(const std::string& value, std::size_t reach, TIndex constant) {
    const std::string_view bytes = value;
    if (value.size() <= 2 * reach) {
      Window(left_, bytes, right_);
      return FirstLaterName(left_.size() + value.size(), left_.size(), constant);
    }
    Window(left_, bytes.substr(0, reach), {});
    const TIndex first = FirstLaterName(left_.size(), left_.size(), constant);
    Window({}, bytes.substr(value.size() - reach), right_);
    return std::min(first, FirstLaterName(reach, 0, constant));
  }

  void Window(std::string_view before, std::string_view middle, std::string_view after) {
    window_.assign(before);
    window_ += middle;
    window_ += after;
  }

  // The first constant after `constant` whose name begins in window_ before `startEnd` and ends
  // after `touch`.
  TIndex FirstLaterName(std::size_t startEnd, std::size_t touch, TIndex constant) const {
    TIndex first = kNone;
    for (std::size_t at = 0; at < startEnd; ++at) {
      names_.ForEachAt(window_, at, [&](std::uint32_t name) {
        if (at + names_.Length(name) > touch) first = std::min(first, names_.FirstFrom(name, constant + 1));
      });
    }
    return first;
  }

  TConstantTable& table_;
  const TFoldedNames& names_;
  std::string_view text_;
  std::string folded_;
  TIndex from_;
  TIndex end_;
  std::size_t maxBytes_;
  std::vector<TOccurrence> occurrences_;   // by position
  std::vector<TGroup> groups_;             // the constants found, in table order
  std::vector<std::uint32_t> byPosition_;  // the claimed occurrences
  std::vector<std::uint32_t> rank_;        // of each claimed occurrence in byPosition_
  std::vector<std::uint32_t> claimRanks_;  // of the claims by constant (TGroup::ClaimBegin)
  std::string left_, right_, window_;
};

TConstantTable::TConstantTable(const std::vector<records::Constant>& constants)
    : constants_(constants),
      names_(constants),
      foldedValues_(constants.size()),
      firstDisturbedByValue_(constants.size(), kNone),
      facts_(constants.size(), 0) {}

TConstantTable::~TConstantTable() = default;

std::optional<std::size_t> TConstantTable::Substitute(std::string& text, std::size_t maxBytes, std::size_t end) {
  const auto stop = static_cast<TIndex>(std::min(end, constants_.size()));
  std::string made;
  bool changed = false;
  for (TIndex from = 0; from < stop;) {
    TBatch batch(*this, changed ? std::string_view(made) : std::string_view(text), from, stop, maxBytes);
    const TBatch::TOutcome outcome = batch.Walk();
    if (outcome.Failed) return *outcome.Failed;
    if (batch.Changes(outcome.Limit)) {
      made = batch.Build(outcome.Limit, outcome.Size);
      changed = true;
    }
    from = outcome.Limit;
  }
  if (changed) text = std::move(made);
  return std::nullopt;
}

const std::string& TConstantTable::FoldedValue(std::uint32_t constant) {
  if ((facts_[constant] & kFolded) == 0) {
    foldedValues_[constant] = text::LowerAscii(constants_[constant].Value);
    facts_[constant] |= kFolded;
  }
  return foldedValues_[constant];
}

TIndex TConstantTable::FirstDisturbedByValue(std::uint32_t constant) {
  if ((facts_[constant] & kChecked) == 0) {
    const records::Constant& c = constants_[constant];
    TIndex first = kNone;
    if (EndsInHalfCharacter(c.Name) != EndsInHalfCharacter(c.Value)) first = constant + 1;
    const std::string& value = FoldedValue(constant);
    for (std::size_t at = 0; at < value.size() && first > constant + 1; ++at) {
      names_.ForEachAt(value, at,
                       [&](std::uint32_t name) { first = std::min(first, names_.FirstFrom(name, constant + 1)); });
    }
    firstDisturbedByValue_[constant] = first;
    facts_[constant] |= kChecked;
  }
  return firstDisturbedByValue_[constant];
}

}  // namespace quillmox::request
