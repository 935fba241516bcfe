#pragma once
// Codecs fed their input a piece at a time, for inputs too large to hold whole (quillmox-cli convert
// reads standard input through them). Each writes what it has converted to a sink as it goes and
// keeps back only what later input can still change, so its memory stays bounded whatever the input.
// The helpers below are what the streaming forms are written with.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmox::text {

// Where converted bytes go.
class IByteSink {
 public:
  virtual ~IByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// The streaming form of a codec; the bytes written to it are its input. Joined, what it writes to its
// sink is what the codec's whole-text function gives for the whole input, however the input was cut,
// and what it has written before Finish depends only on the input so far, not on the cuts.
class TStreamCodec : public IByteSink {
 public:
  // The end of the input: writes the rest. Throws what the whole-text function throws for the whole
  // input. Write throws it too, as soon as the input so far cannot convert, and has then written what
  // the input before the fault gives.
  virtual void Finish() = 0;
};

// The output of one call of a streaming codec: gathered, and handed to the sink at the end of the call
// or as soon as it reaches kDrainSize, so that a little input that makes much output never holds it all.
class TStageOutput {
 public:
  static constexpr std::size_t kDrainSize = std::size_t{1} << 20;

  explicit TStageOutput(IByteSink& sink) : sink_(sink) {}

  // For writing in place; call Drained() after a write that may have made much.
  std::string& Bytes() { return bytes_; }
  void Append(std::string_view bytes) {
    bytes_.append(bytes);
    Drained();
  }
  void Push(char c) {
    bytes_.push_back(c);
    if (bytes_.size() >= kDrainSize) Drain();
  }
  void Drained() {
    if (bytes_.size() >= kDrainSize) Drain();
  }
  // Hands everything gathered to the sink.
  void Drain() {
    if (bytes_.empty()) return;
    sink_.Write(bytes_);
    bytes_.clear();
  }

 private:
  IByteSink& sink_;
  std::string bytes_;
};

// Input taken in whole groups of Group bytes counted from the start of the stream, the last Hold bytes
// of the input so far kept back as well (they may still turn out to be the input's end). `carry` holds
// what is kept between calls; `process` gets views of whole groups, in order.
template <std::size_t Group, std::size_t Hold, typename Process>
void ForWholeGroups(std::string& carry, std::string_view input, Process&& process) {
  const std::size_t total = carry.size() + input.size();
  if (total < Group + Hold) {
    carry.append(input);
    return;
  }
  std::size_t groups = (total - Hold) / Group;
  if (!carry.empty()) {
    // The groups that begin in the carry, completed from the input.
    const std::size_t carried = std::min(groups, (carry.size() + Group - 1) / Group);
    const std::size_t bytes = carried * Group;
    const std::size_t taken = bytes > carry.size() ? bytes - carry.size() : 0;
    carry.append(input.substr(0, taken));
    input.remove_prefix(taken);
    process(std::string_view(carry).substr(0, bytes));
    carry.erase(0, bytes);
    groups -= carried;
    if (!carry.empty()) {  // every group that may go was in the carry
      carry.append(input);
      return;
    }
  }
  process(input.substr(0, groups * Group));
  carry.assign(input.substr(groups * Group));
}

}  // namespace quillmox::text
