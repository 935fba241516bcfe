#include "core/request/ImportedRequests.h"

#include <algorithm>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"
#include "core/text/Trim.h"

namespace quillmox::request::import_text {

std::string WithTokens(std::string_view utf8, std::vector<std::string>* unknown) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t open = utf8.find("{{", at);
    const std::size_t close = open == std::string_view::npos ? open : utf8.find("}}", open + 2);
    if (close == std::string_view::npos) {
      out.append(utf8.substr(at));
      break;
    }
    const std::string_view name = text::TrimSpacesAndTabs(utf8.substr(open + 2, close - open - 2));
    out.append(utf8.substr(at, open - at));
    if (name.empty() || name.find_first_of("{}#\r\n") != std::string_view::npos) {
      // Not a variable: the braces stay, and the search goes on behind the first of them.
      out.append(utf8.substr(open, 2));
      at = open + 2;
      continue;
    }
    if (name == "$timestamp") {
      out.append("#ntime#");
    } else {
      if (name.front() == '$' && unknown != nullptr &&
          std::find(unknown->begin(), unknown->end(), name) == unknown->end()) {
        unknown->emplace_back(name);
      }
      out.append("#").append(name).append("#");
    }
    at = close + 2;
  }
  return text::Utf8ToAnsi(out);
}

std::string RecordName(std::string_view ansi) {
  std::string name;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const char c = ansi[i];
    if (text::IsGbkLeadByte(c) && i + 1 < ansi.size()) {
      name.append(ansi.substr(i, 2));
      ++i;
    } else if (c == ']') {
      name += ')';
    } else if (c == '\r' || c == '\n' || c == '\t') {
      name += ' ';
    } else {
      name += c;
    }
  }
  return std::string(text::TrimSpacesAndTabs(name));
}

std::string TRecordNames::Unique(const std::string& name) {
  std::string candidate = name;
  for (int n = 2; !folded_.insert(text::LowerAscii(candidate)).second; ++n) {
    candidate = name + " (" + std::to_string(n) + ")";
  }
  return candidate;
}

std::string FormEscaped(std::string_view ansi) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(ansi.size());
  for (const char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '&' || c == '=' || c == '+' || c == '%' || c == '?') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

void AddConstant(std::vector<records::Constant>& constants, std::string name, std::string value) {
  const bool known = std::any_of(constants.begin(), constants.end(), [&](const records::Constant& constant) {
    return text::EqualsNoCase(constant.Name, name);
  });
  if (!known) constants.push_back({std::move(name), std::move(value)});
}

void AddNotice(std::vector<TImportNotice>& notices, std::string request, std::string text) {
  for (auto notice = notices.rbegin(); notice != notices.rend() && notice->Request == request; ++notice) {
    if (notice->Text == text) return;
  }
  notices.push_back({std::move(request), std::move(text)});
}

}  // namespace quillmox::request::import_text
