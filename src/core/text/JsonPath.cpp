#include "core/text/JsonPath.h"

#include <charconv>

namespace quillmox::text {
namespace {

class TPathReader {
 public:
  explicit TPathReader(std::string_view path) : path_(path) {}

  std::vector<TJsonPath::TStep> Steps() {
    std::vector<TJsonPath::TStep> steps;
    if (!Take('$')) Fail("a path starts with $");
    while (pos_ < path_.size()) {
      if (Take('.')) {
        steps.emplace_back(Name());
      } else if (Take('[')) {
        steps.push_back(Bracket());
      } else {
        Fail("expected . or [");
      }
    }
    return steps;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EJsonPathSyntax("JSON path error at offset " + std::to_string(pos_) + ": " + what, pos_);
  }

  bool Take(char c) {
    if (pos_ < path_.size() && path_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string Name() {
    const std::size_t start = pos_;
    while (pos_ < path_.size() && path_[pos_] != '.' && path_[pos_] != '[') ++pos_;
    if (pos_ == start) Fail("a member name is empty");
    return std::string(path_.substr(start, pos_ - start));
  }

  TJsonPath::TStep Bracket() {
    if (pos_ < path_.size() && (path_[pos_] == '\'' || path_[pos_] == '"')) {
      const char quote = path_[pos_++];
      std::string name;
      for (;;) {
        if (pos_ >= path_.size()) Fail("a quoted name does not end");
        const char c = path_[pos_++];
        if (c == quote) break;
        if (c == '\\' && pos_ < path_.size()) {
          name += path_[pos_++];
        } else {
          name += c;
        }
      }
      if (!Take(']')) Fail("expected ]");
      return name;
    }
    const std::size_t start = pos_;
    std::int64_t index = 0;
    const auto [end, error] = std::from_chars(path_.data() + pos_, path_.data() + path_.size(), index);
    if (error != std::errc{} || end == path_.data() + start) Fail("expected an index or a quoted name");
    pos_ = static_cast<std::size_t>(end - path_.data());
    if (!Take(']')) Fail("expected ]");
    return index;
  }

  std::string_view path_;
  std::size_t pos_ = 0;
};

}  // namespace

TJsonPath TJsonPath::Parse(std::string_view path) {
  TJsonPath parsed;
  parsed.steps_ = TPathReader(path).Steps();
  parsed.text_ = std::string(path);
  return parsed;
}

const nlohmann::json* TJsonPath::Find(const nlohmann::json& document) const {
  const nlohmann::json* value = &document;
  for (const TStep& step : steps_) {
    if (const auto* name = std::get_if<std::string>(&step)) {
      if (!value->is_object()) return nullptr;
      const auto member = value->find(*name);
      if (member == value->end()) return nullptr;
      value = &*member;
    } else {
      if (!value->is_array()) return nullptr;
      const auto size = static_cast<std::int64_t>(value->size());
      std::int64_t index = std::get<std::int64_t>(step);
      if (index < 0) index += size;
      if (index < 0 || index >= size) return nullptr;
      value = &(*value)[static_cast<std::size_t>(index)];
    }
  }
  return value;
}

std::string JsonValueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Replacement keeps a document with bad UTF-8 in a string printable.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillmox::text
