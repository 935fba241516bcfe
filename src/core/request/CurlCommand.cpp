#include "core/request/CurlCommand.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/request/CurlCookies.h"
#include "core/request/CurlSecrets.h"
#include "core/request/FormValues.h"
#include "core/request/HeaderValue.h"
#include "core/request/Methods.h"
#include "core/request/Multipart.h"
#include "core/request/MyQQ.h"
#include "core/request/ProxyEnvironment.h"
#include "core/request/ProxySettings.h"
#include "core/request/SentCharset.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/ShellWords.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

// One option with its value (or the URL), written on a line of its own.
struct TCurlArgument {
  std::string Option;
  std::optional<std::string> Value;
  bool Shell = false;  // the value is bash's own syntax, written as it is
};

// The parameter text of the first send: the first value of a loop, or the text itself.
std::string FirstSendParams(const std::string& params) {
  if (params.find("#xh") == std::string::npos) return params;
  const TLoopRange range = ParseLoopRange(params);
  if (range.End < range.Start) throw std::runtime_error(text::Gbk("循环的结束数小于起始数，程序不会发送请求"));
  return range.Prefix + std::to_string(range.Start) + range.Suffix;
}

// Whether curl's URL parser leaves the request target as it is: the characters of RFC 3986 without
// '#' (a fragment), '[' and ']' (curl's globs) and without dot segments (which it removes).
bool CurlKeepsTarget(std::string_view target) {
  for (const char c : target) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("-._~:/?@!$&'()*+,;=%").find(c) == std::string_view::npos) return false;
  }
  const std::string_view path = target.substr(0, target.find('?'));
  for (const std::string_view dots : {"/./", "/../"}) {
    if (path.find(dots) != std::string_view::npos) return false;
  }
  return !(path.ends_with("/.") || path.ends_with("/.."));
}

bool HasHeaderLine(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [name](const std::string& line) {
    return line.size() > name.size() && text::EqualsNoCase(std::string_view(line).substr(0, name.size()), name) &&
           (line[name.size()] == ':' || line[name.size()] == ';');
  });
}

// A value inside double quotes of curl's -F syntax.
std::string FormQuoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A media type curl's ";type=" takes as it stands.
bool IsPlainMediaType(std::string_view type) {
  const std::size_t slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (i != slash && !alnum && std::string_view("!#$&^_.+-").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// One part as curl's -F writes it back: the name and file name as the Content-Disposition has them,
// the content type, and the further header lines in their order. `note` collects what curl writes
// otherwise.
std::string FormArgument(const TFormPart& part, std::string_view uploadPath, std::vector<std::string>& notes) {
  if (part.Name.find_first_of("\"\r\n") != std::string::npos ||
      part.FileName.find_first_of("\"\r\n") != std::string::npos) {
    notes.push_back("# 注意：字段名或文件名含有双引号或换行，curl 会把它们写作 %22、%0D、%0A");
  }
  std::string argument = part.Name + "=";
  argument += part.IsFile ? "@" + FormQuoted(text::AnsiToUtf8(uploadPath)) + ";filename=" + FormQuoted(part.FileName)
                          : FormQuoted(part.Content);
  bool typed = false;
  for (const std::string& header : part.Headers) {
    constexpr std::string_view kType = "Content-Type: ";
    if (header.starts_with(kType) && IsPlainMediaType(std::string_view(header).substr(kType.size()))) {
      argument += ";type=" + header.substr(kType.size());
      typed = true;
    } else {
      typed = typed || text::EqualsNoCase(std::string_view(header).substr(0, 13), "Content-Type:");
      argument += ";headers=" + FormQuoted(header);
    }
  }
  if (part.IsFile && !typed) notes.push_back("# 注意：文件段没有 Content-Type，curl 会按文件名补上一个");
  return argument;
}

std::string ProxyArgument(const ProxySettings& settings) {
  // curl's own address form: a SOCKS5 proxy's type is its scheme.
  std::string address = text::TrimControlsAndSpaces(settings.Server) + ":" + settings.Port;
  if (settings.Type == TProxyType::Http) return address;
  return std::string(ProxySchemeName(settings.Type)) + "://" + address;
}

// A word bash reads as it stands: letters, digits and a few marks that nothing in bash expands.
bool IsBareWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == '-' || c == '_' || c == '.' || c == '/';
  });
}

