/*
 * Puts values that change during a run into its URL, parameters and headers, starting each time
 * from kept copies that still hold the names. The order matters: TakeFrom has to empty the table
 * of live names before the table is substituted, and Start then copies the texts. For a later
 * send, Values gives the current values, and PutLiveValues and Headers apply them to the copies.
 */
#include "core/request/LiveConstants.h"

#include <algorithm>
#include <stdexcept>

#include "core/request/Expansion.h"
#include "core/request/SessionValues.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {

TLiveConstants::TLiveConstants(const TSessionValuesUse& use) : store_(use.Store) {
  // Without a store no names are added, not even the run's own, so Active() is false and the other
  // methods leave the texts alone.
  if (!store_) return;
  const auto add = [this](const std::string& name) {
    // Names differing only in letter case are one constant, as the substitution ignores case too.
    const bool known = std::any_of(names_.begin(), names_.end(),
                                   [&name](const TLiveName& live) { return text::EqualsNoCase(live.Name, name); });
    if (!known) names_.push_back({name, std::nullopt});
  };
  for (const records::Constant& value : store_->Values()) add(value.Name);
  for (const std::string& name : use.Names) add(name);
}

void TLiveConstants::TakeFrom(std::vector<records::Constant>& table) {
  if (!Active()) return;
  std::erase_if(table, [this](records::Constant& constant) {
    for (TLiveName& live : names_) {
      if (!text::EqualsNoCase(live.Name, constant.Name)) continue;
      // The first of two table rows of one name is the one a substitution would have used.
      if (!live.TableValue) live.TableValue = std::move(constant.Value);
      // A later row of the same name is removed as well, its value dropped.
      return true;
    }
    return false;
  });
}

void TLiveConstants::Start(std::string& url, std::string& params, std::vector<TExtraHeader>& headers,
                           std::size_t maxBytes) {
  if (!Active()) return;
  // Copied before the substitution: once "#token#" has become a value, the next send could no
  // longer find the place to put a newer one.
  url_ = url;
  params_ = params;
  headers_ = headers;
  const std::vector<records::Constant> values = Values();
  PutLiveValues(url, values, maxBytes, "URL");
  PutLiveValues(params, values, maxBytes, "parameter string");
  headers = Headers(values, maxBytes);
}

std::vector<TExtraHeader> TLiveConstants::Headers(const std::vector<records::Constant>& values,
                                                  std::size_t maxBytes) const {
  std::vector<TExtraHeader> headers = headers_;
  for (TExtraHeader& field : headers) PutLiveValues(field.Value, values, maxBytes, "header " + field.Name);
  return headers;
}

std::vector<records::Constant> TLiveConstants::Values() const {
  std::vector<records::Constant> values;
  if (!Active()) return values;
  // One look at the store, so that a send never mixes values of two moments.
  const std::vector<records::Constant> session = store_->Values();
  for (const TLiveName& live : names_) {
    const auto taken = std::find_if(session.begin(), session.end(), [&live](const records::Constant& value) {
      return text::EqualsNoCase(value.Name, live.Name);
    });
    // The session's value wins as soon as there is one, so the table's serves only until then.
    if (taken != session.end()) {
      values.push_back({live.Name, taken->Value});
    } else if (live.TableValue) {
      values.push_back({live.Name, *live.TableValue});
    }
  }
  return values;
}

void PutLiveValues(std::string& text, const std::vector<records::Constant>& values, std::size_t maxBytes,
                   std::string_view what) {
  // Order counts: a value holding a later name is replaced in turn. With #a# = "#b#" and then #b#
  // = "1", the text "#a#" ends as "1"; in the opposite order it stays "#b#".
  for (const records::Constant& value : values) {
    try {
      text = ReplaceAllNoCase(text, value.Name, value.Value, maxBytes);
    } catch (const std::length_error&) {
      throw EExpansionTooLarge("the value of " + value.Name + " makes the " + std::string(what) + " longer than " +
                               std::to_string(maxBytes) + " bytes");
    }
  }
}

}  // namespace quillmox::request
