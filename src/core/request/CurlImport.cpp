#include "core/request/CurlImport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>

#include "core/app/RegularFile.h"
#include "core/request/CurlDataFile.h"
#include "core/request/Expansion.h"
#include "core/request/FormLists.h"
#include "core/request/Methods.h"
#include "core/request/MyQQ.h"
#include "core/request/SentCharset.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/Hex.h"
#include "core/text/ShellWords.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

// Whether the URL starts with a scheme and "://" (RFC 3986: a letter, then letters, digits, '+',
// '-' or '.'); curl guesses http:// for anything else, "#://" and "//h" included.
bool HasScheme(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(url.front())) return false;
  return std::all_of(url.begin() + 1, url.begin() + static_cast<std::ptrdiff_t>(colon),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

// What an option of curl does to the form.
enum class TKind {
  Url,
  Method,
  Header,
  UserAgent,
  Referer,
  Cookie,
  Data,        // -d, --data, --data-ascii: "@file" reads a file without its line ends
  DataRaw,     // literal
  DataBinary,  // "@file" reads a file as it is
  Upload,      // -T: the file is the body of a PUT
  DataUrlencode,
  Json,
  Form,
  FormString,
  Get,
  Head,
  User,
  Bearer,
  GlobOff,
  RequestTarget,
  Held,        // what the program does anyway
  OutputOnly,  // changes what curl shows or writes, not what it sends
  NotHeld,
};

// Long is written without its dashes, and Short is 0 for an option with no one-letter form.
// TakesValue matters even for options that are not imported: it makes Walk consume the next word,
// which would otherwise be read as a URL.
struct TOption {
  std::string_view Long;
  char Short;
  TKind Kind;
  bool TakesValue;
};

constexpr TOption kOptions[] = {
    {"url", 0, TKind::Url, true},
    {"request", 'X', TKind::Method, true},
    {"header", 'H', TKind::Header, true},
    {"user-agent", 'A', TKind::UserAgent, true},
    {"referer", 'e', TKind::Referer, true},
    {"cookie", 'b', TKind::Cookie, true},
    {"data", 'd', TKind::Data, true},
    {"data-ascii", 0, TKind::Data, true},
    {"data-raw", 0, TKind::DataRaw, true},
    {"data-binary", 0, TKind::DataBinary, true},
    {"data-urlencode", 0, TKind::DataUrlencode, true},
    {"json", 0, TKind::Json, true},
    {"form", 'F', TKind::Form, true},
    {"form-string", 0, TKind::FormString, true},
    {"get", 'G', TKind::Get, false},
    {"head", 'I', TKind::Head, false},
    {"user", 'u', TKind::User, true},
    {"oauth2-bearer", 0, TKind::Bearer, true},
    {"globoff", 'g', TKind::GlobOff, false},
    {"compressed", 0, TKind::Held, false},
    {"location", 'L', TKind::Held, false},
    {"http1.1", 0, TKind::Held, false},
    {"path-as-is", 0, TKind::Held, false},
    {"post301", 0, TKind::Held, false},
    {"post302", 0, TKind::Held, false},
    {"silent", 's', TKind::OutputOnly, false},
    {"show-error", 'S', TKind::OutputOnly, false},
    {"verbose", 'v', TKind::OutputOnly, false},
    {"include", 'i', TKind::OutputOnly, false},
    {"fail", 'f', TKind::OutputOnly, false},
    {"fail-with-body", 0, TKind::OutputOnly, false},
    {"progress-bar", '#', TKind::OutputOnly, false},
    {"no-progress-meter", 0, TKind::OutputOnly, false},
    {"no-buffer", 'N', TKind::OutputOnly, false},
    {"remote-name", 'O', TKind::OutputOnly, false},
    {"remote-header-name", 'J', TKind::OutputOnly, false},
    {"create-dirs", 0, TKind::OutputOnly, false},
    {"output", 'o', TKind::OutputOnly, true},
    {"write-out", 'w', TKind::OutputOnly, true},
    {"dump-header", 'D', TKind::OutputOnly, true},
    {"trace", 0, TKind::OutputOnly, true},
    {"trace-ascii", 0, TKind::OutputOnly, true},
    {"stderr", 0, TKind::OutputOnly, true},
    {"insecure", 'k', TKind::NotHeld, false},
    {"http1.0", '0', TKind::NotHeld, false},
    {"http2", 0, TKind::NotHeld, false},
    {"http2-prior-knowledge", 0, TKind::NotHeld, false},
    {"http3", 0, TKind::NotHeld, false},
    {"ipv4", '4', TKind::NotHeld, false},
    {"ipv6", '6', TKind::NotHeld, false},
    {"location-trusted", 0, TKind::NotHeld, false},
    {"proxy", 'x', TKind::NotHeld, true},
    {"proxy-user", 'U', TKind::NotHeld, true},
    {"connect-timeout", 0, TKind::NotHeld, true},
    {"max-time", 'm', TKind::NotHeld, true},
    {"max-redirs", 0, TKind::NotHeld, true},
    {"retry", 0, TKind::NotHeld, true},
    {"cookie-jar", 'c', TKind::NotHeld, true},
    {"cacert", 0, TKind::NotHeld, true},
    {"capath", 0, TKind::NotHeld, true},
    {"cert", 'E', TKind::NotHeld, true},
    {"key", 0, TKind::NotHeld, true},
    {"resolve", 0, TKind::NotHeld, true},
    {"connect-to", 0, TKind::NotHeld, true},
    {"interface", 0, TKind::NotHeld, true},
    {"range", 'r', TKind::NotHeld, true},
    {"upload-file", 'T', TKind::Upload, true},
    {"config", 'K', TKind::NotHeld, true},
    {"limit-rate", 0, TKind::NotHeld, true},
    {"request-target", 0, TKind::RequestTarget, true},
};

// Matches the full name exactly, case included; nullptr means that the table has no such option.
const TOption* LongOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (option.Long == name) return &option;
  }
  return nullptr;
}

// Case decides here: -x is the proxy and -X the method.
const TOption* ShortOption(char c) {
  for (const TOption& option : kOptions) {
    if (option.Short == c) return &option;
  }
  return nullptr;
}

bool IsAscii(std::string_view bytes) {
  // The cast is needed where char is signed: a byte from 0x80 up would be negative there and pass
  // as ASCII. Empty text counts as ASCII.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsUtf8(std::string_view bytes) {
  // Only the verdict of the decoder counts; the decoded text is thrown away.
  std::u16string ignored;
  return text::DecodeUtf8(bytes, ignored);
}

