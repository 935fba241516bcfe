/*
 * Turns a parsed Postman collection, and the environment beside it, into records, constants and
 * notices gathered in one TImportedRequests. The reader walks the item tree recursively, handing
 * down the folder path and the nearest auth, and each leaf becomes one record built from its URL,
 * headers, auth and body before it is appended. Structure that is missing or of the wrong kind
 * throws with its path, while content a record cannot hold leaves a notice and the import goes on.
 * The environment is read after the collection, because it puts its values ahead of the constants
 * already gathered.
 */
#include "core/request/PostmanImport.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/FormLists.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

using import_text::AddNotice;
using import_text::WithTokens;

// Both builders only return the exception; the caller throws it, so a failed check ends the whole
// import and no partial result comes back.
EImportError Missing(const std::string& path) { return EImportError(text::Gbk("缺少字段 ") + path); }
EImportError WrongKind(const std::string& path, std::string_view kind) {
  return EImportError(text::Gbk("字段 ") + path + text::Gbk(" 应为" + std::string(kind)));
}

// The path of a member: "item[3].request" and "url" make "item[3].request.url".
std::string MemberPath(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// A member whose value is null counts as absent, as does any member of something that is not an
// object. A request with "auth": null therefore still inherits its folder's auth.
const TImportTree* Member(const TImportTree& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// The member when it is there and text; WrongKind when it is there and not.
std::optional<std::string> TextMember(const TImportTree& object, std::string_view name, const std::string& path) {
  const TImportTree* value = Member(object, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw WrongKind(MemberPath(path, name), "文本");
  return value->get<std::string>();
}

// Null when absent, WrongKind for any other kind. An empty array is returned as present, so Items
// takes a folder without children for a folder and not for a request.
const TImportTree* ArrayMember(const TImportTree& object, std::string_view name, const std::string& path) {
  const TImportTree* value = Member(object, name);
  if (value != nullptr && !value->is_array()) throw WrongKind(MemberPath(path, name), "数组");
  return value;
}

// A variable's or a key-value pair's value as text: Postman writes numbers and booleans as they are.
std::string ValueText(const TImportTree& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // Compact JSON: 5 gives "5", true gives "true", and an object its whole text on one line. The
  // replace handler substitutes invalid UTF-8 where the default handler would throw.
  return value.dump(-1, ' ', false, TImportTree::error_handler_t::replace);
}

// Only the boolean true disables an entry; the text "true" or the number 1 leaves it in use.
bool Disabled(const TImportTree& entry) {
  const TImportTree* disabled = Member(entry, "disabled");
  return disabled != nullptr && disabled->is_boolean() && disabled->get<bool>();
}

std::string Lower(std::string_view text) { return text::LowerAscii(text); }
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The key-value pairs of a list such as header, urlencoded, formdata: key and value as UTF-8.
struct TPair {
  std::string Key;
  std::string Value;
  // Borrowed from the document tree, for callers that need further members such as "enabled" or
  // "type"; it must not be used after the tree is gone.
  const TImportTree* Entry = nullptr;
};
// The caller must pass an array. Keys and values come back as written, with any {{name}} still in
// them, so each caller decides whether to put in tokens. Order and duplicate keys are kept.
std::vector<TPair> Pairs(const TImportTree& list, const std::string& path) {
  std::vector<TPair> pairs;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TImportTree& entry = list[i];
    const std::string at = path + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) throw WrongKind(at, "对象");
    // Tested before the key is read, so a disabled entry without a key is skipped and does not
    // fail the import.
    if (Disabled(entry)) continue;
    const std::optional<std::string> key = TextMember(entry, "key", at);
    if (!key) throw Missing(at + ".key");
    const TImportTree* value = Member(entry, "value");
    pairs.push_back({*key, value != nullptr ? ValueText(*value) : std::string(), &entry});
  }
  return pairs;
}

// The Content-Type a raw body's language stands for.
std::string_view LanguageType(std::string_view language) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {{"json", "application/json"},
                                                                             {"text", "text/plain"},
                                                                             {"xml", "application/xml"},
                                                                             {"html", "text/html"},
                                                                             {"javascript", "application/javascript"}};
  // The match is exact, case included. An unlisted language ends at text/plain, the same type as
  // "text", which RawLanguage returns when the body states none.
  for (const auto& [name, type] : kTypes) {
    if (name == language) return type;
  }
  return "text/plain";
}

