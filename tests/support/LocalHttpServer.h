#pragma once
// An HTTP or HTTPS server inside the test process on 127.0.0.1 with a port chosen by the system.
// Its routes cover what the HTTP session has to cope with:
//   /echo                 200, the request's method, target, headers and body as text (every method;
//                         a HEAD gets the head of what a GET gets)
//   /status/404, /status/500   that status with a body
//   /peer                 200, the port the request came from: a connection of its own per port
//   /chain/start          301 -> /chain/b (302) -> c (307) -> /chain/d (303) -> /echo, each hop
//                         setting a cookie hopN=N; one Location is absolute, one relative; every method
//   /count/N              302 to /count/N-1 until 0, which answers 200 "arrived"
//   /loop                 302 to itself, forever
//   /gzip                 GzipBody() with Content-Encoding: gzip
//   /stall                headers and a first chunk, then silence until the server stops
//   /dribble/<ms>         five chunks, <ms> milliseconds apart
//   /slow/MS              "slow" after MS milliseconds
//   /trickle              one byte every 100 ms until the client goes or the server stops: an
//                         answer that neither ends nor falls silent
//   /trickle/MS           the same, a byte every MS milliseconds
//   /big/N                N bytes of 'x'
//   /bytes/NAME           whatever SetBytes gave for NAME (letters, digits, "_", "-" and "."), 404 when none
//   /chunked/NAME         the same bytes chunked, so the answer announces no length
//   /redirect/NAME        302 to /bytes/NAME
//   /setcookie?A=B        Set-Cookie: A=B; Path=/
//   /error/CODE/NAME      status CODE with the bytes and type SetBytes gave for NAME
//   /silent               reads the request and says nothing until the server stops
//   /encoded/ENC/NAME     the bytes of NAME compressed, with Content-Encoding: ENC (gzip or deflate);
//                         ENC "broken" sends Content-Encoding: gzip over bytes that are no gzip data
// Every request is recorded. Answers carry a content type that the server does not compress, except
// /bytes/NAME given a text type: the server compresses those itself (br or gzip), as servers do.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillmox::testing {

struct TRecordedRequest {
  std::string Method;
  std::string Target;                               // path and query as the server received them
  std::multimap<std::string, std::string> Headers;  // names as sent
  std::string Body;

  // The value of the first header of this name (compared without case), or "" when there is none.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class TLocalHttpServer {
 public:
  // Plain HTTP.
  TLocalHttpServer();
  // HTTPS with this certificate chain and key (PEM files).
  TLocalHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~TLocalHttpServer();
  TLocalHttpServer(const TLocalHttpServer&) = delete;
  TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

  int Port() const;
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" followed by the path.
  std::string Url(const std::string& path) const;

  void SetBytes(const std::string& name, const std::string& body,
                const std::string& contentType = "application/octet-stream");

  std::vector<TRecordedRequest> Requests() const;
  void ClearRequests();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The bytes the /gzip route sends and the text they inflate to.
std::string GzipBody();
// The text compressed by zlib: windowBits 15 gives a zlib stream, 15 + 16 a gzip one.
std::string Deflated(const std::string& plain, int windowBits);
std::string GzipPlainText();
// The text compressed as a brotli stream.
std::string Brotli(const std::string& plain);

}  // namespace quillmox::testing
