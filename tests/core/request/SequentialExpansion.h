#pragma once
// Expansion as it was done one step at a time, kept as the reference the one-pass code is compared
// with: every constant replaced in turn over the whole text (after a search of the folded text for
// its folded name), every marker token looked for afresh from the text's start after each step.
#include <string.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/md5.h"
#include "core/records/Constants.h"
#include "core/request/Expansion.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/ParseInteger.h"

namespace quillmox::testing::sequential {

// A text and its folded form, refolded after each replacement.
class TFoldedText {
 public:
  TFoldedText(std::string& text, const char* what) : text_(text), what_(what), folded_(text::LowerAscii(text)) {}
  void Replace(const std::string& foldedName, const records::Constant& constant, std::size_t maxBytes) {
    if (memmem(folded_.data(), folded_.size(), foldedName.data(), foldedName.size()) == nullptr) return;
    try {
      text_ = request::ReplaceAllNoCase(text_, constant.Name, constant.Value, maxBytes);
    } catch (const std::length_error&) {
      throw request::EExpansionTooLarge("the constant " + constant.Name + " makes the " + what_ + " longer than " +
                                        std::to_string(maxBytes) + " bytes");
    }
    folded_ = text::LowerAscii(text_);
  }

 private:
  std::string& text_;
  std::string what_;
  std::string folded_;
};

inline void SubstituteConstants(std::string& url, std::string& params, const std::vector<records::Constant>& constants,
                                const request::TExpansionLimits& limits = {}) {
  TFoldedText foldedUrl(url, "URL");
  TFoldedText foldedParams(params, "parameter string");
  for (const records::Constant& constant : constants) {
    if (constant.Name.empty()) continue;
    const std::string foldedName = text::LowerAscii(constant.Name);
    foldedUrl.Replace(foldedName, constant, limits.MaxExpandedBytes);
    foldedParams.Replace(foldedName, constant, limits.MaxExpandedBytes);
  }
}

inline std::string ExpandEveryMarker(std::string text, std::string_view marker,
                                     const std::function<std::string(std::string_view)>& f) {
  while (text.find(marker) != std::string::npos) text = request::ExpandMarker(text, marker, f);
  return text;
}

inline void ExpandOnce(std::string& text, std::string_view marker,
                       const std::function<std::string(std::string_view)>& f) {
  if (text.find(marker) != std::string::npos) text = request::ExpandMarker(text, marker, f);
}

inline std::string DateText(const request::TLocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
  return buffer;
}

inline request::TLocalTime StartOfDay(request::TLocalTime t) {
  t.Hour = t.Minute = t.Second = t.Millisecond = 0;
  return t;
}

inline std::string ExpandTimeTokens(std::string text, const request::TClock& clock) {
  using request::ReplaceAllNoCase;
  text = ReplaceAllNoCase(text, "#ntime#", request::StampSeconds(clock()));
  text = ReplaceAllNoCase(text, "#ntime13#", request::StampMillis(clock()));
  text = ReplaceAllNoCase(text, "#dtime#", request::StampSeconds(StartOfDay(request::ToLocalTime(clock()))));
  text = ReplaceAllNoCase(text, "#dtime13#", request::StampMillis(StartOfDay(request::ToLocalTime(clock()))));
  text = ReplaceAllNoCase(text, "#date#", DateText(request::ToLocalTime(clock())));
  return text;
}

inline std::string RandomToken(std::string_view inner, request::TRandomGenerator& random,
                               const request::TExpansionLimits& limits) {
  const std::int32_t count = text::ParseInteger(inner);
  if (count > limits.MaxRandomDigits) {
    throw request::EExpansionTooLarge("#rd" + std::string(inner) + "# asks for " + std::to_string(count) +
                                      " random digits; at most " + std::to_string(limits.MaxRandomDigits) +
                                      " are made");
  }
  return request::RandomDigits(count, random);
}

inline std::string ZdateToken(std::string_view inner) { return request::StampSeconds(request::ParseDateTime(inner)); }
inline std::string Md5Token(std::string_view inner) { return crypto::MD5TextHex(inner); }

inline std::string ExpandUrlTokens(std::string text, const request::TClock& clock, request::TRandomGenerator& random,
                                   const request::TExpansionLimits& limits = {}) {
  text = ExpandTimeTokens(std::move(text), clock);
  ExpandOnce(text, "#rd", [&](std::string_view inner) { return RandomToken(inner, random, limits); });
  text = ExpandEveryMarker(text, "#zdate", ZdateToken);
  return ExpandEveryMarker(text, "#md5", Md5Token);
}

inline std::string ExpandParamTokens(std::string text, const request::TClock& clock, request::TRandomGenerator& random,
                                     const request::TExpansionLimits& limits = {}) {
  text = ExpandTimeTokens(std::move(text), clock);
  ExpandOnce(text, "#utf8", [](std::string_view inner) { return text::AnsiToUtf8(inner); });
  text = ExpandEveryMarker(text, "#zdate", ZdateToken);
  ExpandOnce(text, "#rd", [&](std::string_view inner) { return RandomToken(inner, random, limits); });
  text = ExpandEveryMarker(text, "#url", [](std::string_view inner) { return text::UrlEncodeForm(inner); });
  text = ExpandEveryMarker(text, "#aurl",
                           [](std::string_view inner) { return text::UrlEncodeForm(text::AnsiToUtf8(inner)); });
  return ExpandEveryMarker(text, "#md5", Md5Token);
}

}  // namespace quillmox::testing::sequential