// Serves one import: result_ fills up in document order and names_ remembers the record names
// already given, so a reader used for a second collection would carry both over.
class TPostmanReader {
 public:
  explicit TPostmanReader(TImportedRequests& result) : result_(result) {}

  void Collection(const TImportTree& collection) {
    if (!collection.is_object()) throw WrongKind("(文档)", "对象");
    const TImportTree* info = Member(collection, "info");
    if (info == nullptr) throw Missing("info");
    const std::optional<std::string> name = TextMember(*info, "name", "info");
    if (!name) throw Missing("info.name");
    // Another schema is only reported. Reading goes on, and fails later only if a member needed
    // here is missing or of the wrong kind.
    if (const std::optional<std::string> schema = TextMember(*info, "schema", "info");
        schema && schema->find("v2.") == std::string::npos) {
      AddNotice(result_.Notices, {}, text::Gbk("集合格式不是 v2.x：") + text::Utf8ToAnsi(*schema));
    }
    result_.EnvironmentName = import_text::RecordName(text::Utf8ToAnsi(*name));
    if (const TImportTree* variables = ArrayMember(collection, "variable", "")) {
      for (const TPair& pair : Pairs(*variables, "variable")) AddVariable(pair);
    }
    // An empty owner name marks the collection itself; Scripts shows it as such in the notice.
    Scripts(collection, {});
    const TImportTree* items = ArrayMember(collection, "item", "");
    if (items == nullptr) throw Missing("item");
    // The collection's auth is the outermost one to inherit, and may be null. The paths of errors
    // start at "item", so the second child of the first folder is "item[0].item[1]".
    Items(*items, "item", {}, Member(collection, "auth"));
  }

  void Environment(const TImportTree& environment) {
    if (!environment.is_object()) throw WrongKind(text::Gbk("(环境文件)"), "对象");
    const TImportTree* values = ArrayMember(environment, "values", "");
    if (values == nullptr) throw Missing(text::Gbk("(环境文件) values"));
    // The environment's values win: they replace the collection's of the same name.
    std::vector<records::Constant> before = std::move(result_.Constants);
    // A moved-from vector is valid but its contents are unspecified, so it is cleared before the
    // environment's values go in.
    result_.Constants.clear();
    for (const TPair& pair : Pairs(*values, "values")) {
      // Environment files switch a value off with "enabled": false, unlike the "disabled": true
      // that Pairs handles. A value without the member is taken as enabled.
      const TImportTree* enabled = Member(*pair.Entry, "enabled");
      if (enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>()) continue;
      AddVariable(pair);
    }
    // The collection's constants are added again after the environment's, through AddConstant and
    // not by a plain append, since both sets may hold the same name.
    for (records::Constant& constant : before) {
      import_text::AddConstant(result_.Constants, std::move(constant.Name), std::move(constant.Value));
    }
  }

 private:
  // Stores {{host}} under "#host#", the token that stands for it in URL, headers and body. A
  // {{name}} inside the value becomes a token as well, but no list of unknown names is passed, so
  // none is reported from here. An empty name is dropped, as it would give the bare token "##".
  void AddVariable(const TPair& pair) {
    const std::string name = text::Utf8ToAnsi(pair.Key);
    if (name.empty()) return;
    import_text::AddConstant(result_.Constants, "#" + name + "#", WithTokens(pair.Value));
  }

