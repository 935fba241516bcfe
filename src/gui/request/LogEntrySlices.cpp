#include "gui/request/LogEntrySlices.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/text/GbkBytes.h"
#include "gui/app/AnsiQt.h"
#include "gui/pane/PaneText.h"
#include "gui/request/RunLogQueue.h"

namespace quillmox::gui {
namespace {

// The slice's text as the pane reads it. A long slice (a single long line) is read in pieces that
// end between characters, `reading` hearing how far into the slice each has come.
QString SliceText(std::string_view bytes, const std::function<void(std::size_t read)>& reading) {
  QString text;
  if (bytes.size() <= kAnsiSliceBytes) {
    text = FromAnsi(bytes);
  } else {
    // Code page 936 never yields more UTF-16 units than it has bytes.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = text::GbkBoundaryAtOrAfter(bytes, at, std::min(bytes.size(), at + kAnsiSliceBytes));
      const std::u16string unicode = text::AnsiToUnicode(bytes.substr(at, end - at));
      text.append(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
      at = end;
      if (reading) reading(at);
    }
  }
  NormalizeBreaks(text);
  return text;
}

// Gives the whole pages of a buffer's front back to the system as it is read; the buffer's owner
// frees it as usual afterwards. Releasing in steps of a few MiB keeps the calls few.
class TReadPages {
 public:
  explicit TReadPages(char* data) : data_(data) {
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    misalign_ = static_cast<std::size_t>(address % page_);
    released_ = misalign_ == 0 ? 0 : page_ - misalign_;  // the first page boundary in the buffer
  }
  // Offsets are counted from data_; released_ is always at a page boundary.
  void ReleaseBefore(std::size_t read) {
    if (read < released_ + kStep) return;
    const std::size_t to = read - (misalign_ + read) % page_;
    if (to < released_ + kStep) return;
    // A failure leaves the pages where they are, as if nothing had been asked.
    (void)::madvise(data_ + released_, to - released_, MADV_DONTNEED);
    released_ = to;
  }

 private:
  static constexpr std::size_t kStep = std::size_t{4} << 20;
  char* data_;
  std::size_t page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t misalign_ = 0;
  std::size_t released_ = 0;
};

}  // namespace

void ForEachLogSlice(std::string_view entry, const std::function<void(QString slice, std::size_t read)>& take,
                     const std::function<void(std::size_t read)>& reading) {
  const auto readingFrom = [&](std::size_t start) -> std::function<void(std::size_t)> {
    if (!reading) return {};
    return [&reading, start](std::size_t read) { reading(start + read); };
  };
  const auto window = static_cast<std::size_t>(kLogSliceChars);
  std::size_t at = 0;
  // Code page 936 makes no more UTF-16 units than it has bytes, so a slice of at most `window`
  // bytes is at most kLogSliceChars characters. A '\n' byte is never part of a GBK character, so a
  // cut after it falls between characters, and a CR LF is never cut in two.
  while (entry.size() - at > window) {
    std::size_t cut = entry.rfind('\n', at + window);
    if (cut == std::string_view::npos || cut < at) cut = entry.find('\n', at + window);
    if (cut == std::string_view::npos) break;
    const std::size_t end = cut > at && entry[cut - 1] == '\r' ? cut - 1 : cut;
    take(SliceText(entry.substr(at, end - at), readingFrom(at)), cut + 1);
    at = cut + 1;
  }
  take(SliceText(entry.substr(at), readingFrom(at)), entry.size());
}

void QueueLogEntry(TRunLogQueue& queue, std::string_view entry, const void* source) {
  TRunLogQueue::TEntryParts parts(queue, source);
  ForEachLogSlice(entry, [&](QString slice, std::size_t /*read*/) { parts.Add(std::move(slice)); });
}

void QueueLogEntry(TRunLogQueue& queue, std::string&& entry, const void* source) {
  std::string bytes = std::move(entry);
  TReadPages pages(bytes.data());
  TRunLogQueue::TEntryParts parts(queue, source);
  ForEachLogSlice(
      bytes,
      [&](QString slice, std::size_t read) {
        parts.Add(std::move(slice));
        pages.ReleaseBefore(read);
      },
      [&](std::size_t read) { pages.ReleaseBefore(read); });
}

}  // namespace quillmox::gui
