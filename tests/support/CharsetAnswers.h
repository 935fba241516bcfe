#pragma once
// Answers in the charsets the program's users meet, each with the text it holds: the peers of the
// tests of automatic decoding (core, command line and window alike serve them from the test HTTP
// server, /bytes/NAME).
#include <string>
#include <vector>

namespace quillmox::testing {

struct TCharsetAnswer {
  std::string Name;         // the route's name
  std::string What;         // for failure messages
  std::string ContentType;  // as the server sends it
  std::string Body;         // the bytes
  std::string Utf8;         // the text they hold
  std::string Charset;      // the charset the status line names
  std::string Source;       // and where it came from (UTF-8)
};

// The six answers that every front end shows alike: UTF-8 JSON with a charset, GBK HTML declared
// in the header, GBK HTML declared only in a meta tag, gb2312 declared, UTF-8 with a BOM and no
// declaration, and GB18030 four-byte characters among others.
inline std::vector<TCharsetAnswer> SixCharsetAnswers() {
  return {
      {"utf8-json", "UTF-8 JSON with a charset", "application/json; charset=utf-8",
       "{\"msg\":"
       "\"\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x8C\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C"
       "\"}",
       "{\"msg\":\"中文测试，你好世界\"}", "UTF-8", "Content-Type"},
      {"gbk-header", "GBK HTML declared in the header", "text/html; charset=gbk",
       "<html><body>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7</body></html>",
       "<html><body>中文测试，你好世界</body></html>", "GBK", "Content-Type"},
      {"gbk-meta", "GBK HTML declared only in a meta tag", "text/html",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=gbk\"></head><body>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7</body></"
       "html>",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=gbk\"></head><body>中文测试，你好世界</body></html>",
       "GBK", "meta"},
      {"gb2312", "gb2312 declared", "text/html; charset=GB2312",
       "<p>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7</p>", "<p>中文测试，你好世界</p>",
       "GBK", "Content-Type"},
      {"utf8-bom", "UTF-8 with a BOM and no declaration", "text/plain",
       "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x8C\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96"
       "\xE7\x95\x8C",
       "中文测试，你好世界", "UTF-8", "BOM"},
      {"gb18030", "a GB18030 four-byte character", "text/plain; charset=GB18030",
       "\x95"
       "4\xB2"
       "5\xD2\xB0\xBC\xD2\xA3\xBA\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\x98"
       "5\xEE"
       "7",
       "𠮷野家：中文测试，你好世界𪚥", "GB18030", "Content-Type"},
  };
}

// Big5 and Shift_JIS declared in the header, EUC-KR (hangul, which code page 936 lacks), and a GBK
// page that declares nothing.
inline std::vector<TCharsetAnswer> MoreCharsetAnswers() {
  return {
      {"big5", "Big5 declared in the header", "text/html; charset=big5",
       "<p>\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5\xA1"
       "A\xA7"
       "A\xA6n\xA5@\xAC\xC9</p>",
       "<p>中文測試，你好世界</p>", "Big5", "Content-Type"},
      {"shift-jis", "Shift_JIS declared in the header", "text/plain; charset=Shift_JIS",
       "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83"
       "e\x83X\x83g",
       "日本語のテスト", "Shift_JIS", "Content-Type"},
      {"euc-kr", "EUC-KR, hangul through four-byte sequences", "text/plain; charset=euc-kr",
       "\xC7\xD1\xB1\xB9\xBE\xEE \xC5\xD7\xBD\xBA\xC6\xAE", "한국어 테스트", "EUC-KR", "Content-Type"},
      {"gbk-guess", "GBK that declares nothing", "text/html",
       "<html><head><title>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xD2\xB3\xC3\xE6</title></"
       "head><body><p>"
       "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xC3\xBB\xD3\xD0\xC9\xF9\xC3\xF7\xB1\xE0\xC2\xEB\xB5\xC4\xBC\xF2\xCC\xE5\xD6"
       "\xD0\xCE\xC4\xD2\xB3\xC3\xE6\xA3\xAC\xB7\xFE\xCE\xF1\xC6\xF7\xBA\xCD\xD2\xB3\xC3\xE6\xB6\xBC\xC3\xBB\xD3\xD0"
       "\xCB\xB5\xC3\xF7\xCB\xFC\xD3\xC3\xB5\xC4\xCA\xC7\xC4\xC4\xD2\xBB\xD6\xD6\xB1\xE0\xC2\xEB\xA1\xA3</p></body></"
       "html>",
       "<html><head><title>中文测试页面</title></"
       "head><body><p>这是一个没有声明编码的简体中文页面，服务器和页面都没有说明它用的是哪一种编码。</p></body></html>",
       "GB18030", "猜测"},
  };
}

}  // namespace quillmox::testing
