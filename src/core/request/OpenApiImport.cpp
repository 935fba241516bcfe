#include "core/request/OpenApiImport.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/request/FormLists.h"
#include "core/request/Methods.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

using import_text::AddNotice;

EImportError Missing(const std::string& path) { return EImportError(text::Gbk("缺少字段 ") + text::Utf8ToAnsi(path)); }
EImportError WrongKind(const std::string& path, std::string_view kind) {
  return EImportError(text::Gbk("字段 ") + text::Utf8ToAnsi(path) + text::Gbk(" 应为" + std::string(kind)));
}

const TImportTree* Member(const TImportTree& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string Text(const TImportTree* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A value as a URL, a header or a constant takes it: text as it is, anything else as JSON.
std::string ValueText(const TImportTree& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, TImportTree::error_handler_t::replace);
}

constexpr std::array<std::string_view, 8> kOperations = {"get",     "put",  "post",  "delete",
                                                         "options", "head", "patch", "trace"};
constexpr int kMaxReferences = 32;  // a chain of $ref to $ref
constexpr int kMaxSchemaDepth = 16;

class TOpenApiReader {
 public:
  TOpenApiReader(const TImportTree& document, TImportedRequests& result) : document_(document), result_(result) {}

  void Read(const std::optional<std::string>& server) {
    if (!document_.is_object()) throw WrongKind("(document)", "对象");
    const TImportTree* named = Member(document_, "openapi");
    if (named == nullptr) throw Missing("openapi");
    const std::string version = ValueText(*named);
    if (!version.starts_with("3.")) throw EImportError(text::Gbk("不支持的 OpenAPI 版本 ") + text::Utf8ToAnsi(version));
    if (const TImportTree* info = Member(document_, "info")) {
      result_.EnvironmentName = import_text::RecordName(text::Utf8ToAnsi(Text(Member(*info, "title"))));
    }
    base_ = server ? *server : FirstServer();
    while (base_.ends_with('/')) base_.pop_back();
    if (!base_.starts_with("http://") && !base_.starts_with("https://")) {
      AddNotice(result_.Notices, {},
                text::Gbk("服务器地址不是完整的 http(s) 地址：") + text::Utf8ToAnsi(base_) +
                    text::Gbk("，可用 --server 指定"));
    }
    const TImportTree* paths = Member(document_, "paths");
    if (paths == nullptr) throw Missing("paths");
    if (!paths->is_object()) throw WrongKind("paths", "对象");
    for (const auto& [path, item] : paths->items()) {
      const std::string at = "paths." + path;
      const TImportTree& resolved = Resolved(item, at);
      if (!resolved.is_object()) throw WrongKind(at, "对象");
      for (const std::string_view method : kOperations) {
        if (const TImportTree* operation = Member(resolved, method)) {
          Operation(path, method, resolved, *operation, at + "." + std::string(method));
        }
      }
    }
  }

 private:
  std::string FirstServer() {
    const TImportTree* servers = Member(document_, "servers");
    if (servers == nullptr || !servers->is_array() || servers->empty()) return {};
    const TImportTree& first = (*servers)[0];
    std::string url = Text(Member(first, "url"));
    if (const TImportTree* variables = Member(first, "variables"); variables != nullptr && variables->is_object()) {
      for (const auto& [name, variable] : variables->items()) {
        const TImportTree* value = Member(variable, "default");
        const std::string token = "{" + name + "}";
        for (std::size_t at = url.find(token); value != nullptr && at != std::string::npos; at = url.find(token, at)) {
          const std::string replacement = ValueText(*value);
          url.replace(at, token.size(), replacement);
          at += replacement.size();
        }
      }
    }
    return url;
  }

  // The value a "$ref" names, followed through further ones; only references within the document.
  const TImportTree& Resolved(const TImportTree& value, const std::string& path) {
    const TImportTree* at = &value;
    for (int hops = 0; at->is_object() && at->contains("$ref"); ++hops) {
      if (hops == kMaxReferences) throw EImportError(text::Gbk("$ref 循环：") + text::Utf8ToAnsi(path));
      at = &Referenced(Text(Member(*at, "$ref")), path);
    }
    return *at;
  }

  const TImportTree& Referenced(const std::string& reference, const std::string& path) {
    if (!reference.starts_with("#/")) {
      throw EImportError(text::Gbk("只能解析文档内的 $ref：") + text::Utf8ToAnsi(path + " -> " + reference));
    }
    try {
      return document_.at(TImportTree::json_pointer(reference.substr(1)));
    } catch (const nlohmann::json::exception&) {
      throw EImportError(text::Gbk("$ref 指向不存在的字段：") + text::Utf8ToAnsi(path + " -> " + reference));
    }
  }

  // An example of a parameter or a media type: `example`, the first of `examples`, else its schema's.
  std::optional<TImportTree> Example(const TImportTree& owner, const std::string& path) {
    if (const TImportTree* example = Member(owner, "example")) return *example;
    if (const TImportTree* examples = Member(owner, "examples"); examples != nullptr && examples->is_object()) {
      for (const auto& [name, example] : examples->items()) {
        const TImportTree& resolved = Resolved(example, path + ".examples." + name);
        if (const TImportTree* value = Member(resolved, "value")) return *value;
      }
    }
    if (const TImportTree* schema = Member(owner, "schema")) {
      const TImportTree& resolved = Resolved(*schema, path + ".schema");
      if (const TImportTree* example = Member(resolved, "example")) return *example;
      if (const TImportTree* value = Member(resolved, "default")) return *value;
      if (const TImportTree* values = Member(resolved, "enum");
          values != nullptr && values->is_array() && !values->empty()) {
        return (*values)[0];
      }
    }
    return std::nullopt;
  }

  // A value of the schema's shape: its example or default when it has one, else its required
  // properties' values. A schema met again within itself, or nested too deep, gives null.
  TImportTree Built(const TImportTree& schema, const std::string& path, int depth, std::vector<std::string>& within) {
    if (depth > kMaxSchemaDepth) return nullptr;
    std::string reference;
    const TImportTree* at = &schema;
    if (const TImportTree* ref = Member(schema, "$ref")) {
      reference = Text(ref);
      if (std::find(within.begin(), within.end(), reference) != within.end()) return nullptr;
      at = &Resolved(schema, path);
    }
    if (!reference.empty()) within.push_back(reference);
    TImportTree value = BuiltResolved(*at, path, depth, within);
    if (!reference.empty()) within.pop_back();
    return value;
  }

  TImportTree BuiltResolved(const TImportTree& schema, const std::string& path, int depth,
                            std::vector<std::string>& within) {
    if (!schema.is_object()) return nullptr;
    if (const TImportTree* example = Member(schema, "example")) return *example;
    if (const TImportTree* value = Member(schema, "default")) return *value;
    if (const TImportTree* all = Member(schema, "allOf"); all != nullptr && all->is_array()) {
      TImportTree merged = TImportTree::object();
      for (std::size_t i = 0; i < all->size(); ++i) {
        TImportTree part = Built((*all)[i], path + ".allOf[" + std::to_string(i) + "]", depth + 1, within);
        if (part.is_object()) merged.update(part);
      }
      return merged;
    }
    for (const std::string_view choice : {"oneOf", "anyOf"}) {
      if (const TImportTree* options = Member(schema, choice);
          options != nullptr && options->is_array() && !options->empty()) {
        return Built((*options)[0], path + "." + std::string(choice) + "[0]", depth + 1, within);
      }
    }
    std::string type = Text(Member(schema, "type"));
    if (const TImportTree* types = Member(schema, "type"); types != nullptr && types->is_array()) {
      for (const TImportTree& named : *types) {
        if (named.is_string() && named.get<std::string>() != "null") {
          type = named.get<std::string>();
          break;
        }
      }
    }
    if (type.empty() && Member(schema, "properties") != nullptr) type = "object";
    if (type == "string") return "";
    if (type == "integer" || type == "number") return 0;
    if (type == "boolean") return false;
    if (type == "array") return TImportTree::array();
    if (type != "object") return nullptr;
    TImportTree object = TImportTree::object();
    const TImportTree* properties = Member(schema, "properties");
    const TImportTree* required = Member(schema, "required");
    if (properties == nullptr || required == nullptr || !required->is_array()) return object;
    for (const TImportTree& name : *required) {
      if (!name.is_string()) continue;
      const TImportTree* property = Member(*properties, name.get<std::string>());
      object[name.get<std::string>()] =
          property != nullptr ? Built(*property, path + ".properties." + name.get<std::string>(), depth + 1, within)
                              : TImportTree();
    }
    return object;
  }

  struct TParameter {
    std::string Name;
    std::string In;
    const TImportTree* Object = nullptr;
    std::string Path;
  };

  // The path item's parameters, then the operation's, which replace one of the same name and place.
  std::vector<TParameter> Parameters(const TImportTree& item, const TImportTree& operation, const std::string& itemPath,
                                     const std::string& operationPath) {
    std::vector<TParameter> parameters;
    const auto add = [&](const TImportTree& owner, const std::string& ownerPath) {
      const TImportTree* list = Member(owner, "parameters");
      if (list == nullptr) return;
      if (!list->is_array()) throw WrongKind(ownerPath + ".parameters", "数组");
      for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string at = ownerPath + ".parameters[" + std::to_string(i) + "]";
        const TImportTree& parameter = Resolved((*list)[i], at);
        const TImportTree* name = Member(parameter, "name");
        if (name == nullptr) throw Missing(at + ".name");
        if (!name->is_string()) throw WrongKind(at + ".name", "文本");
        const TImportTree* in = Member(parameter, "in");
        if (in == nullptr) throw Missing(at + ".in");
        TParameter read{name->get<std::string>(), Text(in), &parameter, at};
        const auto same = std::find_if(parameters.begin(), parameters.end(), [&](const TParameter& before) {
          return before.Name == read.Name && before.In == read.In;
        });
        if (same != parameters.end()) {
          *same = std::move(read);
        } else {
          parameters.push_back(std::move(read));
        }
      }
    };
    add(item, itemPath);
    add(operation, operationPath);
    return parameters;
  }

  void Operation(const std::string& path, std::string_view method, const TImportTree& item,
                 const TImportTree& operation, const std::string& at) {
    if (!operation.is_object()) throw WrongKind(at, "对象");
    records::RequestRecord record;
    std::string upper(method);
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    const std::string id = Text(Member(operation, "operationId"));
    record.Name = names_.Unique(import_text::RecordName(text::Utf8ToAnsi(id.empty() ? upper + " " + path : id)));
    record.ParamCharset = records::TParamCharset::Utf8;
    record.Method = upper;
    const bool known = std::any_of(kRequestMethods.begin(), kRequestMethods.end(),
                                   [&](const TRequestMethod& row) { return row.Name == upper; });
    if (!known) AddNotice(result_.Notices, record.Name, text::Gbk("程序不发 " + upper + " 请求，已改为 GET"));
    if (!known) record.Method = "GET";

    std::string target = path;
    std::string query;
    std::vector<std::string> headers;
    std::string cookies;
    for (const TParameter& parameter : Parameters(item, operation, "paths." + path, at)) {
      const std::optional<TImportTree> example = Example(*parameter.Object, parameter.Path);
      const std::string value = example ? ValueText(*example) : std::string();
      if (parameter.In == "path") {
        const std::string token = "{" + parameter.Name + "}";
        for (std::size_t found = target.find(token); found != std::string::npos; found = target.find(token, found)) {
          target.replace(found, token.size(), "#" + parameter.Name + "#");
        }
        import_text::AddConstant(result_.Constants, text::Utf8ToAnsi("#" + parameter.Name + "#"),
                                 text::Utf8ToAnsi(value));
      } else if (parameter.In == "query") {
        query += (query.empty() ? "" : "&") + import_text::FormEscaped(text::Utf8ToAnsi(parameter.Name)) + "=" +
                 import_text::FormEscaped(text::Utf8ToAnsi(value));
      } else if (parameter.In == "header") {
        headers.push_back(text::Utf8ToAnsi(parameter.Name + ": " + value));
      } else if (parameter.In == "cookie") {
        cookies += (cookies.empty() ? "" : "; ") + text::Utf8ToAnsi(parameter.Name + "=" + value);
      } else {
        throw WrongKind(parameter.Path + ".in", " path、query、header 或 cookie");
      }
    }
    record.Url = text::Utf8ToAnsi(base_) + text::Utf8ToAnsi(target) + (query.empty() ? "" : "?" + query);
    if (!cookies.empty()) headers.push_back("Cookie: " + cookies);
    if (const TImportTree* body = Member(operation, "requestBody"))
      Body(Resolved(*body, at + ".requestBody"), at + ".requestBody", record, headers);
    if (Member(operation, "security") != nullptr || Member(document_, "security") != nullptr) {
      AddNotice(result_.Notices, record.Name, text::Gbk("安全要求（security）未导入，请自行加上认证请求头"));
    }
    for (const std::string& line : headers) record.Headers += (record.Headers.empty() ? "" : "\r\n") + line;
    result_.Records.push_back(std::move(record));
  }

  void Body(const TImportTree& body, const std::string& at, records::RequestRecord& record,
            std::vector<std::string>& headers) {
    const TImportTree* content = Member(body, "content");
    if (content == nullptr || !content->is_object() || content->empty()) return;
    const auto first = content->begin();
    const std::string& type = first.key();
    const TImportTree& media = first.value();
    const std::string mediaPath = at + ".content." + type;
    std::optional<TImportTree> example = Example(media, mediaPath);
    if (!example) {
      std::vector<std::string> within;
      if (const TImportTree* schema = Member(media, "schema"))
        example = Built(*schema, mediaPath + ".schema", 0, within);
    }
    const std::string lower = text::LowerAscii(type);
    bool listed = false;
    for (const std::string_view item : kContentTypes) {
      if (lower == item) {
        record.ContentType = std::string(item);
        listed = true;
      }
    }
    if (!listed) headers.push_back(text::Utf8ToAnsi("Content-Type: " + type));
    if (!example || example->is_null()) return;
    const bool form = lower == kContentTypes[0] || lower == kContentTypes[3];
    if (form && example->is_object()) {
      std::string params;
      for (const auto& [name, value] : example->items()) {
        const std::string text = lower == kContentTypes[0]
                                     ? import_text::FormEscaped(text::Utf8ToAnsi(ValueText(value)))
                                     : text::Utf8ToAnsi(ValueText(value));
        params += (params.empty() ? "" : "&") + text::Utf8ToAnsi(name) + "=" + text;
      }
      record.Parameters = params;
    } else {
      record.Parameters = text::Utf8ToAnsi(ValueText(*example));
    }
  }

  const TImportTree& document_;
  TImportedRequests& result_;
  import_text::TRecordNames names_;
  std::string base_;
};

}  // namespace

TImportedRequests ImportOpenApiDocument(const TImportTree& document, const std::optional<std::string>& server) {
  TImportedRequests result;
  TOpenApiReader(document, result).Read(server);
  return result;
}

}  // namespace quillmox::request
