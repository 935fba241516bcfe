#pragma once
// A curl command, as the browsers' developer tools copy it, read into the request form.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Records.h"

namespace quillmox::request {

// The form's values for the command; all ANSI text.
struct TCurlImport {
  std::string Method = "GET";  // an item of the method list
  std::string Url;
  std::string UserAgent;
  std::string Referer;
  std::string ContentType;  // an item of the Content-Type list, empty for none (an upload of -T)
  std::string Headers;      // the 请求头 field: "Name: value" lines, CR LF between
  std::string Params;
  std::string UploadFile;
  records::TParamCharset ParamCharset = records::TParamCharset::Gbk;  // 参数编码
  // What the form cannot hold or holds otherwise than curl would send it, one line each.
  std::vector<std::string> Notices;
};

// A command that cannot be read: no curl command, no URL, a quote left open. what() is ANSI text.
class ECurlImportError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads the first command of the text (UTF-8, as pasted) by the rules of bash or of the command
// prompt, whichever the text uses (text::GuessShell), and takes from curl's options: -X, -H, -A,
// -e, -b, -u, -d/--data, --data-ascii, --data-raw, --data-binary, --data-urlencode, --json, -T, -F,
// --form-string, -G, -I, --url, --oauth2-bearer, --request-target (a path; the session sends no
// other target); --compressed, -L, --http1.1, -g and --path-as-is
// are what the program does anyway. Every other option is listed in Notices, with what else the
// form changes:
// - The URL's fragment ('#' and what follows) is dropped, as curl never sends it.
// - The files of -d @file, --data-binary @file, --data-urlencode name@file and -T file are read (at
//   most kMaxCurlDataFileBytes, CurlDataFile.h) into the parameter text as curl sends them: -d
//   without their line ends, the others as they are; -T makes a PUT and adds the file's name to a
//   URL whose path ends in '/'. A file that is not there, no regular file, too large, unreadable
//   or holding a NUL byte is named in a notice and sends nothing, as curl sends nothing of a file
//   it cannot read.
//   A parameter text with a lone LF or CR, or blanks at its ends, gets a notice too: the program
//   sends its line ends as CR LF and trims it. Standard input ("@-", "-T -") is read only from a
//   printf '%s' WORD | before curl, as the program's own commands pipe a large body in.
// - User-Agent and Referer go to their fields, a Content-Type of the list to its list, a header with
//   the value of the session's fixed profile nowhere (it is sent anyway), any other Content-Type and
//   every other header to the 请求头 field; Host and Content-Length are left to the program.
// - The cookies of -b go to the 请求头 field as one Cookie line, as curl sends them (all -b joined
//   by ';', none when -H gives a Cookie header), so that they stay with the request when it is
//   saved, loaded and copied as curl, and never enter the shared jar.
// - A multipart body copied by a browser with a file part becomes the form's multipart parameters
//   (the file named in the upload field, as browsers leave out its content); -F parts likewise, a
//   quoted-printable part (as this program's own commands have them) decoded. -F fields of text
//   alone become an application/x-www-form-urlencoded body of the same fields, written %XX, as the
//   session sends a multipart body only with an upload file.
// - The bytes of the arguments are UTF-8 from the shell. When the URL, the body and the header
//   values hold UTF-8 that is not ASCII and no other bytes from 0x80 (a browser's command), 参数编码
//   is UTF-8 and they go in as GBK text that is sent as those bytes again; the session then writes
//   the URL's and a form body's bytes from 0x80 as %XX, which a notice says. Otherwise 参数编码 is
//   GBK and bytes that are no UTF-8 (a $'\xHH' of a command this program wrote for a GBK record)
//   are taken as they are, a non-ASCII parameter text of UTF-8 goes in as one #utf8…# token so
//   that it is still sent as UTF-8 (as GBK text when that cannot be), other fields as GBK text.
//   User-Agent and Referer are GBK text with either.
TCurlImport ImportCurlCommand(std::string_view command);

// The same for a command already split into its words (UTF-8), the arguments after "curl": what
// another format (a HAR file's entry) is read into, so that it is imported by the same rules.
TCurlImport ImportCurlArguments(std::span<const std::string> arguments);

// The imported request as the request form holds it: a clean form (no save name, one run) with
// the command's method, URL, headers, parameters and upload file.
records::RequestRecord RecordOfImport(const TCurlImport& imported);

}  // namespace quillmox::request
