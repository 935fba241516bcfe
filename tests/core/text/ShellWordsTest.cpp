// The shells' words: tables of bash and command-prompt cases, and the words of many generated bash
// command lines compared with what a real bash gives its commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/text/AnsiText.h"
#include "core/text/ShellWords.h"
#include "support/TempDir.h"

using namespace quillmox;
using text::TShell;
using Words = std::vector<std::string>;

namespace {

// Keeps only the words; tests that care where the command stopped call SplitShellCommand
// themselves to see EndedBy and Rest.
Words BashWords(std::string_view text) { return text::SplitShellCommand(text, TShell::Bash).Words; }
Words CmdWords(std::string_view text) { return text::SplitShellCommand(text, TShell::Cmd).Words; }

// The words a real bash (in a UTF-8 locale, in an empty directory) passes to a command, one list per
// line of `commands`, each line the arguments of one call.
std::vector<Words> WordsOfRealBash(const std::vector<std::string>& commands) {
  quillmox::testing::TempDir dir;
  // f prints its argument count and then each argument, all ended by a NUL. Words may hold blanks
  // and line breaks, but an argument can never hold a NUL, so the fields stay separable. The
  // doubled backslash leaves \0 for the shell's printf to turn into that byte.
  std::string script =
      "cd \"$(dirname \"$0\")\" || exit 9\nf() { printf '%d\\0' $#; for a; do printf '%s\\0' \"$a\"; done; }\n";
  for (const std::string& command : commands) script += "f " + command + "\n";
  quillmox::testing::WriteFileBytes(dir / "words.sh", script);
  const std::string call = "LC_ALL=C.UTF-8 bash '" + (dir / "words.sh").string() + "'";
  FILE* pipe = popen(call.c_str(), "r");
  // The empty list fails the caller's size check. A bash that cannot be run ends the same way,
  // because the output is then empty.
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  // Appending by the count read keeps the NULs, at which a C string would stop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  // Each call: its word count, then the words, each ended by a NUL.
  std::vector<Words> all;
  std::size_t at = 0;
  const auto next = [&] {
    const std::size_t end = out.find('\0', at);
    std::string field = out.substr(at, end - at);
    at = end + 1;
    return field;
  };
  while (at < out.size()) {
    Words words;
    // Reading by count keeps empty words: the bytes 1, NUL, NUL are one word of no characters, not
    // the end of the list.
    for (int n = std::stoi(next()); n > 0; --n) words.push_back(next());
    all.push_back(std::move(words));
  }
  return all;
}

}  // namespace

TEST(BashWords, QuotingRules) {
  // A NUL made inside $'...' drops the rest of that quoted piece but not of the word: $'a\0b'c
  // gives "ac". \c@ does the same, and so does \400, since 256 cut to eight bits is 0.
  const std::vector<std::pair<std::string, Words>> cases = {
      {"curl 'http://h/a?b=1&c=2' -H 'x: y'", {"curl", "http://h/a?b=1&c=2", "-H", "x: y"}},
      {"curl \\\n  'a' \\\r\n  -X\tPOST", {"curl", "a", "-X", "POST"}},
      {"a\\ b c\\\\d \\'e\\\"", {"a b", "c\\d", "'e\""}},
      {"trailing\\", {"trailing\\"}},
      {"\"a\\qb\\$c\\\"d\\\\e\\`f\"", {"a\\qb$c\"d\\e`f"}},
      {"\"$ a\" \"$\" $ x$ \"$'x'\"", {"$ a", "$", "$", "x$", "$'x'"}},
      {"\"line\\\nend\" 'keeps\\\nall'", {"lineend", "keeps\\\nall"}},
      {"$'a\\nb\\tc\\\\d\\'e\\\"f\\?g'", {"a\nb\tc\\d'e\"f?g"}},
      {"$'\\a\\b\\e\\E\\f\\v\\r'", {"\a\b\x1B\x1B\f\v\r"}},
      {"$'\\0101\\1010\\18\\777'",
       {"\b1A0\x01"
        "8\xFF"}},
      {"$'\\x4g\\x\\x41\\x123'",
       {"\x04g\\xA\x12"
        "3"}},
      {"$'\\u00e9\\U1F600\\u12345\\u\\UD800b'",
       {"é😀\xE1\x88\xB4"
        "5\\u\xF3\x98\x80\x8B"}},
      {"$'a\\U80000000b' $'a\\UFFFFFFFFb'", {"ab", "ab"}},
      {"$'\\cA\\ca\\c[\\c?\\c\\\\x\\c' $'\\c'", {"\x01\x01\x1B\x7F\x1Cx\\c", "\\c"}},
      {"$'a\\0b'c $'x\\c@y' $'p\\400q'r", {"ac", "x", "pr"}},
      {"$\"text\" '' \"\" $''", {"text", "", "", ""}},
      {"a#b #comment\nnext", {"a#b"}},
      {"# leading comment\n\n   curl x # tail", {"curl", "x"}},
      {"x=1 --u=~/x a~ '~' \\~ {a} {} \"{a,b}\" *.none",
       {"x=1", "--u=~/x", "a~", "~", "~", "{a}", "{}", "{a,b}", "*.none"}},
      {"'a'\"b\"$'c'd", {"abcd"}},
      {"", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(BashWords(text), words) << text;
}

// A line break ends the command only if another command follows; blank lines and comments after it
// leave EndedBy empty.
TEST(BashWords, WhatEndsTheCommand) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"curl x; rm y", ";"},
      {"curl x && echo", "&&"},
      {"curl x | jq .", "|"},
      {"curl x > out.txt", ">"},
      {"curl x\ncurl y", "\n"},
      {"curl x\n\n# only a comment\n", ""},
      {"curl 'a;b' \"c|d\" e\\&f", ""},
  };
  for (const auto& [text, ended] : cases) EXPECT_EQ(text::SplitShellCommand(text, TShell::Bash).EndedBy, ended) << text;
  EXPECT_EQ(BashWords("curl 'a;b' \"c|d\" e\\&f"), (Words{"curl", "a;b", "c|d", "e&f"}));
  const text::TShellCommand piped = text::SplitShellCommand("printf '%s' 'a b' |\r\ncurl -d @- x", TShell::Bash);
  EXPECT_EQ(piped.Words, (Words{"printf", "%s", "a b"}));
  // Rest begins right after the operator, and the CR before the LF is gone from it.
  EXPECT_EQ(piped.Rest, "\ncurl -d @- x");
}