// A word for bash: as it stands when nothing in it is special, else quoted. For a shell in a UTF-8
// locale: a value of UTF-8 (a #utf8 token's bytes, a multipart value) is shown as it is, one with
// the program's GBK bytes in \xHH throughout.
std::string ShellWord(const std::string& value) { return IsBareWord(value) ? value : text::BashQuote(value, true); }

// `standardInput`: the bytes curl reads for "@-", written by bash's own printf, which as a builtin
// takes a word of any length. The values of secret constants stand as their shell variables.
std::string Joined(const std::vector<std::string>& comments, const std::vector<TCurlArgument>& arguments,
                   const std::optional<std::string>& standardInput, TCurlSecretWords& secrets) {
  const auto word = [&secrets](const std::string& value) { return secrets.Word(value).value_or(ShellWord(value)); };
  std::string out;
  if (standardInput) out += "printf '%s' " + word(*standardInput) + " |\n";
  out += "curl";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const TCurlArgument& argument = arguments[i];
    out += i == 0 ? " " : " \\\n  ";
    if (!argument.Option.empty()) out += argument.Option;
    if (argument.Value) {
      if (!argument.Option.empty()) out += ' ';
      out += argument.Shell ? *argument.Value : word(*argument.Value);
    }
  }
  std::string head;
  for (const std::string& comment : comments) head += comment + "\n";
  for (const std::string& note : secrets.Notes()) head += note + "\n";
  return head + out + "\n";
}

// The values the session itself refuses make no command either.
void CheckRefusedHeaderValues(const TRequestStart& start) {
  const std::optional<THeaderField> field = UnsendableHeaderField(start);
  if (!field) return;
  switch (*field) {
    case THeaderField::UserAgent:
      CheckHeaderValue("User-Agent", start.UserAgent);
      break;
    case THeaderField::Referer:
      CheckHeaderValue("Referer", text::TrimControlsAndSpaces(start.Referer));
      break;
    case THeaderField::ContentType:
      CheckHeaderValue("Content-Type", start.ContentType);
      break;
  }
}

// The header lines the session writes for this request but its Cookie line, which -b gives curl
// (see AddCookieArguments), with curl's own defaults blanked out where the program sends no such
// header.
std::vector<std::string> HeaderLines(const TRequestStart& start, const TPreparedRun& run,
                                     const TRequestContext& context, const TUrl& target, bool sendsBody, bool multipart,
                                     const TCurlCookies& cookies) {
  TMyQQ session(nullptr, context.Proxy, context.SessionOptions);
  session.SetContentType(start.ContentType);
  if (!run.Referer.empty()) session.SetReferer(run.Referer);
  if (!start.UserAgent.empty()) session.SetUserAgent(start.UserAgent);
  std::vector<TExtraHeader> extra = run.Headers;
  if (!cookies.TypedAsHeader)
    std::erase_if(extra, [](const TExtraHeader& field) { return IsHeaderNamed(field, "Cookie"); });
  session.SetExtraHeaders(std::move(extra));
  std::vector<std::string> headers = session.RequestHeaderLines(target, sendsBody, multipart && sendsBody);
  for (const std::string_view name : {"Accept", "User-Agent"}) {
    if (!HasHeaderLine(headers, name)) headers.push_back(std::string(name) + ":");
  }
  return headers;
}

// The URL (with --request-target where curl's parser would change the target) and the method.
std::vector<TCurlArgument> TargetArguments(const TUrl& target, const std::string& method, THttpVersion version) {
  std::vector<TCurlArgument> arguments;
  std::string requestTarget = EscapeRequestTarget(target.Target);
  if (requestTarget.empty() || requestTarget.front() != '/') requestTarget.insert(0, "/");
  const std::string origin = target.Scheme + "://" + target.Authority();
  if (CurlKeepsTarget(requestTarget)) {
    arguments.push_back({"", origin + requestTarget});
  } else {
    arguments.push_back({"", origin + "/"});
    arguments.push_back({"--request-target", requestTarget});
  }
  if (origin.find('[') != std::string::npos) arguments.push_back({"-g", std::nullopt});
  if (method == "HEAD") {
    arguments.push_back({"-I", std::nullopt});
  } else if (method != "GET" && method != "POST") {
    arguments.push_back({"-X", method});
  }
  if (version == THttpVersion::Http2PriorKnowledge && !target.IsHttps()) {
    arguments.push_back({"--http2-prior-knowledge", std::nullopt});
  } else if (version != THttpVersion::Http11 && target.IsHttps()) {
    arguments.push_back({"--http2", std::nullopt});
  } else if (target.IsHttps()) {
    arguments.push_back({"--http1.1", std::nullopt});
  }
  return arguments;
}

