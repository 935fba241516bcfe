// HtmlUnescape a piece at a time: its seven replacements as seven stages, each over the output of the
// one before as in the whole-text function, and the trim after them. A stage keeps back the bytes that
// may still begin its marker (or a double-byte character), the trim the blanks and controls that may
// turn out to end the text.
#include <algorithm>

#include "core/text/CodecStreams.h"
#include "core/text/GbkBytes.h"
#include "core/text/HeldBytes.h"
#include "core/text/Trim.h"

namespace quillmox::text {
namespace {

// ReplaceAllAtCharacters as a stage.
class TReplaceStage final : public TStreamCodec {
 public:
  TReplaceStage(std::string_view from, std::string_view to, IByteSink& sink) : from_(from), to_(to), out_(sink) {}

  void Write(std::string_view input) override {
    std::string_view text = input;
    if (!carry_.empty()) {
      work_.assign(carry_).append(input);
      text = work_;
    }
    carry_.assign(text.substr(Replace(text, false)));
    out_.Drain();
  }

  void Finish() override {
    Replace(carry_, true);
    carry_.clear();
    out_.Drain();
  }

 private:
  // Replaces what the input so far decides: a position is decided once the bytes of a marker, or of a
  // double-byte character, after it have come. Returns where the undecided rest begins.
  std::size_t Replace(std::string_view text, bool atEnd) {
    const std::size_t n = text.size();
    const std::size_t window = std::max<std::size_t>(from_.size(), 2);
    const std::size_t decided = atEnd ? n : (n >= window ? n - window + 1 : 0);
    std::string& out = out_.Bytes();
    const char first = from_[0];
    std::size_t i = 0;
    std::size_t copied = 0;
    while (i < decided) {
      if (text[i] == first && text.compare(i, from_.size(), from_) == 0) {
        out.append(text.data() + copied, i - copied);
        out.append(to_);
        i += from_.size();
        copied = i;
      } else if (IsGbkLeadByte(text[i]) && i + 1 < n && IsGbkTrailByte(text[i + 1])) {
        i += 2;
      } else {
        ++i;
      }
    }
    out.append(text.data() + copied, i - copied);
    return i;
  }

  std::string_view from_;
  std::string_view to_;
  TStageOutput out_;
  std::string carry_;
  std::string work_;
};

// TrimControlsAndSpaces as a stage.
class TTrimStage final : public TStreamCodec {
 public:
  explicit TTrimStage(IByteSink& sink) : sink_(sink) {}

  void Write(std::string_view text) override {
    if (!begun_) {
      const auto first = std::find_if_not(text.begin(), text.end(), IsControlOrSpace);
      text.remove_prefix(static_cast<std::size_t>(first - text.begin()));
      if (text.empty()) return;
      begun_ = true;
    }
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsControlOrSpace);
    if (last == text.rend()) {
      held_.Append(text);
      return;
    }
    const auto kept = static_cast<std::size_t>(text.rend() - last);
    held_.MoveTo(sink_);
    sink_.Write(text.substr(0, kept));
    held_.Append(text.substr(kept));
  }

  void Finish() override { held_.Clear(); }

 private:
  IByteSink& sink_;
  bool begun_ = false;
  THeldBytes held_;
};

class THtmlUnescaper final : public TStreamCodec {
 public:
  explicit THtmlUnescaper(IByteSink& sink) : trim_(sink) {}

  // "&amp;" is replaced first, as in the whole-text function, and each stage writes to the next.
  void Write(std::string_view text) override { amp_.Write(text); }

  void Finish() override {
    TStreamCodec* const inOrder[] = {&amp_, &nbsp_, &apos_, &lt_, &gt_, &quot_, &newLine_, &trim_};
    for (TStreamCodec* stage : inOrder) stage->Finish();
  }

 private:
  TTrimStage trim_;
  TReplaceStage newLine_{"\\n", "\r\n", trim_};
  TReplaceStage quot_{"&quot;", "\"", newLine_};
  TReplaceStage gt_{"&gt;", ">", quot_};
  TReplaceStage lt_{"&lt;", "<", gt_};
  TReplaceStage apos_{"&apos;", "'", lt_};
  TReplaceStage nbsp_{"&nbsp;", " ", apos_};
  TReplaceStage amp_{"&amp;", "&", nbsp_};
};

}  // namespace

std::unique_ptr<TStreamCodec> HtmlUnescapeStream(IByteSink& sink) { return std::make_unique<THtmlUnescaper>(sink); }

}  // namespace quillmox::text
