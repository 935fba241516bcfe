#include "cli/JUnitReport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/text/AnsiText.h"

namespace quillmox::cli {
namespace {

using TOutcome = TJUnitCase::TOutcome;

// The text (UTF-8) escaped for an attribute or element; the C0 controls but tab, line feed and CR,
// which XML 1.0 cannot hold even as references, become U+FFFD.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string SecondsText(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

struct TTotals {
  std::size_t Tests = 0, Failures = 0, Errors = 0;
  double Seconds = 0;
  void Add(const TJUnitCase& c) {
    ++Tests;
    if (c.Outcome == TOutcome::Failed) ++Failures;
    if (c.Outcome == TOutcome::Error) ++Errors;
    Seconds += c.Seconds;
  }
  std::string Attributes() const {
    return " tests=\"" + std::to_string(Tests) + "\" failures=\"" + std::to_string(Failures) + "\" errors=\"" +
           std::to_string(Errors) + "\" time=\"" + SecondsText(Seconds) + "\"";
  }
};

std::string CaseXml(const TJUnitCase& c) {
  std::string xml = "    <testcase name=\"" + Escaped(c.Name) + "\" classname=\"" + Escaped(c.Suite) + "\" time=\"" +
                    SecondsText(c.Seconds) + "\"";
  if (c.Outcome == TOutcome::Passed && c.Output.empty()) return xml + "/>\n";
  xml += ">\n";
  if (c.Outcome != TOutcome::Passed) {
    const char* element = c.Outcome == TOutcome::Failed ? "failure" : "error";
    xml +=
        std::string("      <") + element + " message=\"" + Escaped(c.Message) + "\" type=\"" + Escaped(c.Type) + "\"";
    xml += c.Text.empty() ? "/>\n" : ">" + Escaped(c.Text) + "</" + element + ">\n";
  }
  if (!c.Output.empty()) xml += "      <system-out>" + Escaped(c.Output) + "</system-out>\n";
  return xml + "    </testcase>\n";
}

}  // namespace

std::string JUnitXml(std::span<const TJUnitCase> cases, std::string_view name) {
  std::vector<std::string> suites;
  for (const TJUnitCase& c : cases) {
    if (std::find(suites.begin(), suites.end(), c.Suite) == suites.end()) suites.push_back(c.Suite);
  }
  TTotals all;
  std::string body;
  for (const std::string& suite : suites) {
    TTotals totals;
    std::string suiteCases;
    for (const TJUnitCase& c : cases) {
      if (c.Suite != suite) continue;
      totals.Add(c);
      all.Add(c);
      suiteCases += CaseXml(c);
    }
    body +=
        "  <testsuite name=\"" + Escaped(suite) + "\"" + totals.Attributes() + ">\n" + suiteCases + "  </testsuite>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + Escaped(name) + "\"" + all.Attributes() +
         ">\n" + body + "</testsuites>\n";
}

void WriteJUnitFile(const std::filesystem::path& file, std::span<const TJUnitCase> cases, std::string_view name) {
  const std::string xml = JUnitXml(cases, name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write the JUnit report " + text::FileNameToAnsi(file.string()));
}

}  // namespace quillmox::cli
