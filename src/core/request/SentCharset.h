#pragma once
// What 参数编码 (records/ParamCharset.h) makes of a send's texts. They stay ANSI text up to the
// send, as the log shows them, and their tokens were expanded for the charset (Expansion.h);
// these are the bytes the session and the curl command are handed in their place. With GBK those
// are the texts themselves. With UTF-8 they are the texts' UTF-8: raw in a body and in header values,
// and in the request target, where the session writes every byte from 0x80 as %XX; in an
// application/x-www-form-urlencoded body only the bytes from 0x80 become %XX, as browsers send a
// form, so that an '&', '=' or "%XX" typed goes out as typed. A multipart body is not among them:
// its parts are UTF-8 with either charset (Multipart.h), made from the ANSI text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/ParamCharset.h"
#include "core/request/ExtraHeaders.h"

namespace quillmox::request {

using records::TParamCharset;

// The Content-Type a request carries: the first extra header of that name, as it takes the form's
// place, else the form's own.
std::string SentContentType(std::string_view formContentType, const std::vector<TExtraHeader>& headers);

// The media type, before any parameter, is application/x-www-form-urlencoded, application/json or
// a type ending in "+json"; letter case ignored.
bool IsFormUrlEncodedType(std::string_view contentType);
bool IsJsonType(std::string_view contentType);

// One send's request target and body as they go out: for a send with a body (`withBody`) the URL
// and the parameters, for one without the URL with the parameters joined to it, and no body. With
// GBK nothing is copied but that join; the object must not outlive the texts.
class TSentRequest {
 public:
  TSentRequest(TParamCharset charset, std::string_view contentType, bool withBody, bool multipart, std::string_view url,
               std::string_view params);
  TSentRequest(const TSentRequest&) = delete;
  TSentRequest& operator=(const TSentRequest&) = delete;

  std::string_view Target() const { return made_.Target ? *made_.Target : url_; }
  std::string_view Body() const { return made_.Body ? *made_.Body : params_; }

 private:
  struct TMade {
    std::optional<std::string> Target;
    std::optional<std::string> Body;
  };
  std::string_view url_;
  std::string_view params_;
  TMade made_;
};

// The extra headers with their values as they go out.
std::vector<TExtraHeader> SentHeaders(std::vector<TExtraHeader> headers, TParamCharset charset);

// A JSON body (by `contentType`) of these parameters would not be UTF-8, as JSON must be: GBK is
// chosen and the parameters hold bytes from 0x80 that are no well-formed UTF-8. Text that a #utf8
// token made UTF-8 throughout is right as it stands.
bool JsonBodyWantsUtf8(TParamCharset charset, std::string_view contentType, std::string_view params);

// The log's one line for such a run (ANSI text).
const std::string& JsonCharsetHint();

}  // namespace quillmox::request
