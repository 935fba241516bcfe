#include <gtest/gtest.h>

#include <string>

#include "core/text/HeldBytes.h"

namespace quillmox::text {
namespace {

class TCollect final : public IByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// A bound of a few bytes puts most of them in the temporary file; they come back whole and in order,
// and the store is used again after each move.
TEST(HeldBytes, GivesBackWhatWasHeldPastItsMemoryBound) {
  for (const std::size_t bound : {std::size_t{0}, std::size_t{5}, std::size_t{64}, THeldBytes::kMemoryBound}) {
    THeldBytes held(bound);
    TCollect sink;
    for (int round = 0; round < 3; ++round) {
      std::string expected;
      for (int k = 0; k < 40; ++k) {
        const std::string piece(static_cast<std::size_t>(k * (round + 1)), static_cast<char>('a' + k % 26));
        held.Append(piece);
        expected += piece;
      }
      EXPECT_EQ(held.Size(), expected.size());
      held.MoveTo(sink);
      EXPECT_TRUE(held.Empty());
      EXPECT_EQ(sink.Take(), expected) << "bound " << bound << ", round " << round;
    }
    held.Append("dropped");
    held.Clear();
    held.Append("kept");
    held.MoveTo(sink);
    EXPECT_EQ(sink.Take(), "kept");
  }
}

}  // namespace
}  // namespace quillmox::text
