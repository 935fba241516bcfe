#pragma once
// The common subset of JSONPath that picks one value out of an answer: `$`, `.name`, `[n]` (from
// the end when negative), `['name']` and `["name"]` for names with dots, spaces or brackets.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmox::text {

// A path that cannot be read; Offset is where in the path text (UTF-8) reading stopped.
class EJsonPathSyntax : public std::runtime_error {
 public:
  EJsonPathSyntax(const std::string& message, std::size_t offset) : std::runtime_error(message), offset_(offset) {}
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

class TJsonPath {
 public:
  using TStep = std::variant<std::string, std::int64_t>;  // a member name, or an array index

  // Throws EJsonPathSyntax (its text is ASCII).
  static TJsonPath Parse(std::string_view path);

  // The value the path names, or null when a step finds no member, no element, or a value of
  // another kind.
  const nlohmann::json* Find(const nlohmann::json& document) const;

  const std::string& Text() const { return text_; }
  const std::vector<TStep>& Steps() const { return steps_; }

 private:
  std::string text_;
  std::vector<TStep> steps_;
};

// A JSON value as a constant takes it: a string its characters, anything else compact JSON text.
std::string JsonValueText(const nlohmann::json& value);

}  // namespace quillmox::text