  // Depth-first walk: a child with an "item" array is a folder and is entered, any other child
  // must be a request. The auth pointer is borrowed from the tree and may be null.
  void Items(const TImportTree& items, const std::string& path, const std::string& folder, const TImportTree* auth) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TImportTree& item = items[i];
      const std::string at = path + "[" + std::to_string(i) + "]";
      if (!item.is_object()) throw WrongKind(at, "对象");
      const std::optional<std::string> ownName = TextMember(item, "name", at);
      const std::string name = import_text::RecordName(text::Utf8ToAnsi(ownName.value_or("")));
      // Folder "Shop" and request "List" give "Shop/List". A folder without a name adds no level
      // and no stray slash.
      const std::string full = folder.empty() ? name : name.empty() ? folder : folder + "/" + name;
      if (const TImportTree* children = ArrayMember(item, "item", at)) {
        Scripts(item, full);
        const TImportTree* folderAuth = Member(item, "auth");
        // A folder's own auth replaces the inherited one for everything below it, even when its
        // type is "noauth"; in that case the requests below get no Authorization.
        Items(*children, at + ".item", full, folderAuth != nullptr ? folderAuth : auth);
        continue;
      }
      const TImportTree* request = Member(item, "request");
      if (request == nullptr) throw Missing(at + ".request");
      // A folder may lack a name, a request may not. The member must be present, though its text
      // may be empty.
      if (!ownName) throw Missing(at + ".name");
      Request(*request, at + ".request", full, auth);
      // Runs after Request, which ends by appending its record on every path that does not throw.
      // The record's final name is used because names_ may have changed it to keep it unique.
      Scripts(item, result_.Records.back().Name);
    }
  }

  // Pre-request and test scripts, which the program does not run.
  void Scripts(const TImportTree& owner, const std::string& request) {
    const TImportTree* events = Member(owner, "event");
    // Scripts are only reported, so an event list of an unexpected kind is passed over without an
    // error.
    if (events == nullptr || !events->is_array()) return;
    for (const TImportTree& event : *events) {
      const TImportTree* script = Member(event, "script");
      const TImportTree* exec = script != nullptr ? Member(*script, "exec") : nullptr;
      // A JSON string never counts as empty() in this library, even when it is "", hence the
      // separate test of the text.
      if (exec == nullptr || exec->empty() || (exec->is_string() && exec->get<std::string>().empty())) continue;
      // An array of blank lines, such as [""], holds no script and gives no notice. An element
      // that is not text makes the script count as present.
      if (exec->is_array() && std::all_of(exec->begin(), exec->end(), [](const TImportTree& line) {
            return line.is_string() && text::TrimSpacesAndTabs(line.get<std::string>()).empty();
          })) {
        continue;
      }
      const TImportTree* listen = Member(event, "listen");
      // Only "test" marks a test script; any other value, or none, is reported as a pre-request
      // script.
      const bool test = listen != nullptr && listen->is_string() && listen->get<std::string>() == "test";
      Notice(request.empty() ? text::Gbk("（集合）") : request, test ? "测试脚本未导入" : "预请求脚本未导入");
    }
  }

  // The message is UTF-8 and converted here, while the request name must already be ANSI, as
  // record names are.
  void Notice(const std::string& request, std::string_view utf8) {
    AddNotice(result_.Notices, request, text::Gbk(utf8));
  }

  // Builds one record. Headers are collected in a list first, because auth and an unlisted
  // Content-Type may add lines to it, and are joined only at the end.
  void Request(const TImportTree& request, const std::string& path, const std::string& name,
               const TImportTree* inherited) {
    records::RequestRecord record;
    record.Name = names_.Unique(name.empty() ? text::Gbk("未命名") : name);
    record.ParamCharset = records::TParamCharset::Utf8;
    std::vector<std::string> unknown;
    // Every text of this request goes through this one function, so the names without a token pile
    // up in `unknown` until Finish reports them under the record's name.
    const auto tokens = [&unknown](std::string_view utf8) { return WithTokens(utf8, &unknown); };
    // A request given as plain text is its URL alone: the method keeps the record's default and
    // inherited auth is not applied.
    if (request.is_string()) {
      record.Url = tokens(request.get<std::string>());
      Finish(record, unknown);
      return;
    }
    if (!request.is_object()) throw WrongKind(path, "对象或文本");
    if (const std::optional<std::string> method = TextMember(request, "method", path)) {
      record.Method = Upper(text::Utf8ToAnsi(*method));
    }
    const TImportTree* url = Member(request, "url");
    if (url == nullptr) throw Missing(path + ".url");
    // Url must run first: it writes path variables as {{id}}, which tokens() then turns into
    // "#id#".
    record.Url = tokens(Url(*url, path + ".url"));

    std::vector<std::string> headers;
    std::optional<std::string> contentType;
    bool authorization = false;
    if (const TImportTree* list = ArrayMember(request, "header", path)) {
      for (const TPair& pair : Pairs(*list, path + ".header")) {
        if (text::EqualsNoCase(pair.Key, "Content-Type")) {
          // Held back from the header lines until the body's kind is known. If the header occurs
          // more than once, the last one counts.
          contentType = pair.Value;
          continue;
        }
        // An explicit Authorization header takes precedence over the auth settings, so the record
        // never gets both. A disabled one does not count, as Pairs has dropped it.
        if (text::EqualsNoCase(pair.Key, "Authorization")) authorization = true;
        headers.push_back(tokens(pair.Key) + ": " + tokens(pair.Value));
      }
    }
    const TImportTree* auth = Member(request, "auth");
    // A request with auth of type "noauth" does not reach this fallback, which is how it opts out
    // of its folder's auth.
    if (auth == nullptr) auth = inherited;
    if (auth != nullptr && !authorization) Authorization(*auth, path + ".auth", record.Name, headers, tokens);

    std::optional<std::string> bodyType;
    if (const TImportTree* body = Member(request, "body")) {
      Body(*body, path + ".body", record, bodyType, tokens);
    }
    // A Content-Type header decides; the body's kind gives one otherwise.
    const std::string type = contentType ? tokens(*contentType) : bodyType.value_or("");
    if (!type.empty()) {
      // The lower-cased, trimmed copy serves only for comparing with the program's list. A type
      // that differs by a parameter such as a charset is not equal to the plain one, and goes into
      // the headers as written.
      const std::string lower = Lower(text::TrimSpacesAndTabs(type));
      bool listed = false;
      for (const std::string_view item : kContentTypes) {
        if (lower == item) {
          record.ContentType = std::string(item);
          listed = true;
        }
      }
      if (!listed) headers.push_back("Content-Type: " + type);
    }
    // CRLF stands between lines and not after the last, so a request without headers leaves the
    // field empty.
    for (const std::string& line : headers) record.Headers += (record.Headers.empty() ? "" : "\r\n") + line;
    Finish(record, unknown);
  }

  // The last step for each record. The notices come first because they need record.Name, which the
  // move below takes away.
  void Finish(records::RequestRecord& record, const std::vector<std::string>& unknown) {
    for (const std::string& name : unknown) {
      Notice(record.Name, "动态变量 {{" + name + "}} 没有对应的记号，保留为 #" + name + "#");
    }
    result_.Records.push_back(std::move(record));
  }

  // url.raw as Postman shows it; else made of its parts.
  std::string Url(const TImportTree& url, const std::string& path) {
    if (url.is_string()) return url.get<std::string>();
    if (!url.is_object()) throw WrongKind(path, "对象或文本");
    if (const std::optional<std::string> raw = TextMember(url, "raw", path)) return PathVariables(*raw, url);
    const TImportTree* host = Member(url, "host");
    // Without raw the host is the one part needed. The error names raw, the member looked for
    // first.
    if (host == nullptr) throw Missing(path + ".raw");
    // The host ["api", "example", "com"] joins to "api.example.com", and a missing protocol means
    // http. A port may be a number or text, as ValueText takes both.
    std::string out = TextMember(url, "protocol", path).value_or("http") + "://" + Joined(*host, ".");
    if (const TImportTree* port = Member(url, "port")) out += ":" + ValueText(*port);
    if (const TImportTree* parts = Member(url, "path")) out += "/" + Joined(*parts, "/");
    if (const TImportTree* query = ArrayMember(url, "query", path)) {
      std::string joined;
      for (const TPair& pair : Pairs(*query, path + ".query")) {
        // Keys and values are joined as written, without escaping. Disabled parameters are gone
        // already, and if none remain no "?" is added.
        joined += (joined.empty() ? "" : "&") + pair.Key + "=" + pair.Value;
      }
      if (!joined.empty()) out += "?" + joined;
    }
    return PathVariables(out, url);
  }

  static std::string Joined(const TImportTree& parts, std::string_view separator) {
    // Host and path may each be one text or a list of parts; a text is taken whole.
    if (parts.is_string()) return parts.get<std::string>();
    std::string out;
    for (const TImportTree& part : parts) {
      if (!out.empty()) out += separator;
      out += part.is_object() ? ValueText(part.value("value", TImportTree())) : ValueText(part);
    }
    return out;
  }

  // ":id" segments of the path, which Postman fills from url.variable, as the {{id}} of a variable
  // valued as there.
  std::string PathVariables(std::string url, const TImportTree& parts) {
    const TImportTree* variables = Member(parts, "variable");
    if (variables == nullptr || !variables->is_array()) return url;
    for (const TImportTree& variable : *variables) {
      const TImportTree* key = Member(variable, "key");
      if (key == nullptr || !key->is_string()) continue;
      const std::string segment = ":" + key->get<std::string>();
      const TImportTree* value = Member(variable, "value");
      // The constant is added even when the URL has no such segment. Entries without a text key
      // are skipped above and raise no error.
      AddVariable({key->get<std::string>(), value != nullptr ? ValueText(*value) : std::string(), &variable});
      for (std::size_t at = url.find(segment); at != std::string::npos; at = url.find(segment, at + 1)) {
        const std::size_t end = at + segment.size();
        // Only a whole segment counts: it must follow "/" and end at "/", "?", "#" or the end of
        // the URL. With the key "id", "/users/:id/posts" becomes "/users/{{id}}/posts", while
        // "/:idx" stays, and so does a port, whose colon follows the host.
        if (at > 0 && url[at - 1] == '/' && (end == url.size() || url.find_first_of("/?#", end) == end)) {
          url.replace(at, segment.size(), "{{" + key->get<std::string>() + "}}");
        }
      }
    }
    return url;
  }

  // Adds at most one Authorization line. A type other than bearer and basic leaves a notice, so
  // the rest of the request is still imported.
  template <typename Tokens>
  void Authorization(const TImportTree& auth, const std::string& path, const std::string& name,
                     std::vector<std::string>& headers, const Tokens& tokens) {
    const std::optional<std::string> type = TextMember(auth, "type", path);
    if (!type || *type == "noauth") return;
    // The settings lie in the member named after the type, so "bearer" looks in auth.bearer. In
    // the list form the first pair with the key wins; a missing field comes back as nullopt, which
    // the callers below turn into empty text.
    const auto field = [&](std::string_view key) -> std::optional<std::string> {
      const TImportTree* list = Member(auth, *type);
      if (list == nullptr) return std::nullopt;
      if (list->is_object()) {  // the form of v2.0
        const TImportTree* value = Member(*list, key);
        return value != nullptr ? std::optional(ValueText(*value)) : std::nullopt;
      }
      if (!list->is_array()) return std::nullopt;
      for (const TPair& pair : Pairs(*list, path + "." + *type)) {
        if (pair.Key == key) return pair.Value;
      }
      return std::nullopt;
    };
    if (*type == "bearer") {
      headers.push_back("Authorization: Bearer " + tokens(field("token").value_or("")));
    } else if (*type == "basic") {
      const std::string credentials = field("username").value_or("") + ":" + field("password").value_or("");
      // A token inside Base64 could no longer be found and replaced when the request is sent, so
      // credentials with a variable are reported and not encoded.
      if (credentials.find("{{") != std::string::npos) {
        Notice(
            name,
            "Basic 认证的用户名或密码含变量，程序没有在 Base64 前展开的记号：Authorization 未写入，请在请求头里填写");
      } else {
        // The encoded bytes are the UTF-8 text of the document: "user:pass" gives "dXNlcjpwYXNz".
        headers.push_back("Authorization: Basic " + text::Base64Encode(credentials));
      }
    } else {
      Notice(name, "认证方式 " + *type + " 未导入");
    }
  }

  // Fills record.Parameters and proposes a Content-Type through `type`, which Request uses only if
  // no header gives one. A disabled body, mode "none" and a mode that is not imported leave both
  // untouched.
  template <typename Tokens>
  void Body(const TImportTree& body, const std::string& path, records::RequestRecord& record,
            std::optional<std::string>& type, const Tokens& tokens) {
    if (!body.is_object()) throw WrongKind(path, "对象");
    if (Disabled(body)) return;
    const std::optional<std::string> mode = TextMember(body, "mode", path);
    if (!mode || *mode == "none") return;
    if (*mode == "raw") {
      record.Parameters = tokens(TextMember(body, "raw", path).value_or(""));
      type = std::string(LanguageType(RawLanguage(body)));
    } else if (*mode == "urlencoded") {
      std::string params;
      if (const TImportTree* list = ArrayMember(body, "urlencoded", path)) {
        for (const TPair& pair : Pairs(*list, path + ".urlencoded")) {
          // Tokens go in before the escaping, while the braces of {{name}} are still as written.
          params += (params.empty() ? "" : "&") + import_text::FormEscaped(tokens(pair.Key)) + "=" +
                    import_text::FormEscaped(tokens(pair.Value));
        }
      }
      record.Parameters = params;
      // The entry is picked by position: 0 for urlencoded here and 3 for form-data below.
      // Reordering kContentTypes would change the type these bodies get.
      type = std::string(kContentTypes[0]);
    } else if (*mode == "formdata") {
      if (const TImportTree* list = ArrayMember(body, "formdata", path)) {
        record.Parameters = FormData(*list, path + ".formdata", record.Name, tokens);
      }
      type = std::string(kContentTypes[3]);
    } else {
      Notice(record.Name, "请求体 " + *mode + " 未导入");
    }
  }

  // Reads options.raw.language; a gap at any level, or a value that is not text, falls back to
  // "text" and raises no error.
  static std::string RawLanguage(const TImportTree& body) {
    const TImportTree* options = Member(body, "options");
    const TImportTree* raw = options != nullptr ? Member(*options, "raw") : nullptr;
    const TImportTree* language = raw != nullptr ? Member(*raw, "language") : nullptr;
    return language != nullptr && language->is_string() ? language->get<std::string>() : "text";
  }

  // The text fields as they are; the first file field as the upload, whose file is to be chosen.
  template <typename Tokens>
  std::string FormData(const TImportTree& list, const std::string& path, const std::string& name,
                       const Tokens& tokens) {
    std::string params;
    // Set by the first file field. A text field, a file field f and a file field g give
    // "a=1&f=#files#", with one notice to choose the file for f and one that g was left out.
    bool file = false;
    for (const TPair& pair : Pairs(list, path)) {
      const TImportTree* kind = Member(*pair.Entry, "type");
      std::string value = tokens(pair.Value);
      if (kind != nullptr && kind->is_string() && kind->get<std::string>() == "file") {
        if (file) {
          Notice(name, "文件字段 " + pair.Key + " 未导入：一条记录只带一个文件");
          continue;
        }
        file = true;
        value = "#files#";
        Notice(name, "文件字段 " + pair.Key + " 需在表单里选择文件");
      }
      params += (params.empty() ? "" : "&") + tokens(pair.Key) + "=" + value;
    }
    return params;
  }

  // Not owned; it must outlive the reader.
  TImportedRequests& result_;
  // Shared by all folders, so a name is unique in the whole import and not just within its folder.
  import_text::TRecordNames names_;
};

}  // namespace

// The collection goes first: Environment moves the constants found so far behind its own. An
// EImportError from either step passes to the caller.
TImportedRequests ImportPostmanCollection(const TImportTree& collection, const TImportTree* environment) {
  TImportedRequests result;
  TPostmanReader reader(result);
  reader.Collection(collection);
  if (environment != nullptr) reader.Environment(*environment);
  return result;
}

}  // namespace quillmox::request