void AddMultipartArguments(const std::string& params, std::string_view uploadPath,
                           std::vector<TCurlArgument>& arguments, std::vector<std::string>& comments) {
  const std::vector<TFormPart> parts = FormParts(params, uploadPath);
  arguments.push_back({"-H", "Expect:"});
  if (parts.empty()) {
    // curl's -F needs a part; the body of none is its closing line alone, its length and type
    // after the other headers as the session writes them.
    const std::string boundary = "--------000000000000000";
    const std::string closing = "--" + boundary + "--\r\n";
    arguments.push_back({"-H", "Content-Length: " + std::to_string(closing.size())});
    arguments.push_back({"-H", "Content-Type: multipart/form-data; boundary=" + boundary});
    arguments.push_back({"--data-binary", closing});
    return;
  }
  comments.push_back("# 多段请求体的分隔线（boundary）由 curl 生成，与程序的不同");
  std::vector<std::string> notes;
  for (const TFormPart& part : parts) arguments.push_back({"-F", FormArgument(part, uploadPath, notes)});
  for (const std::string& note : notes) {
    if (std::find(comments.begin(), comments.end(), note) == comments.end()) comments.push_back(note);
  }
}

// Linux refuses to start a program with an argument over 128 KiB, or with all of them over a quarter
// of the stack's limit; a larger body goes in on curl's standard input.
constexpr std::size_t kLargestBodyArgument = std::size_t{64} << 10;

void AddBodyArguments(const std::string& body, std::vector<TCurlArgument>& arguments,
                      std::optional<std::string>& standardInput) {
  if (body.size() > 1024) arguments.push_back({"-H", "Expect:"});
  if (body.size() > kLargestBodyArgument) {
    arguments.push_back({"--data-binary", "@-"});
    standardInput = body;
    return;
  }
  // A body starting with '@' would name a file to --data-binary.
  arguments.push_back({body.starts_with('@') ? "--data-raw" : "--data-binary", body});
}

// The cookies through curl's cookie engine, which -b turns on: it stores what the answers of a
// redirect set and sends at each hop the cookies that match, as the session does with its jar. The
// jar's cookies for the host go in as a cookie file that bash makes of a printf, the 请求头 field's
// as -b text, which curl adds to its Cookie line at every hop as the session does. curl writes
// that line right after Host (the session after Content-Type) and orders its cookies by the
// lengths of path, domain and name (the session by path alone, then by age).
void AddCookieArguments(const TCurlCookies& cookies, const TUrl& target, std::vector<TCurlArgument>& arguments,
                        std::vector<std::string>& comments) {
  for (const std::string& name : cookies.LeftOut) {
    comments.push_back("# 注意：共用 Cookie 中的 " + text::AnsiToUtf8(name) + " 含制表符或换行，没有写进命令");
  }
  if (cookies.OtherHosts) {
    comments.push_back("# 命令只带 " + text::AnsiToUtf8(target.Host) +
                       " 的共用 Cookie：重定向到别的主机时，程序还会发送共用 Cookie 中那台主机的 Cookie");
  }
  if (cookies.TypedAsHeader) {
    comments.push_back("# 注意：请求头的 Cookie 只能写作 -H，重定向后 curl 把它与自己的 Cookie 行分开发送");
  } else if (!cookies.Typed.empty()) {
    arguments.push_back({"-b", cookies.Typed});
  }
  if (cookies.JarFile.empty()) {
    arguments.push_back({"-b", ""});
  } else {
    arguments.push_back({"-b", "<(printf '%s' " + ShellWord(cookies.JarFile) + ")", true});
  }
}