// Every byte but letters, digits and -._~ as %XX, as curl escapes an upload's file name; with
// `spaceAsPlus` a space as '+', as its --data-urlencode writes it.
std::string UrlEncoded(std::string_view bytes, bool spaceAsPlus = false) {
  std::string out;
  for (const char c : bytes) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out += c;
    } else if (spaceAsPlus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      text::AppendUpperHex(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// A value of curl's -F syntax: "…" with \" and \\, or the text up to the next ';' (or `end`).
std::string FormWord(std::string_view& rest, char end) {
  rest = text::TrimLeadingSpacesAndTabs(rest);
  if (!rest.empty() && rest.front() == '"') {
    std::string word;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
        word += rest[++i];
      } else if (rest[i] == '"') {
        rest.remove_prefix(i + 1);
        while (!rest.empty() && rest.front() != ';' && rest.front() != end) rest.remove_prefix(1);
        return word;
      } else {
        word += rest[i];
      }
    }
    // An open quote: curl reads the text as it stands.
  }
  std::size_t stop = 0;
  while (stop < rest.size() && rest[stop] != ';' && rest[stop] != end) ++stop;
  const std::string_view word = text::TrimSpacesAndTabs(rest.substr(0, stop));
  rest.remove_prefix(stop);
  return std::string(word);
}

// One -F field as curl reads it.
struct TFormField {
  std::string Name;
  std::string Value;  // the text, or the file's path
  bool IsFile = false;
  bool FromFile = false;          // "<file": the content read from a file
  std::vector<std::string> Rest;  // its ;type= ;filename= ;headers= ;encoder= as typed
};

TFormField ParseFormField(std::string_view argument, bool literal) {
  TFormField field;
  const std::size_t equals = argument.find('=');
  field.Name = std::string(argument.substr(0, equals));
  std::string_view rest = equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
  if (literal) {
    field.Value = std::string(rest);
    return field;
  }
  if (!rest.empty() && (rest.front() == '@' || rest.front() == '<')) {
    field.IsFile = rest.front() == '@';
    field.FromFile = rest.front() == '<';
    rest.remove_prefix(1);
  }
  field.Value = FormWord(rest, field.IsFile ? ',' : '\0');
  while (!rest.empty()) {
    const char separator = rest.front();
    rest.remove_prefix(1);
    if (separator == ',') {
      field.Rest.push_back(",");  // a further file
      break;
    }
    const std::size_t equalsAt = rest.find('=');
    const std::string key(text::TrimSpacesAndTabs(rest.substr(0, equalsAt)));
    rest.remove_prefix(equalsAt == std::string_view::npos ? rest.size() : equalsAt + 1);
    field.Rest.push_back(key + "=" + FormWord(rest, field.IsFile ? ',' : '\0'));
  }
  return field;
}

// The byte the two hex digits at text[at] stand for, -1 when they are none.
int HexByteAt(std::string_view text, std::size_t at) {
  // Two digits are needed, so a single one at the end of the text gives -1.
  if (at + 1 >= text.size()) return -1;
  const int high = text::HexDigitValue(text[at]);
  const int low = text::HexDigitValue(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Quoted-printable (RFC 2045) back to bytes: "=XX" a byte, "=" at a line end a soft break.
std::string QuotedPrintableDecoded(std::string_view text) {
  // For example "=C4=E3" becomes the two bytes C4 E3. An '=' that starts neither a hex pair nor a
  // soft break is kept as it stands, also at the very end, where substr still accepts the position
  // and gives an empty text.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.substr(i + 1, 2) == "\r\n") {
      i += 2;
    } else if (const int byte = HexByteAt(text, i + 1); byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += '=';
    }
  }
  return out;
}

// The value of the session's fixed profile for a header of that name, or nothing.
std::optional<std::string_view> FixedProfileValue(std::string_view name) {
  // Header names compare without regard to case; Header uses the result to drop a header that
  // repeats what the session sends anyway.
  if (text::EqualsNoCase(name, "Accept")) return TMyQQ::kAccept;
  if (text::EqualsNoCase(name, "Accept-Language")) return TMyQQ::kAcceptLanguage;
  if (text::EqualsNoCase(name, "Accept-Encoding")) return TMyQQ::kAcceptEncoding;
  if (text::EqualsNoCase(name, "Connection")) return TMyQQ::kConnection;
  return std::nullopt;
}

// A part of a multipart body as a browser copies it.
struct TBodyPart {
  std::string Name;
  // Being set is what marks a file part, even when the name is empty.
  std::optional<std::string> FileName;
  std::string Content;
};

std::optional<std::string> DispositionValue(std::string_view disposition, std::string_view key) {
  const std::string pattern = std::string(key) + "=\"";
  std::size_t at = 0;
  while ((at = disposition.find(pattern, at)) != std::string_view::npos) {
    // The character before the hit tells name=" from the tail of filename=". In 'filename="a";
    // name="x"' the first hit for "name" follows an 'e' and is skipped, and the second follows a
    // space and is taken.
    if (at == 0 || disposition[at - 1] == ' ' || disposition[at - 1] == ';') break;
    ++at;
  }
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + pattern.size();
  // The value ends at the first quote after it; backslashes get no special treatment.
  const std::size_t close = disposition.find('"', start);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(disposition.substr(start, close - start));
}

std::optional<std::vector<TBodyPart>> ParseMultipartBody(std::string_view body, std::string_view boundary) {
  // At the top of each round `at` stands just behind a delimiter. There "--" closes the body and a
  // line break opens a part; anything else makes the whole result nullopt, so a caller gets all
  // the parts or none.
  const std::string delimiter = "--" + std::string(boundary);
  if (boundary.empty() || !body.starts_with(delimiter)) return std::nullopt;
  std::vector<TBodyPart> parts;
  std::size_t at = delimiter.size();
  for (;;) {
    if (body.substr(at, 2) == "--") return parts;
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const std::size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) return std::nullopt;
    // The search starts behind the blank line that ends the part's headers, so the content length
    // worked out below cannot go negative, even for an empty part.
    const std::size_t next = body.find(delimiter, headEnd + 4);
    if (next == std::string_view::npos) return std::nullopt;
    TBodyPart part;
    std::string_view head = body.substr(at, headEnd - at);
    bool named = false;
    while (!head.empty()) {
      const std::size_t lineEnd = std::min(head.find("\r\n"), head.size());
      const std::string_view line = head.substr(0, lineEnd);
      // The last header line has no line break of its own, since the search for the blank line cut
      // it off; the minimum stops the removal at the end of the head.
      head.remove_prefix(std::min(lineEnd + 2, head.size()));
      // 20 is the length of "Content-Disposition:", and a longer line has something after the
      // colon.
      if (line.size() > 20 && text::EqualsNoCase(line.substr(0, 20), "Content-Disposition:")) {
        const std::optional<std::string> name = DispositionValue(line, "name");
        if (!name) return std::nullopt;
        part.Name = *name;
        part.FileName = DispositionValue(line, "filename");
        named = true;
      }
    }
    if (!named) return std::nullopt;
    std::string_view content = body.substr(headEnd + 4, next - headEnd - 4);
    // The line break before a delimiter belongs to the delimiter, not to the content. Just one is
    // removed, so content that ends in a line break of its own keeps it.
    if (content.ends_with("\r\n")) content.remove_suffix(2);
    part.Content = std::string(content);
    parts.push_back(std::move(part));
    at = next + delimiter.size();
  }
}

