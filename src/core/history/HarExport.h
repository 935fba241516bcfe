#pragma once
// The history's sends as an HTTP Archive (HAR 1.2): the UTF-8 JSON file that browsers' developer
// tools and other HTTP tools open, so that a send kept here can be looked at or replayed there.
// Texts kept as ANSI text come out as UTF-8; secret values stay masked as the history keeps them.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/HistoryStore.h"

namespace quillmox::history {

// One send as a HAR entry. A send with redirects is one entry: its URL as first sent, the request
// headers and the answer of the last hop (the hops are named in its comment), as the history keeps
// them. The history keeps no HTTP version: HTTP/1.1 is named, what the program speaks unless told
// to ask for HTTP/2. An answer body cut at the history's body limit says so in the comment and
// gives its whole size in content.size.
nlohmann::json HarEntry(const THistoryEntry& entry);

// The file, made entry by entry: besides the text so far, only the send being added is held, and
// the text is kept in pieces (one an entry) that are never copied into one string.
class THarDocument {
 public:
  // `creatorVersion`: the program's version, named in log.creator.
  explicit THarDocument(std::string_view creatorVersion);
  // Sends are added oldest first, the order HAR keeps.
  void Add(const THistoryEntry& entry);
  std::size_t Entries() const { return pieces_.size() - 1; }
  // The whole file, UTF-8, ending with a line break: its pieces one after another.
  std::vector<std::string> Finish() &&;

 private:
  std::vector<std::string> pieces_;
};

}  // namespace quillmox::history
