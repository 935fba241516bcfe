#include "core/request/ImportDocument.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/request/ImportedRequests.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

std::string_view WithoutByteOrderMark(std::string_view utf8) {
  return utf8.starts_with("\xEF\xBB\xBF") ? utf8.substr(3) : utf8;
}

EImportError SyntaxError(std::string_view format, std::size_t line, std::size_t column, std::string_view message) {
  return EImportError(text::Gbk(std::string(format) + " 语法错误（" + std::to_string(line) + ":" +
                                std::to_string(column) + "）：" + std::string(message)));
}

// Line and column (from 1) of the byte at `offset`, columns counted in characters.
std::pair<std::size_t, std::size_t> Position(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

constexpr int kMaxDepth = 256;

// The walks over the tree (and the library's own, such as dump) recurse once a level: a document
// nested deeper is refused at the bracket that goes too deep, before it is parsed.
void RefuseDeepNesting(std::string_view json) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) {
        const auto [line, column] = Position(json, i);
        throw SyntaxError("JSON", line, column, "嵌套超过 256 层");
      }
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
}

class TYamlReader {
 public:
  TImportTree Tree(const YAML::Node& node, int depth) {
    if (depth > kMaxDepth) throw Refusal(node, "嵌套超过 256 层");
    if (++values_ > kMaxValues) throw Refusal(node, "值多于 4 Mi 个（别名展开后）");
    switch (node.Type()) {
      case YAML::NodeType::Map: {
        TImportTree object = TImportTree::object();
        for (const auto& member : node) {
          if (!member.first.IsScalar()) throw Refusal(member.first, "映射的键不是标量");
          object[member.first.Scalar()] = Tree(member.second, depth + 1);
        }
        return object;
      }
      case YAML::NodeType::Sequence: {
        TImportTree array = TImportTree::array();
        for (const auto& element : node) array.push_back(Tree(element, depth + 1));
        return array;
      }
      case YAML::NodeType::Scalar:
        return Scalar(node);
      case YAML::NodeType::Null:
      case YAML::NodeType::Undefined:
        break;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kMaxValues = std::size_t{4} << 20;

  static EImportError Refusal(const YAML::Node& node, std::string_view what) {
    const YAML::Mark mark = node.Mark();
    return SyntaxError("YAML", static_cast<std::size_t>(mark.line) + 1, static_cast<std::size_t>(mark.column) + 1,
                       what);
  }

  static bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
  }

  // [-+]?[0-9]+
  static bool IsInteger(std::string_view value) {
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  static bool IsDecimal(std::string_view value) {
    std::size_t at = 0;
    const auto digits = [&] {
      const std::size_t from = at;
      while (at < value.size() && value[at] >= '0' && value[at] <= '9') ++at;
      return at - from;
    };
    if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (at < value.size() && value[at] == '.') {
      ++at;
      fraction = digits();
    }
    if (whole == 0 && fraction == 0) return false;
    if (at < value.size() && (value[at] == 'e' || value[at] == 'E')) {
      ++at;
      if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
      if (digits() == 0) return false;
    }
    return at == value.size();
  }

  // The core schema's resolution of a plain scalar; a quoted one (tag "!") is always text.
  static TImportTree Scalar(const YAML::Node& node) {
    const std::string& value = node.Scalar();
    if (node.Tag() == "!") return value;
    if (IsOneOf(value, {"null", "Null", "NULL", "~", ""})) return nullptr;
    if (IsOneOf(value, {"true", "True", "TRUE"})) return true;
    if (IsOneOf(value, {"false", "False", "FALSE"})) return false;
    try {
      if (IsInteger(value)) {
        return value.front() == '-' ? TImportTree(std::stoll(value)) : TImportTree(std::stoull(value));
      }
      if (IsDecimal(value)) return std::stod(value);
    } catch (const std::out_of_range&) {
      return std::stod(value);
    }
    return value;
  }

  std::size_t values_ = 0;
};

}  // namespace

TImportTree ParseJsonDocument(std::string_view utf8) {
  const std::string_view text = WithoutByteOrderMark(utf8);
  RefuseDeepNesting(text);
  try {
    return TImportTree::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
    const auto [line, column] = Position(text, offset);
    // The library's own words behind its "parse error at line L, column C: ".
    std::string message = error.what();
    if (const std::size_t colon = message.find(": ", message.find("column")); colon != std::string::npos) {
      message.erase(0, colon + 2);
    }
    throw SyntaxError("JSON", line, column, message);
  }
}

TImportTree ParseYamlDocument(std::string_view utf8) {
  const std::string text(WithoutByteOrderMark(utf8));
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception& error) {
    throw SyntaxError("YAML", static_cast<std::size_t>(error.mark.line) + 1,
                      static_cast<std::size_t>(error.mark.column) + 1, error.msg);
  }
  return TYamlReader().Tree(root, 0);
}

TImportTree ParseJsonOrYamlDocument(std::string_view utf8) {
  const std::string_view text = WithoutByteOrderMark(utf8);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) return ParseJsonDocument(text);
  return ParseYamlDocument(text);
}

}  // namespace quillmox::request