// A line break that the program's parameter text, whose line ends go out as CR LF, cannot hold.
bool HasLoneLineBreak(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return true;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  }
  return false;
}

std::string HeaderLabel(std::string_view name) { return text::Gbk("请求头 ") + std::string(name); }

class TImporter {
 public:
  TCurlImport Read(std::string_view command) {
    text::TShellCommand shell;
    try {
      const text::TShell kind = text::GuessShell(command);
      shell = text::SplitShellCommand(command, kind);
      // A body too long for an argument, piped in as this program's own commands do.
      if (kind == text::TShell::Bash && shell.EndedBy == "|" && shell.Words.size() == 3 && shell.Words[0] == "printf" &&
          shell.Words[1] == "%s") {
        standardInput_ = shell.Words[2];
        shell = text::SplitShellCommand(shell.Rest, kind);
      }
    } catch (const text::EShellSyntaxError& error) {
      throw ECurlImportError(error.what());
    }
    const bool cookieFileLast = CookieFileEnds(shell);
    if (shell.Words.empty()) throw ECurlImportError(text::Gbk("粘贴的文本中没有命令"));
    std::string program = shell.Words.front();
    program.erase(0, program.find_last_of("/\\") == std::string::npos ? 0 : program.find_last_of("/\\") + 1);
    if (!text::EqualsNoCase(program, "curl") && !text::EqualsNoCase(program, "curl.exe")) {
      throw ECurlImportError(text::Gbk("不是 curl 命令：命令是“") + text::FileNameToAnsi(shell.Words.front()) +
                             text::Gbk("”"));
    }
    if (cookieFileLast) {
      // The cookie file of this program's own commands, made by bash from the jar's cookies.
      shell.Words.pop_back();
      Notice("-b <(…)：表单不从文件读取 Cookie");
    } else if (!shell.EndedBy.empty()) {
      Notice(shell.EndedBy == "\n" ? "第一条命令之后的内容没有导入"
                                   : "命令在“" + shell.EndedBy + "”处结束，之后的内容没有导入");
    }
    Walk(std::span<const std::string>(shell.Words).subspan(1));
    return Finish();
  }

  TCurlImport ReadArguments(std::span<const std::string> arguments) {
    Walk(arguments);
    return Finish();
  }

 private:
  // A note in UTF-8 that may hold the command's own bytes, which need not be UTF-8.
  void Notice(std::string_view utf8) { result_.Notices.push_back(text::FileNameToAnsi(utf8)); }
  // For text that is ANSI already; Notice would convert it a second time.
  void NoticeAnsi(std::string ansi) { result_.Notices.push_back(std::move(ansi)); }

  // The command ends in "-b <(…)", a file that bash makes for curl to read.
  static bool CookieFileEnds(const text::TShellCommand& shell) {
    const std::string rest = text::TrimControlsAndSpaces(shell.Rest);
    return shell.EndedBy == "<" && shell.Words.size() > 1 &&
           (shell.Words.back() == "-b" || shell.Words.back() == "--cookie") && rest.starts_with('(') &&
           rest.ends_with(')');
  }