// What an expansion gives depends on the running shell, so it is refused rather than passed on as
// text. The neighbouring forms that bash leaves alone are words in QuotingRules: x=~ is refused
// because x could be a variable name, but --u=~/x is kept, and a{b,c} is refused where {a} is
// kept. In the last case the escaped quote does not close the string.
TEST(BashWords, ExpansionsAndOpenQuotesAreRefused) {
  for (const char* text : {"curl 'open", "curl \"open", "curl $'open", "curl $HOME", "curl \"$HOME\"", "curl ${x}",
                           "curl $(date)", "curl \"`date`\"", "curl `date`", "curl $1", "curl $?", "curl ~/x",
                           "curl x=~", "curl a{b,c}", "curl {1..3}", "curl \"a\\\""}) {
    EXPECT_THROW(BashWords(text), text::EShellSyntaxError) << text;
  }
}

// Two readings follow each other: the prompt removes its carets, then the program's runtime splits
// what is left. A caret before a quote keeps the prompt from entering quotes, so later carets
// still count, whereas in "^a" the caret is plain text. For the runtime, backslashes matter only
// before a quote: three and a quote give one backslash and a literal quote, and a\\b keeps both.
TEST(CmdWords, CaretsAndTheRuntimesQuotes) {
  const std::vector<std::pair<std::string, Words>> cases = {
      // The command prompt's carets, as browsers escape what it would take as its own.
      {"curl ^\"https://h/a?b=1^&c=2^\" ^\n  -H ^\"x: y^\"", {"curl", "https://h/a?b=1&c=2", "-H", "x: y"}},
      {"curl \"https://h/a?b=1&c=2\" ^\r\n  -H \"x: y\"", {"curl", "https://h/a?b=1&c=2", "-H", "x: y"}},
      // A caret at a line end joins the next line and keeps its first character: "^\n\n" is a LF.
      {"x ^\"a^\n\nb^\"", {"x", "a\nb"}},
      {"x \"^a\" ^^ %PATH% %^PATH%", {"x", "^a", "^", "%PATH%", "%PATH%"}},
      // The runtime's backslashes and quotes.
      {"x a\\\\b \\\"q\\\" \"a\\\"b\" \"c\\\\\" d\\\\\\\"e", {"x", "a\\\\b", "\"q\"", "a\"b", "c\\", "d\\\"e"}},
      {"x \"a\"\"b\" \"\" \"open arg", {"x", "a\"b", "", "open arg"}},
      {"x {\\\"a\\\":1}", {"x", "{\"a\":1}"}},
      // The program's own name is read without backslash rules.
      {"\"C:\\Program Files\\curl.exe\" -s", {"C:\\Program Files\\curl.exe", "-s"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(CmdWords(text), words) << text;
  EXPECT_EQ(text::SplitShellCommand("curl x & del y", TShell::Cmd).EndedBy, "&");
  EXPECT_EQ(text::SplitShellCommand("curl \"x & y\" z", TShell::Cmd).EndedBy, "");
  EXPECT_EQ(text::SplitShellCommand("curl x\ncurl y", TShell::Cmd).EndedBy, "\n");
  EXPECT_EQ(text::GuessShell("curl ^\"x^\""), TShell::Cmd);
  EXPECT_EQ(text::GuessShell("curl \"x\" ^\r\n  -H \"a: b\""), TShell::Cmd);
  EXPECT_EQ(text::GuessShell("curl 'x' \\\n  -H 'a^b'"), TShell::Bash);
}

// The command prompt's signs, and bash texts that only look like them.
TEST(GuessShell, CaretsAndTheRuntimesDoubledQuotesMeanTheCommandPrompt) {
  // Doubled quotes point to the command prompt only when they lie beside text inside double
  // quotes. An empty "" or a bare """" is ordinary bash, as are doubled quotes within single
  // quotes, even unclosed ones. The apostrophe in "X: it's" opens nothing, so the doubled quotes
  // after it still count.
  const std::vector<std::pair<std::string, TShell>> cases = {
      {"curl ^\"x^\"", TShell::Cmd},
      {"curl \"x\" ^\r\n  -H \"a: b\"", TShell::Cmd},
      {"curl -d \"{\"\"name\"\":\"\"x\"\"}\" http://h/", TShell::Cmd},
      {"curl -d \"\"\"quoted\"\"\" http://h/", TShell::Cmd},
      {"curl -H \"X: it's\" -d \"{\"\"a\"\":1}\"", TShell::Cmd},
      {"curl 'x' \\\n  -H 'a^b'", TShell::Bash},
      {"curl -d \"\" -H \"\" http://h/", TShell::Bash},
      {"curl -d \"\"\"\" http://h/", TShell::Bash},
      {"curl -d '{\"a\":\"\"}' http://h/", TShell::Bash},
      {"curl -d $'{\"a\":\"\\'\"\"}' http://h/", TShell::Bash},
      {"curl -d \"{\\\"a\\\":\\\"\\\"}\" http://h/", TShell::Bash},
      {"curl -d \\\"\\\" -d \"a\" \"b\"", TShell::Bash},
      {"curl 'open \"a\"\"b\"", TShell::Bash},
  };
  for (const auto& [text, shell] : cases) EXPECT_EQ(text::GuessShell(text), shell) << text;
}

// One character that single quotes cannot carry plainly moves the whole word to $'...'. In
// \xd6\xd01 the last 1 stays a digit of the text, because \x takes at most two.
TEST(BashQuote, PlainTextInSingleQuotesTheRestAnsiC) {
  EXPECT_EQ(text::BashQuote("a b=1&c"), "'a b=1&c'");
  EXPECT_EQ(text::BashQuote(""), "''");
  EXPECT_EQ(text::BashQuote("it's\r\n\t\\!"), "$'it\\'s\\r\\n\\t\\\\\\x21'");
  EXPECT_EQ(text::BashQuote("\xD6\xD0"
                            "1"),
            "$'\\xd6\\xd01'");
  // C2 85 is valid UTF-8 but encodes the control character U+0085, so it is escaped although the
  // flag lets the characters before it stay readable.
  EXPECT_EQ(text::BashQuote("中文\xC2\x85", true), "$'中文\\xc2\\x85'");
  // GBK's 路径 holds C2 B7, the UTF-8 of '·': a word that is not UTF-8 throughout shows no character.
  EXPECT_EQ(text::BashQuote("\xC2\xB7\xBE\xB6=1", true), "$'\\xc2\\xb7\\xbe\\xb6=1'");
  EXPECT_EQ(text::BashQuote("中\xD6\xD0", true), "$'\\xe4\\xb8\\xad\\xd6\\xd0'");
  EXPECT_EQ(text::BashQuote("中文", false), "$'\\xe4\\xb8\\xad\\xe6\\x96\\x87'");
  // The explicit length of 3 brings the NUL into the string. No shell argument can carry that
  // byte, so quoting it must fail instead of cutting the word short.
  EXPECT_THROW(text::BashQuote(std::string("a\0b", 3)), std::invalid_argument);
}

// Generated command lines of every kind of quoting, read by a real bash and by SplitShellCommand.
// A loop over generated cases, each compared with bash; its branches are the checks.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
TEST(BashWords, TheSameWordsAsARealBash) {
  // The fixed seed repeats the same command lines on each run, so a reported difference can be
  // reproduced.
  std::mt19937 random(20240917);
  const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
  const auto number = [&](unsigned below) { return static_cast<unsigned>(random() % below); };
  // Several escapes are deliberately incomplete. The next random character may extend them: \x4
  // followed by "a" becomes \x4a.
  const std::vector<std::string> escapes = {"\\n",  "\\t",     "\\\\",  "\\'",      "\\\"", "\\?",   "\\a", "\\e",
                                            "\\x4", "\\x41",   "\\x7e", "\\xe4",    "\\x",  "\\101", "\\7", "\\0",
                                            "\\u",  "\\u4e2d", "\\u00", "\\U1F600", "\\cA", "\\c?",  "\\q", "\\c\\\\"};
  std::vector<std::string> commands;
  std::vector<std::string> quotedBytes;  // BashQuote's words, one per command
  for (int n = 0; n < 1500; ++n) {
    std::string command;
    const unsigned words = 1 + number(4);
    for (unsigned w = 0; w < words; ++w) {
      // One separator in three is a continued line; the others are a space or a tab with equal
      // chance.
      if (w > 0) command += std::string(number(3) == 0 ? " \\\n  " : number(2) ? " " : "\t");
      const unsigned segments = 1 + number(4);
      // Segments are joined without a blank, so one word can mix several kinds of quoting.
      for (unsigned s = 0; s < segments; ++s) {
        switch (number(6)) {
          case 0:  // plain characters, never a glob, tilde, brace or comment
            for (unsigned i = 1 + number(5); i > 0; --i) command += pick("abcXYZ019_./:=,+-@%");
            break;
          case 1:
            command += '\\';
            command += pick("a$'\"* #~{}&;|<>()\\!?");
            break;
          case 2:
            command += '\'';
            for (unsigned i = number(6); i > 0; --i)
              command += number(8) == 0 ? std::string("中") : std::string(1, pick("ab $\\\"\n#!*"));
            command += '\'';
            break;
          // Two of the six rolls lead here, which makes double quotes twice as frequent as any
          // other kind.
          case 3:
          case 4: {
            command += number(4) == 0 ? "$\"" : "\"";
            for (unsigned i = number(6); i > 0; --i) {
              switch (number(5)) {
                case 0:
                  // Before these characters the backslash is removed, and before the line break
                  // both vanish. In the next case the backslash stays in the word.
                  command += std::string("\\") + pick("$`\"\\\n");
                  break;
                case 1:
                  command += std::string("\\") + pick("aq'#");
                  break;
                case 2:
                  // The blank keeps the dollar sign literal; before a letter it would start an
                  // expansion, which SplitShellCommand refuses.
                  command += "$ ";
                  break;
                default:
                  // The set leaves out the quote, the backslash, the dollar sign and the
                  // backquote, so a plain character can neither close the string nor start an
                  // expansion.
                  command += pick("ab '#!*{},~");
              }
            }
            command += '"';
            break;
          }
          default:
            command += "$'";
            for (unsigned i = number(5); i > 0; --i) {
              command +=
                  number(2) ? escapes[number(static_cast<unsigned>(escapes.size()))] : std::string(1, pick("ab \"$#"));
            }
            command += '\'';
        }
      }
    }
    commands.push_back(command);
  }
  // BashQuote's own words: random bytes, with and without UTF-8 kept.
  for (int n = 0; n < 200; ++n) {
    std::string bytes;
    // Bytes run from 1 to 255 because BashQuote throws on a NUL, and a length of 0 covers the
    // empty word.
    for (unsigned i = number(12); i > 0; --i) {
      bytes += number(4) == 0 ? std::string("中") : std::string(1, static_cast<char>(1 + number(255)));
    }
    quotedBytes.push_back(bytes);
    // Each text is quoted twice on one line, the first time with UTF-8 kept on even rounds only,
    // so the call must yield two equal words.
    commands.push_back(text::BashQuote(bytes, n % 2 == 0) + " " + text::BashQuote(bytes));
  }
  const std::vector<Words> real = WordsOfRealBash(commands);
  // Runs before the size assertion ends the test, so that the report names the first command read
  // differently and not just two counts.
  if (real.size() != commands.size()) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (i >= real.size() || BashWords(commands[i]) != real[i]) {
        ADD_FAILURE() << "first difference at " << i << ": " << commands[i];
        break;
      }
    }
  }
  // The loops below index real by command number, so they must not run on a shorter list.
  ASSERT_EQ(real.size(), commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(BashWords(commands[i]), real[i]) << commands[i];
  }
  for (std::size_t i = 0; i < quotedBytes.size(); ++i) {
    // The quoted texts follow the 1500 generated lines, hence the offset. They are compared with
    // bash's own answer, so an error shared by BashQuote and SplitShellCommand cannot hide.
    EXPECT_EQ(real[1500 + i], (Words{quotedBytes[i], quotedBytes[i]})) << commands[1500 + i];
  }
}
