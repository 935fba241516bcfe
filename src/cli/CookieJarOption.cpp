/*
 * Ties a cookie file to a jar for the length of a run: the constructor loads the file into the
 * jar, and WriteBack() writes it out when the run is done. An unusable file stops the command as a
 * usage error, whereas single bad lines are only reported and skipped. Without the option there is
 * no store and both steps do nothing.
 */
#include "cli/CookieJarOption.h"

#include "cli/Command.h"
#include "core/app/ProfileLock.h"
#include "core/app/RegularFile.h"

namespace quillmox::cli {
namespace {

constexpr std::string_view kOption = "--cookie-jar";
// Enough to show what is wrong with a file; a huge one of bad lines names the rest by their count.
constexpr std::size_t kNamedSkippedLines = 10;

// There is no default label, so a compiler can warn when a new problem has no text here; the last
// return covers a value outside the enumeration.
std::string_view ProblemText(request::TCookieLineProblem problem) {
  switch (problem) {
    case request::TCookieLineProblem::FieldCount:
      return "not seven fields between tabs";
    case request::TCookieLineProblem::Flag:
      return "the subdomain or secure field is neither TRUE nor FALSE";
    case request::TCookieLineProblem::Path:
      return "the path does not start with /";
    case request::TCookieLineProblem::Expiry:
      return "the expiry is no whole number of seconds";
    case request::TCookieLineProblem::Empty:
      return "the domain is empty or starts with #, or the name is empty";
    case request::TCookieLineProblem::ControlCharacter:
      return "a control character";
    case request::TCookieLineProblem::PublicSuffix:
      return "a cookie for every site under a public suffix";
  }
  return "not a cookie line";
}

}  // namespace

// When this throws, the object does not exist, so WriteBack() cannot run after a load that failed.
TCookieJarOption::TCookieJarOption(const std::optional<std::string>& file, request::TCookieJar& jar) {
  if (!file) return;
  if (file->empty()) throw UsageError("--cookie-jar needs a file name");
  store_.emplace(*file, jar);
  // What a write killed midway left beside the file goes, as beside the profile files.
  app::RemoveStaleTemporaryFiles(*file);
  std::vector<request::TSkippedCookieLine> skipped;
  try {
    skipped = store_->Load();
  } catch (const app::EFileRefused& error) {
    // The core's message is ANSI text and has to become UTF-8 before it joins the rest of the
    // line.
    throw UsageError(std::string(kOption) + ": " + MessageForTerminal(error.what()));
  } catch (const request::ECookieFileError& error) {
    throw UsageError(std::string(kOption) + ": " + MessageForTerminal(error.what()));
  }
  const std::string name = MessageForTerminal(app::QuotedFileName(*file));
  for (std::size_t i = 0; i < skipped.size() && i < kNamedSkippedLines; ++i) {
    WriteErrorLine("", std::string(kOption) + ": " + name + " line " + std::to_string(skipped[i].Line) +
                           " skipped: " + std::string(ProblemText(skipped[i].Problem)));
  }
  // With 13 skipped lines, ten are named above and this reports "3 more lines skipped".
  if (skipped.size() > kNamedSkippedLines) {
    WriteErrorLine("", std::string(kOption) + ": " + name + ": " + std::to_string(skipped.size() - kNamedSkippedLines) +
                           " more lines skipped");
  }
}

// Returns failure instead of throwing, so the caller decides what it means for the exit status.
// Cookies that Write() left out are reported one by one, but the result is still true.
bool TCookieJarOption::WriteBack() {
  if (!store_) return true;
  try {
    for (const std::string& cookie : store_->Write()) {
      WriteErrorLine("", std::string(kOption) + ": cookie " + MessageForTerminal(cookie) +
                             " not written: a tab or control character in it");
    }
  } catch (const std::exception& error) {
    WriteErrorLine("", std::string(kOption) + ": " + MessageForTerminal(error.what()));
    return false;
  }
  return true;
}

}  // namespace quillmox::cli