  void Walk(std::span<const std::string> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      // Takes the next word as the value and moves i past it, even if that word starts with a
      // dash. At the end of the command it leaves a notice and returns nothing, and the callers
      // then skip the option.
      const auto value = [&](const std::string& shown) -> std::optional<std::string> {
        if (i + 1 < words.size()) return words[++i];
        Notice(shown + " 缺少参数");
        return std::nullopt;
      };
      if (word.starts_with("--") && word.size() > 2) {
        const TOption* option = LongOption(std::string_view(word).substr(2));
        if (option == nullptr) {
          NotHeld(word, std::nullopt);
          continue;
        }
        std::optional<std::string> argument;
        // The assignment sits behind the test of TakesValue, so an option without a value leaves
        // the next word alone.
        if (option->TakesValue && !(argument = value(word))) continue;
        Apply(*option, word, argument);
      } else if (word.starts_with('-') && word.size() > 1) {
        // Short options may share one word. In "-sLd a=1" the flags s and L are applied in turn
        // and d takes the next word.
        for (std::size_t c = 1; c < word.size(); ++c) {
          const TOption* option = ShortOption(word[c]);
          const std::string shown = std::string("-") + word[c];
          if (option == nullptr) {
            NotHeld(shown, std::nullopt);
            continue;
          }
          if (!option->TakesValue) {
            Apply(*option, shown, std::nullopt);
            continue;
          }
          // The rest of the word is the value when there is any, so "-XPOST" gives "POST";
          // otherwise the next word is used.
          std::optional<std::string> argument =
              c + 1 < word.size() ? std::optional<std::string>(word.substr(c + 1)) : value(shown);
          if (argument) Apply(*option, shown, argument);
          // The remaining letters were the value, or the value was a separate word, so this word
          // holds no more options.
          break;
        }
      } else {
        // Any word that is neither an option nor the value of one counts as a URL, as it does for
        // curl.
        urls_.push_back(word);
      }
    }
  }

  // Picks the explanation by the spelling used, so a new long or short form of a proxy,
  // certificate or version option needs its spelling added here. --http1.1 does not reach the
  // version note, since the table lists it as Held.
  void NotHeld(const std::string& shown, const std::optional<std::string>& argument) {
    std::string text = shown + (argument ? " " + *argument : std::string());
    if (shown == "-k" || shown == "--insecure") {
      text += "：本程序总是验证服务器证书";
    } else if (shown == "-x" || shown == "--proxy" || shown == "-U" || shown == "--proxy-user") {
      text += "：代理请在「设置篇」中设置";
    } else if (shown.starts_with("--http") || shown == "-0") {
      text += "：本程序总是用 HTTP/1.1";
    } else {
      text += "：表单没有对应的设置";
    }
    NoticeAnsi(text::FileNameToAnsi(text));
  }

  void Apply(const TOption& option, const std::string& shown, const std::optional<std::string>& argument) {
    const std::string& v = argument ? *argument : std::string();
    switch (option.Kind) {
      case TKind::Url:
        urls_.push_back(v);
        break;
      case TKind::Method:
        method_ = v;
        break;
      case TKind::Header:
        Header(v);
        break;
      case TKind::UserAgent:
        userAgent_ = v;
        break;
      case TKind::Referer: {
        std::string referer = v;
        if (referer.ends_with(";auto")) {
          referer.resize(referer.size() - 5);
          Notice(shown + " 的 ;auto（随重定向自动更新 Referer）：表单没有对应的设置");
        }
        referer_ = referer;
        break;
      }
      case TKind::Cookie:
        Cookie(shown, v);
        break;
      case TKind::Data:
      case TKind::DataBinary:
        if (v.starts_with('@')) {
          // A file that cannot be read is sent by curl as no data at all.
          data_.push_back(DataFile(shown + " " + v, v.substr(1), option.Kind == TKind::Data).value_or(""));
        } else {
          data_.push_back(v);
        }
        break;
      case TKind::Upload:
        Upload(shown + " " + v, v);
        break;
      case TKind::DataRaw:
        data_.push_back(v);
        break;
      case TKind::DataUrlencode:
        DataUrlencode(shown, v);
        break;
      case TKind::Json:
        json_ = true;
        data_.push_back(v);
        break;
      case TKind::Form:
        form_.push_back(ParseFormField(v, false));
        break;
      case TKind::FormString:
        form_.push_back(ParseFormField(v, true));
        break;
      case TKind::Get:
        get_ = true;
        break;
      case TKind::Head:
        head_ = true;
        break;
      case TKind::User: {
        if (v.find(':') == std::string::npos) {
          Notice(shown + " " + v + "：没有密码（curl 会询问），没有导入");
        } else {
          headers_.push_back({"Authorization", "Basic " + text::Base64Encode(v)});
        }
        break;
      }
      case TKind::Bearer:
        headers_.push_back({"Authorization", "Bearer " + v});
        break;
      case TKind::GlobOff:
        globOff_ = true;
        break;
      case TKind::RequestTarget:
        requestTarget_ = v;
        break;
      case TKind::Held:
        break;
      case TKind::OutputOnly:
        outputOnly_.push_back(argument ? shown + " " + *argument : shown);
        break;
      case TKind::NotHeld:
        NotHeld(shown, argument);
        break;
    }
  }

  void Header(const std::string& line) {
    const std::size_t colon = line.find(':');
    std::string name;
    std::string value;
    if (colon != std::string::npos) {
      name = std::string(text::TrimSpacesAndTabs(std::string_view(line).substr(0, colon)));
      value = std::string(text::TrimSpacesAndTabs(std::string_view(line).substr(colon + 1)));
      if (value.empty()) {
        // The session never waits for "100 Continue", which is what this asks of curl.
        if (text::EqualsNoCase(name, "Expect")) return;
        NoticeAnsi(text::Gbk("-H ") + text::FileNameToAnsi(line) +
                   text::Gbk("（不发送 curl 自己的这个请求头）：表单没有对应的设置"));
        return;
      }
    } else if (line.ends_with(';')) {
      name = std::string(text::TrimSpacesAndTabs(std::string_view(line).substr(0, line.size() - 1)));
    } else {
      NoticeAnsi(text::Gbk("-H ") + text::FileNameToAnsi(line) + text::Gbk("：不是「名称: 值」"));
      return;
    }
    if (text::EqualsNoCase(name, "Host") || text::EqualsNoCase(name, "Content-Length")) {
      NoticeAnsi(text::Gbk("-H ") + text::FileNameToAnsi(line) + text::Gbk("：这个请求头由程序按 URL 和请求体填写"));
      return;
    }
    if (const std::optional<std::string_view> fixed = FixedProfileValue(name); fixed && *fixed == value) return;
    headers_.push_back({name, value});
  }

  // -b: a text with '=' (and no leading '@') is cookies that curl sends as they are, every -b joined
  // by ';' into one Cookie line at the place of the first; anything else names a cookie file, and ""
  // none (it only turns on curl's cookie store, which the program's jar is anyway).
  void Cookie(const std::string& shown, const std::string& value) {
    if (value.empty()) return;
    if (value.find('=') == std::string::npos || value.starts_with('@')) {
      NoticeAnsi(text::FileNameToAnsi(shown + " " + value) + text::Gbk("：表单不从文件读取 Cookie"));
      return;
    }
    if (!cookieLineAt_) {
      cookieLineAt_ = headers_.size();
      headers_.push_back({"Cookie", value});
    } else {
      headers_[*cookieLineAt_].second += ";" + value;
    }
  }

  // curl leaves out the cookies of -b when a Cookie header is given with -H.
  void DropCookiesUnderCookieHeader() {
    if (!cookieLineAt_) return;
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      if (i == *cookieLineAt_ || !text::EqualsNoCase(headers_[i].first, "Cookie")) continue;
      Notice("-b " + headers_[*cookieLineAt_].second + "：命令另有 -H Cookie，curl 不发送 -b 的 Cookie，没有导入");
      headers_.erase(headers_.begin() + static_cast<std::ptrdiff_t>(*cookieLineAt_));
      cookieLineAt_.reset();
      return;
    }
  }

  void DataUrlencode(const std::string& shown, const std::string& value) {
    std::size_t at = value.find('=');
    if (at == std::string::npos) at = value.find('@');
    if (at == std::string::npos) {
      data_.push_back(UrlEncoded(value, true));
    } else if (value[at] == '@') {
      const std::optional<std::string> bytes = DataFile(shown + " " + value, value.substr(at + 1), false);
      data_.push_back((at == 0 ? "" : value.substr(0, at) + "=") + UrlEncoded(bytes.value_or(""), true));
    } else if (at == 0) {
      data_.push_back(UrlEncoded(std::string_view(value).substr(1), true));
    } else {
      data_.push_back(value.substr(0, at) + "=" + UrlEncoded(std::string_view(value).substr(at + 1), true));
    }
  }

  // The bytes curl sends of the file a data option names (`ascii`: as -d sends them), or nothing,
  // with a notice, when they cannot be read or the form cannot hold them.
  std::optional<std::string> DataFile(const std::string& typed, const std::string& path, bool ascii) {
    const std::string named = text::FileNameToAnsi(typed);
    if (path == "-" && standardInput_) return ascii ? CurlAsciiData(*standardInput_) : *standardInput_;
    if (path == "-" || path.empty()) {
      NoticeAnsi(named + text::Gbk("：从标准输入读取的内容没有导入"));
      return std::nullopt;
    }
    const TCurlDataFile file = ReadCurlDataFile(path);
    switch (file.State) {
      case TCurlDataFile::TState::Read:
        break;
      case TCurlDataFile::TState::Missing:
        // curl looks from the directory of the shell it was pasted into, the import from the program's.
        NoticeAnsi(named + text::Gbk(std::filesystem::path(path).is_relative()
                                         ? "：找不到这个文件（相对路径从本程序的当前目录算起），没有导入"
                                         : "：找不到这个文件，没有导入"));
        return std::nullopt;
      case TCurlDataFile::TState::NotRegular:
        NoticeAnsi(named + text::Gbk("：不是普通文件，没有导入"));
        return std::nullopt;
      case TCurlDataFile::TState::TooLarge:
        NoticeAnsi(named + text::Gbk("：文件大于 ") + app::ByteCountText(kMaxCurlDataFileBytes) +
                   text::Gbk("，没有导入"));
        return std::nullopt;
      case TCurlDataFile::TState::Unreadable:
        NoticeAnsi(named + text::Gbk("：无法读取这个文件（") + file.Reason + text::Gbk("），没有导入"));
        return std::nullopt;
    }
    std::string bytes = ascii ? CurlAsciiData(file.Bytes) : file.Bytes;
    if (bytes.find('\0') != std::string::npos) {
      NoticeAnsi(named + text::Gbk("：文件含 NUL 字节，表单存不下，没有导入"));
      return std::nullopt;
    }
    return bytes;
  }

  // -T: the file is the body, and its name ends a URL whose path ends in '/', as curl does.
  void Upload(const std::string& typed, const std::string& path) {
    upload_ = true;
    if (path != "-" && path != ".") uploadName_ = path.substr(path.find_last_of('/') + 1);
    uploadBody_ = DataFile(typed, path == "." ? "-" : path, false);
  }

  // The upload's file name (as curl escapes it) after a path that ends in '/' or is empty.
  void AddUploadName(std::string& url) const {
    if (uploadName_.empty()) return;
    const std::size_t path = std::min(url.find_first_of("/?", url.find("://") + 3), url.size());
    const std::size_t query = std::min(url.find('?', path), url.size());
    if (query == path) {
      url.insert(path, "/" + UrlEncoded(uploadName_));
    } else if (url[query - 1] == '/') {
      url.insert(query, UrlEncoded(uploadName_));
    }
  }

  // What a text of the command is in the form: the parameter text, a text sent in 参数编码 (the
  // URL, a header's value), one sent as GBK whatever it is (User-Agent, Referer), or one sent as
  // UTF-8 whatever it is (the names and values of multipart parts, a file name).
  enum class TField { Params, Sent, Gbk, Utf8Part };

  // 参数编码 UTF-8 when the texts it concerns hold UTF-8 that is not ASCII and no other bytes from
  // 0x80, as a browser's commands do: the form then sends their bytes as they are. A command with
  // bytes that are no UTF-8 (this program's own of a GBK record, which writes them \xHH) is GBK,
  // read as ever.
  bool SentAsUtf8(const std::string& url) const {
    std::vector<std::string_view> texts = {url};
    for (const auto& [name, value] : headers_) {
      if (!text::EqualsNoCase(name, "User-Agent") && !text::EqualsNoCase(name, "Referer")) texts.push_back(value);
    }
    if (upload_) {
      if (uploadBody_) texts.push_back(*uploadBody_);
    } else if (form_.empty()) {
      texts.insert(texts.end(), data_.begin(), data_.end());
    }
    bool utf8 = false;
    for (const std::string_view bytes : texts) {
      if (IsAscii(bytes)) continue;
      if (!IsUtf8(bytes)) return false;
      utf8 = true;
    }
    return utf8;
  }

  // Bytes from the shell into a field of the form. With GBK the parameter text's UTF-8 may stay
  // UTF-8 through a #utf8 token.
  std::string FormText(const std::string& bytes, const std::string& label, TField field) {
    if (IsAscii(bytes) || !IsUtf8(bytes)) return bytes;
    std::string ansi = text::Utf8ToAnsi(bytes);
    if (text::AnsiToUtf8(ansi) != bytes) {
      NoticeAnsi(label + text::Gbk(" 中有 GBK 没有的字符，已换成 ?"));
      return ansi;
    }
    if (field == TField::Utf8Part || (result_.ParamCharset == TParamCharset::Utf8 && field != TField::Gbk)) {
      return ansi;
    }
    if (field == TField::Params) {
      if (const std::optional<std::string> token = Utf8Token(ansi, bytes)) {
        NoticeAnsi(label + text::Gbk(" 中的非 ASCII 文字已写成一个 #utf8…# 记号，发送时仍是 UTF-8"));
        paramsToken_ = true;
        return *token;
      }
    }
    NoticeAnsi(label + text::Gbk(" 中的非 ASCII 文字已按 GBK 保存：程序发送 GBK 字节，命令里是 UTF-8"));
    return ansi;
  }

  // The text with its non-ASCII part inside one "#utf8…#", when the parameter expansion gives back
  // exactly the UTF-8 bytes.
  static std::optional<std::string> Utf8Token(const std::string& ansi, const std::string& utf8) {
    std::size_t first = std::string::npos;
    std::size_t end = 0;
    // Finds the span from the first non-ASCII character to the end of the last one. A GBK
    // character has two bytes and the second may be below 0x80, so the scan steps over both;
    // testing that byte alone could cut a character in half.
    for (std::size_t i = 0; i < ansi.size(); ++i) {
      if (static_cast<unsigned char>(ansi[i]) < 0x80) continue;
      if (first == std::string::npos) first = i;
      end = std::min(ansi.size(), i + 2);
      ++i;
    }
    if (first == std::string::npos) return std::nullopt;
    // With "a=", one two-byte character and "&b=1", first is 2 and end is 4, so the token closes
    // right before "&b=1". ASCII between two such characters lies inside the token.
    const std::string wrapped =
        ansi.substr(0, first) + "#utf8" + ansi.substr(first, end - first) + "#" + ansi.substr(end);
    try {
      TRandomGenerator random;
      // The trial decides: a text whose own '#' signs would expand, or break the token, does not
      // come back as the same bytes and is refused.
      if (ExpandParamTokens(wrapped, FixedClock(), random) == utf8) return wrapped;
    } catch (...) {
      // A text the expansion refuses cannot take the token.
    }
    return std::nullopt;
  }

  static TClock FixedClock() {
    // Trial expansions are only compared with a text, so a constant time keeps the current hour
    // out of the result.
    return [] { return TTimePoint(std::chrono::seconds(0)); };
  }

  // A note when the program's expansion would change a text that goes in as it came.
  void CheckTokens(const std::string& ansi, const std::string& label, bool params) {
    std::string expanded;
    try {
      TRandomGenerator random;
      expanded = params ? ExpandParamTokens(ansi, FixedClock(), random) : ExpandUrlTokens(ansi, FixedClock(), random);
    } catch (...) {
      expanded.clear();
    }
    if (expanded != ansi) NoticeAnsi(label + text::Gbk(" 中有本程序的记号（#…#），发送时会被展开"));
  }

  std::string Url() {
    if (urls_.empty()) throw ECurlImportError(text::Gbk("curl 命令中没有 URL"));
    if (urls_.size() > 1) Notice("命令中有 " + std::to_string(urls_.size()) + " 个 URL，只导入了第一个");
    std::string url;
    bool globs = false;
    for (std::size_t i = 0; i < urls_[0].size(); ++i) {
      const char c = urls_[0][i];
      const bool glob = c == '[' || c == ']' || c == '{' || c == '}';
      if (!globOff_ && c == '\\' && i + 1 < urls_[0].size() &&
          std::string_view("[]{}").find(urls_[0][i + 1]) != std::string_view::npos) {
        url += urls_[0][++i];
        continue;
      }
      globs = globs || (!globOff_ && glob);
      url += c;
    }
    if (globs) Notice("URL 中有 curl 的通配符 […] 或 {…}：按原样导入，只发送一个请求");
    if (!HasScheme(url)) url.insert(0, "http://");
    // curl never sends a fragment; the program would send a typed '#' as %23.
    if (const std::size_t fragment = url.find('#'); fragment != std::string::npos) {
      Notice("URL 的片段 " + url.substr(fragment) + " 已去掉：curl 不发送 # 及其后的部分");
      url.resize(fragment);
    }
    if (upload_) AddUploadName(url);
    if (requestTarget_) RequestTarget(url, *requestTarget_);
    return url;
  }

  // The target in place of the URL's path and query, as this program's own commands give it, when
  // the session can send it: its request line always holds a path (origin form).
  void RequestTarget(std::string& url, const std::string& target) {
    if (!target.starts_with('/')) {
      Notice("--request-target " + target + "：本程序的请求行总以 / 开头，发不出这个请求目标，按 URL 的路径发送");
      return;
    }
    url = url.substr(0, url.find_first_of("/?", url.find("://") + 3)) + target;
    std::string expanded;
    try {
      TRandomGenerator random;
      expanded = ExpandUrlTokens(target, FixedClock(), random);
    } catch (...) {
      return;  // the token check names the target's tokens
    }
    const bool escaped = std::any_of(expanded.begin(), expanded.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && EscapeRequestTarget(std::string_view(&c, 1)).size() > 1;
    });
    if (escaped) {
      Notice("--request-target " + target + "：其中的 #、空格、引号等字符程序写成 %XX 发送，curl 按原样发送");
    }
  }

  TCurlImport Finish() {
    const std::string typedUrl = Url();
    if (SentAsUtf8(typedUrl)) result_.ParamCharset = TParamCharset::Utf8;
    std::string url = FormText(typedUrl, "URL", TField::Sent);
    result_.Method = ChosenMethod();
    DropCookiesUnderCookieHeader();
    THeaderLines headers = HeaderLines();
    if (json_) AddJsonHeaders(headers);
    const bool multipart = Body(url, headers);
    if (!multipart && headers.ContentType) ListContentType(headers);
    // curl sends an upload with no Content-Type of its own, and so does the form with none chosen.
    if (result_.ContentType.empty() && !upload_) result_.ContentType = std::string(kContentTypes[0]);
    if (result_.ParamCharset == TParamCharset::Utf8) NoteUtf8Escapes(url, multipart, headers);
    if (HasLoneLineBreak(result_.Params)) Notice("参数 中有单独的 LF 或 CR 换行：发送时写成 CR LF");
    if (text::TrimControlsAndSpaces(result_.Params) != result_.Params) {
      Notice("参数 首尾的空白或换行发送时会去掉");
    }
    result_.Url = url;
    CheckTokens(result_.Url, "URL", false);
    HeaderFields(headers.Extra);
    if (!result_.Params.empty() && !paramsToken_) CheckTokens(result_.Params, text::Gbk("参数"), true);
    NoteOutputOnly();
    return std::move(result_);
  }

  // The method: -X when the list has it, else what curl infers.
  std::string ChosenMethod() {
    std::string inferred = head_                                           ? "HEAD"
                           : upload_                                       ? "PUT"
                           : ((!data_.empty() && !get_) || !form_.empty()) ? "POST"
                                                                           : "GET";
    if (!method_) return inferred;
    const std::string_view item = MethodItem(*method_);
    if (item.empty()) {
      NoticeAnsi(text::Gbk("-X ") + text::FileNameToAnsi(*method_) + text::Gbk("：方法列表中没有这个方法，按 ") +
                 inferred + text::Gbk(" 导入"));
      return inferred;
    }
    if (item != *method_) Notice("-X " + *method_ + "：按方法列表的 " + std::string(item) + " 导入");
    return std::string(item);
  }

  // The headers that go into the form's header text, in their order. The Content-Type is among them
  // until the form's own list of types takes it.
  struct THeaderLines {
    // Holds the last Content-Type given, as a copy; the header is in Extra as well, so removing it
    // there takes EraseContentType.
    std::optional<std::string> ContentType;
    std::vector<std::pair<std::string, std::string>> Extra;
  };

  // User-Agent and Referer have fields of their own in the form.
  THeaderLines HeaderLines() {
    THeaderLines lines;
    // This runs after all options are collected, so a User-Agent or Referer given with -H replaces
    // one from -A or -e, whichever came first in the command.
    for (const auto& [name, value] : headers_) {
      if (text::EqualsNoCase(name, "User-Agent")) {
        userAgent_ = value;
      } else if (text::EqualsNoCase(name, "Referer")) {
        referer_ = value;
      } else {
        if (text::EqualsNoCase(name, "Content-Type")) lines.ContentType = value;
        lines.Extra.emplace_back(name, value);
      }
    }
    return lines;
  }

  // --json adds these two unless the command gives them.
  static void AddJsonHeaders(THeaderLines& lines) {
    const auto given = [&lines](std::string_view name) {
      return std::any_of(lines.Extra.begin(), lines.Extra.end(),
                         [name](const auto& h) { return text::EqualsNoCase(h.first, name); });
    };
    if (!given("Content-Type")) {
      // Set in both places, as HeaderLines does, because Body and ListContentType read this field
      // while HeaderFields reads Extra.
      lines.ContentType = "application/json";
      lines.Extra.emplace_back("Content-Type", "application/json");
    }
    if (!given("Accept")) lines.Extra.emplace_back("Accept", "application/json");
  }

  static void EraseContentType(THeaderLines& lines) {
    std::erase_if(lines.Extra, [](const auto& h) { return text::EqualsNoCase(h.first, "Content-Type"); });
  }

  // With UTF-8 the session writes the target's bytes from 0x80 as %XX, and a form body's as a
  // browser's form sends them; curl sends its command's text as it stands.
  void NoteUtf8Escapes(const std::string& url, bool multipart, const THeaderLines& headers) {
    if (!IsAscii(url)) Notice("URL 中的非 ASCII 文字按 UTF-8 写成 %XX 发送，curl 按原样发送");
    const std::string& type = headers.ContentType ? *headers.ContentType : result_.ContentType;
    if (!multipart && SendsParamsAsBody(result_.Method) && IsFormUrlEncodedType(type) && !IsAscii(result_.Params)) {
      Notice("参数 中的非 ASCII 文字按表单的格式写成 %XX 发送（如浏览器提交表单），curl 按原样发送");
    }
  }

  // The body: multipart parts into the form's multipart parameters where a file needs choosing,
  // otherwise the bytes as they are. True when it went in as multipart parameters.
  bool Body(std::string& url, THeaderLines& headers) {
    // curl joins the pieces with '&', empty ones too.
    std::string body;
    for (std::size_t i = 0; i < data_.size(); ++i) body += (i == 0 ? "" : "&") + data_[i];
    const bool hasData = !data_.empty();
    const bool bodyMethod = SendsParamsAsBody(result_.Method);
    if (upload_) {
      if (hasData || !form_.empty()) Notice("命令同时有 -T 和 -d 或 -F（curl 不执行这样的命令）：只导入了 -T 的文件");
      if (uploadBody_) result_.Params = FormText(*uploadBody_, text::Gbk("参数"), TField::Params);
      return false;
    }
    bool multipart = false;
    if (!form_.empty()) {
      multipart = std::any_of(form_.begin(), form_.end(), [](const TFormField& f) { return f.IsFile; })
                      ? FormParams()
                      : FormUrlEncodedParams(headers, bodyMethod);
      if (hasData) Notice("命令同时有 -d 和 -F：只导入了 -F 的字段");
    } else if (headers.ContentType && hasData &&
               text::LowerAscii(*headers.ContentType).starts_with("multipart/form-data")) {
      multipart = BrowserMultipart(*headers.ContentType, body);
    }
    if (multipart) {
      result_.ContentType = "multipart/form-data";
      EraseContentType(headers);
      if (!bodyMethod) Notice(result_.Method + " 不发送请求体：多段字段已放入参数，发送时接在 URL 后");
    } else if (hasData) {
      DataParams(url, body, bodyMethod);
    }
    return multipart;
  }

  // The -d data into the parameters, or with -G into the URL's query where the method sends the
  // parameters as its body.
  void DataParams(std::string& url, const std::string& body, bool bodyMethod) {
    if (!get_) {
      if (!bodyMethod) Notice(result_.Method + " 不发送请求体：数据已放入参数，发送时接在 URL 后");
      result_.Params = FormText(body, text::Gbk("参数"), TField::Params);
      return;
    }
    const std::string joined = url + (url.find('?') == std::string::npos ? "?" : "&");
    if (bodyMethod) {
      url = joined + FormText(body, text::Gbk("-G 的数据"), TField::Sent);
    } else {
      url = joined;
      result_.Params = FormText(body, text::Gbk("参数"), TField::Params);
    }
  }

  // A type of the form's list goes into its field; one with parameters after the type stays a header
  // too, so that the parameters are still sent.
  void ListContentType(THeaderLines& headers) {
    const std::string lower = text::LowerAscii(text::TrimSpacesAndTabs(*headers.ContentType));
    for (const std::string_view item : kContentTypes) {
      if (lower == item) {
        result_.ContentType = std::string(item);
        EraseContentType(headers);
      } else if (result_.ContentType.empty() && lower.starts_with(std::string(item) + ";")) {
        result_.ContentType = std::string(item);
      }
    }
  }

  void HeaderFields(const std::vector<std::pair<std::string, std::string>>& extra) {
    if (userAgent_) {
      result_.UserAgent = FormText(*userAgent_, "User-Agent", TField::Gbk);
      CheckTokens(result_.UserAgent, "User-Agent", false);
    }
    if (referer_) {
      result_.Referer = FormText(*referer_, "Referer", TField::Gbk);
      CheckTokens(result_.Referer, "Referer", false);
    }
    for (const auto& [name, value] : extra) {
      const std::string label = HeaderLabel(text::FileNameToAnsi(name));
      const std::string ansiValue = FormText(value, label, TField::Sent);
      if (!result_.Headers.empty()) result_.Headers += "\r\n";
      result_.Headers += text::FileNameToAnsi(name) + ": " + ansiValue;
      CheckTokens(ansiValue, label, false);
    }
  }

  void NoteOutputOnly() {
    if (outputOnly_.empty()) return;
    std::string shown;
    for (const std::string& option : outputOnly_) shown += (shown.empty() ? "" : " ") + option;
    NoticeAnsi(text::FileNameToAnsi(shown) + text::Gbk("：只影响 curl 的输出，没有导入"));
  }

  // Whether the part is one of the program's own quoted-printable ones; a notice for each of its
  // ;type= ;filename= ;headers= that the form does not write as typed.
  bool QuotedPrintablePart(const TFormField& field) {
    bool quotedPrintable = false;
    for (const std::string& rest : field.Rest) {
      // What the program's own parts carry, as its curl commands write them.
      const std::string own = field.IsFile ? "headers=Content-Transfer-Encoding: binary"
                                           : "headers=Content-Transfer-Encoding: quoted-printable";
      const bool sameName = rest == "filename=" + field.Value.substr(field.Value.find_last_of('/') + 1);
      if (rest == own || rest == "type=text/plain" || (field.IsFile && sameName)) {
        quotedPrintable = quotedPrintable || (!field.IsFile && rest == own);
        continue;
      }
      NoticeAnsi(text::Gbk("-F ") + text::FileNameToAnsi(field.Name) + text::Gbk(" 的 ") + text::FileNameToAnsi(rest) +
                 text::Gbk("：表单按自己的格式写各段，没有导入"));
    }
    return quotedPrintable;
  }

  // -F fields of text alone. The form sends a multipart body only with an upload file, so they go
  // as a form body of the same fields, their bytes (UTF-8 from the shell, as curl's parts carry
  // them) written %XX as --data-urlencode writes them. Returns false: the body is no multipart one.
  bool FormUrlEncodedParams(THeaderLines& headers, bool bodyMethod) {
    std::string params;
    for (const TFormField& field : form_) {
      if (field.FromFile) {
        NoticeAnsi(text::Gbk("-F ") + text::FileNameToAnsi(field.Name) +
                   text::Gbk("=<…：表单不从文件读取字段内容，没有导入"));
        continue;
      }
      const bool quotedPrintable = QuotedPrintablePart(field);
      params += (params.empty() ? "" : "&") + UrlEncoded(field.Name, true) + "=" +
                UrlEncoded(quotedPrintable ? QuotedPrintableDecoded(field.Value) : field.Value, true);
    }
    result_.Params = params;
    result_.ContentType = std::string(kContentTypes[0]);
    if (headers.ContentType && text::LowerAscii(*headers.ContentType).starts_with("multipart/form-data")) {
      EraseContentType(headers);
      headers.ContentType.reset();
    }
    Notice("-F 只有文字字段：按表单格式（application/x-www-form-urlencoded）发送，服务器一般同样读取");
    if (!bodyMethod) Notice(result_.Method + " 不发送请求体：字段已放入参数，发送时接在 URL 后");
    return false;
  }

  // The -F fields as the form's multipart parameters; false when there are none to hold.
  bool FormParams() {
    std::string params;
    std::optional<std::string> file;
    for (const TFormField& field : form_) {
      const std::string name = FormText(field.Name, text::Gbk("-F 的字段名"), TField::Utf8Part);
      if (name.find('&') != std::string::npos) {
        NoticeAnsi(text::Gbk("-F ") + text::FileNameToAnsi(field.Name) +
                   text::Gbk("：字段名含 &，参数中无法表示，没有导入"));
        continue;
      }
      if (field.FromFile) {
        NoticeAnsi(text::Gbk("-F ") + text::FileNameToAnsi(field.Name) +
                   text::Gbk("=<…：表单不从文件读取字段内容，没有导入"));
        continue;
      }
      const bool quotedPrintable = QuotedPrintablePart(field);
      std::string value;
      if (field.IsFile) {
        const std::string path = text::FileNameToAnsi(field.Value);
        if (file && *file != path) {
          NoticeAnsi(text::Gbk("-F ") + text::FileNameToAnsi(field.Name) +
                     text::Gbk("：表单只能上传一个文件，这里也用 ") + *file);
        }
        if (!file) file = path;
        value = "#files#";
      } else {
        value = FormText(quotedPrintable ? QuotedPrintableDecoded(field.Value) : field.Value,
                         text::Gbk("-F 字段 ") + name, TField::Utf8Part);
        if (value.find('&') != std::string::npos) {
          NoticeAnsi(text::Gbk("-F 字段 ") + name + text::Gbk(" 的值含 &，参数中无法表示，没有导入"));
          continue;
        }
      }
      params += (params.empty() ? "" : "&") + name + "=" + value;
    }
    result_.Params = params;
    if (file) result_.UploadFile = *file;
    return true;
  }

  // A multipart body copied by a browser: with a file part, into the form's multipart parameters
  // (the browser left out the file's content); without one, it stays the body it is.
  bool BrowserMultipart(const std::string& contentType, const std::string& body) {
    const std::size_t at = text::LowerAscii(contentType).find("boundary=");
    std::string boundary = at == std::string::npos ? std::string() : contentType.substr(at + 9);
    if (const std::size_t semicolon = boundary.find(';'); semicolon != std::string::npos) boundary.resize(semicolon);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
      boundary = boundary.substr(1, boundary.size() - 2);
    const std::optional<std::vector<TBodyPart>> parts = ParseMultipartBody(body, boundary);
    if (!parts ||
        std::none_of(parts->begin(), parts->end(), [](const TBodyPart& p) { return p.FileName.has_value(); })) {
      return false;
    }
    for (const TBodyPart& part : *parts) {
      if (part.Name.find('&') != std::string::npos || (!part.FileName && part.Content.find('&') != std::string::npos)) {
        return false;
      }
    }
    std::string params;
    for (const TBodyPart& part : *parts) {
      const std::string name = FormText(part.Name, text::Gbk("多段字段名"), TField::Utf8Part);
      if (part.FileName) {
        if (result_.UploadFile.empty()) {
          result_.UploadFile = FormText(*part.FileName, text::Gbk("文件名"), TField::Utf8Part);
          NoticeAnsi(text::Gbk("浏览器没有复制上传文件的内容：请在「选择文件」中选择要上传的 ") + result_.UploadFile);
        }
        params += (params.empty() ? "" : "&") + name + "=#files#";
      } else {
        params += (params.empty() ? "" : "&") + name + "=" +
                  FormText(part.Content, text::Gbk("多段字段 ") + name, TField::Utf8Part);
      }
    }
    result_.Params = params;
    return true;
  }

  TCurlImport result_;
  std::vector<std::string> urls_;
  std::optional<std::string> method_;
  std::optional<std::string> requestTarget_;
  std::optional<std::string> userAgent_;
  std::optional<std::string> referer_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::string> data_;
  std::vector<TFormField> form_;
  std::optional<std::size_t> cookieLineAt_;  // in headers_, the line that -b makes
  std::vector<std::string> outputOnly_;
  std::optional<std::string> standardInput_;  // what `printf '%s' …|` gives the command
  bool upload_ = false;                       // -T
  std::string uploadName_;
  std::optional<std::string> uploadBody_;
  bool json_ = false;
  bool get_ = false;
  bool head_ = false;
  bool globOff_ = false;
  bool paramsToken_ = false;  // the parameter text holds the #utf8 token made for it
};

}  // namespace

// A fresh importer for each call keeps options of one command from reaching the next.
TCurlImport ImportCurlCommand(std::string_view command) { return TImporter().Read(command); }

TCurlImport ImportCurlArguments(std::span<const std::string> arguments) { return TImporter().ReadArguments(arguments); }

records::RequestRecord RecordOfImport(const TCurlImport& imported) {
  records::RequestRecord record;
  record.Method = imported.Method;
  record.Url = imported.Url;
  record.UserAgent = imported.UserAgent;
  record.Referer = imported.Referer;
  record.ContentType = imported.ContentType;
  record.Headers = imported.Headers;
  record.Parameters = imported.Params;
  record.File = imported.UploadFile;
  record.ParamCharset = imported.ParamCharset;
  return record;
}

}  // namespace quillmox::request
