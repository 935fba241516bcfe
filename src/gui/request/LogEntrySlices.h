#pragma once
// A log entry of ANSI text on its way to the log queue, converted a slice at a time: a huge answer
// is never in the queue's form twice, and an entry the run hands over gives its bytes back to the
// system as they are converted, so it is never held whole in both forms either.
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillmox::gui {

class TRunLogQueue;

// Calls `take` with the entry as the queue's slices, in order: UTF-16, line breaks as '\n' (as
// NormalizeBreaks makes them), cut after line breaks of the ANSI text into slices of at most
// kLogSliceChars (a longer single line whole), each without the line break it was cut at; an entry
// of at most kLogSliceChars bytes is one slice. `read` is the number of the entry's bytes the slices
// so far came from; `reading`, when given, hears it too while a long single line is converted.
void ForEachLogSlice(std::string_view entry, const std::function<void(QString slice, std::size_t read)>& take,
                     const std::function<void(std::size_t read)>& reading = {});

// Queues the entry's slices together, from `source` (RunLogQueue.h): no other entry comes between them.
void QueueLogEntry(TRunLogQueue& queue, std::string_view entry, const void* source = nullptr);
// The same for an entry no one reads any more: the memory pages of the bytes already converted are
// given back as the slices are made (they read as zeros from then on).
void QueueLogEntry(TRunLogQueue& queue, std::string&& entry, const void* source = nullptr);

}  // namespace quillmox::gui