void AddProxyArguments(const TRequestContext& context, const TUrl& target, std::vector<TCurlArgument>& arguments,
                       std::vector<std::string>& comments) {
  if (context.Proxy == nullptr) return;
  const ProxySettings proxy = ProxyForTarget(context.Proxy->Rules(), target);
  if (!proxy.UseProxy) return;
  arguments.push_back({"-x", text::AnsiToUtf8(ProxyArgument(proxy))});
  if (!proxy.UserName.empty()) {
    arguments.push_back({"-U", text::AnsiToUtf8(proxy.UserName)});
    comments.push_back("# 经代理发送：命令里没有代理密码，curl 会询问");
  }
}

}  // namespace

std::string CurlCommandFor(const TRequestStart& start, std::string_view methodText, std::string_view uploadPath,
                           const TRequestContext& context) {
  CheckRefusedHeaderValues(start);
  TPreparedRun run = PrepareRun(start, context);
  const std::string params = FirstSendParams(run.Params);
  const std::string method(SendMethod(MethodItem(methodText)));
  const bool withParams = SendsParamsAsBody(method);
  const bool multipart = withParams && params.find("#files#") != std::string::npos;
  // The bytes the send puts on the wire for 参数编码, the header values' among them.
  const TSentRequest sent(start.ParamCharset, SentContentType(start.ContentType, run.Headers), withParams, multipart,
                          run.Url, params);
  run.Headers = SentHeaders(std::move(run.Headers), start.ParamCharset);
  const std::string body = withParams && !multipart ? std::string(sent.Body()) : std::string();
  const std::optional<TUrl> target = ParseUrl(sent.Target());
  if (!target)
    throw std::runtime_error(text::Gbk("不是 http 或 https 地址：") + (withParams ? run.Url : run.Url + params));
  // A multipart body is never empty: it holds its closing line at least.
  const bool sendsBody = SendsBody(method, multipart ? std::string_view("--") : std::string_view(body));
  const TCurlCookies cookies = CurlCookiesFor(context.CookieJar, *target, run.Headers);
  const std::vector<std::string> headers = HeaderLines(start, run, context, *target, sendsBody, multipart, cookies);

  // The comments are UTF-8 text, as the whole command is.
  std::vector<std::string> comments = {
      "# Quillmox 生成的 curl 命令：记号与常量已展开一次（#ntime#、#rd…# 等的值是生成时的，不会再变）"};
  if (run.Repeat > 1 || run.Params.find("#xh") != std::string::npos) {
    comments.push_back("# 只含第一次发送：执行次数与 #xhs…# #xhe…# 循环没有写进命令");
  }
  if (!run.Environment.Name.empty()) comments.push_back("# 常量取自环境 " + text::AnsiToUtf8(run.Environment.Name));
  std::vector<TCurlArgument> arguments = TargetArguments(*target, method, context.SessionOptions.HttpVersion);
  for (const std::string& entry : CurlResolveArguments(run.Environment.Hosts, target->Host, target->Port)) {
    arguments.push_back({"--resolve", entry});
  }
  for (const std::string& line : headers) arguments.push_back({"-H", line});
  std::optional<std::string> standardInput;
  if (multipart && sendsBody) {
    AddMultipartArguments(params, uploadPath, arguments, comments);
  } else if (sendsBody) {
    AddBodyArguments(body, arguments, standardInput);
  }
  if (HasHeaderLine(headers, "Accept-Encoding")) arguments.push_back({"--compressed", std::nullopt});
  arguments.push_back({"-L", std::nullopt});
  if (method == "POST" && sendsBody) {
    // The session sends a POST again after a 301 or 302, as after a 307.
    arguments.push_back({"--post301", std::nullopt});
    arguments.push_back({"--post302", std::nullopt});
  }
  AddProxyArguments(context, *target, arguments, comments);
  // Last: the importer reads the words before a process substitution.
  AddCookieArguments(cookies, *target, arguments, comments);
  TCurlSecretWords secrets(run.Environment.Secrets);
  return Joined(comments, arguments, standardInput, secrets);
}

}  // namespace quillmox::request
