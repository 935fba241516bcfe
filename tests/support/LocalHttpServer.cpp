#include "support/LocalHttpServer.h"

#include <brotli/encode.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillmox::testing {
namespace {

// The server compresses text types on its own for a client that accepts gzip or br, as the session
// does; every route answers with a type it leaves alone, so bodies arrive as the route made them.
constexpr const char* kPlain = "application/octet-stream";

// Header names are compared without regard to case. The sizes are checked first because std::equal
// reads as many characters of b as a has, and the casts keep negative char values away from
// tolower.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Gives the first matching value. A missing header and one with an empty value both give an empty
// string; HasHeader tells them apart.
std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers) {
    if (SameName(key, name)) return value;
  }
  return {};
}

bool TRecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(Headers.begin(), Headers.end(), [&](const auto& entry) { return SameName(entry.first, name); });
}

std::string GzipPlainText() { return "Quillmox gzip body, delivered as it was sent. "; }

// Compresses the whole text in one call. windowBits chooses the wrapper: 15 gives the zlib format
// and 15 + 16 the gzip format.
std::string Deflated(const std::string& plain, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for data that does not shrink: 5000 bytes of input get 256 + 5000 + 5 = 5261. A single
  // Z_FINISH call has to fit everything, so any result but Z_STREAM_END is an error.
  std::string out(256 + plain.size() + plain.size() / 1000, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Runs before the result is checked, so the zlib state is freed on the throwing path too.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string GzipBody() { return Deflated(GzipPlainText(), 15 + 16); }

std::string Brotli(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                            reinterpret_cast<const uint8_t*>(plain.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data())) != BROTLI_TRUE) {
    throw std::runtime_error("BrotliEncoderCompress");
  }
  out.resize(size);
  return out;
}

struct TLocalHttpServer::TImpl {
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<TRecordedRequest> requests;
  // File name to a pair of body and content type, filled by SetBytes.
  std::map<std::string, std::pair<std::string, std::string>> bytes;

  void Record(const httplib::Request& request) {
    TRecordedRequest recorded;
    recorded.Method = request.method;
    recorded.Target = request.target;
    for (const auto& [key, value] : request.headers) {
      // httplib adds these for its own bookkeeping; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      recorded.Headers.emplace(key, value);
    }
    recorded.Body = request.body;
    // The copy is built before the lock is taken, so handler threads hold each other up just for
    // the push.
    std::lock_guard lock(mutex);
    requests.push_back(std::move(recorded));
  }

  // Waits until the server stops or the time is up; true when it stopped.
  bool WaitForStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The lock is released while waiting, so other routes go on. The predicate ignores spurious
    // wake-ups and returns at once when the stop came before the wait.
    return stopped.wait_for(lock, duration, [this] { return stopping; });
  }

  // Every route records its request before it answers, so a test that has its answer finds the
  // request here.
  struct TRecordingRoutes {
    TImpl* impl;
    httplib::Server& server;
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    Handler Wrap(Handler handler) const {
      // Captures the TImpl pointer by value and not this: the TRecordingRoutes object is a local
      // of AddRoutes and is gone when the first request comes.
      return [impl = impl, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        impl->Record(request);
        handler(request, response);
      };
    }
    void Get(const std::string& pattern, Handler handler) const { server.Get(pattern, Wrap(std::move(handler))); }
    void Post(const std::string& pattern, Handler handler) const { server.Post(pattern, Wrap(std::move(handler))); }
    // Every method a request can have, for routes that answer all of them alike.
    void Any(const std::string& pattern, const Handler& handler) const {
      server.Get(pattern, Wrap(handler));
      server.Post(pattern, Wrap(handler));
      server.Put(pattern, Wrap(handler));
      server.Patch(pattern, Wrap(handler));
      server.Delete(pattern, Wrap(handler));
      server.Options(pattern, Wrap(handler));
    }
  };

  void AddRoutes() {
    const TRecordingRoutes s{this, *server};
    AddEchoRoutes(s);
    AddRedirectRoutes(s);
    AddBodyRoutes(s);
    AddSlowRoutes(s);
  }

  // The request as the server saw it.
  void AddEchoRoutes(const TRecordingRoutes& s) {
    const auto echo = [](const httplib::Request& request, httplib::Response& response) {
      std::string text = request.method + " " + request.target + "\n";
      for (const auto& [key, value] : request.headers) {
        if (key.rfind("REMOTE_", 0) == 0 || key.rfind("LOCAL_", 0) == 0) continue;
        text += key + ": " + value + "\n";
      }
      text += "\n" + request.body;
      response.set_content(text, kPlain);
    };
    s.Any("/echo", echo);
    s.Get("/peer", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::to_string(request.remote_port), kPlain);
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("error body " + std::string(request.matches[1]), kPlain);
    });
  }

  // Redirect chains, counted and endless.
  void AddRedirectRoutes(const TRecordingRoutes& s) {
    // Walks start, b, c, d and e through 301, 302, 307, 308 and 303, with one cookie set at each
    // hop, and ends at /echo, which shows the method, body and cookies that survived. The Location
    // takes three forms: a full address, a bare name and an absolute path. Any other word is
    // answered like e.
    const auto chain = [this](const httplib::Request& request, httplib::Response& response) {
      const std::string hop = request.matches[1];
      const std::string origin = scheme + "://127.0.0.1:" + std::to_string(port);
      if (hop == "start") {
        response.status = 301;
        response.set_header("Set-Cookie", "hop301=1; Path=/");
        response.set_header("Location", origin + "/chain/b");
      } else if (hop == "b") {
        response.status = 302;
        response.set_header("Set-Cookie", "hop302=2; Path=/");
        // Relative to /chain/b, so the client has to resolve it to /chain/c.
        response.set_header("Location", "c");
      } else if (hop == "c") {
        response.status = 307;
        response.set_header("Set-Cookie", "hop307=3; Path=/");
        response.set_header("Location", "/chain/d");
      } else if (hop == "d") {
        response.status = 308;
        response.set_header("Set-Cookie", "hop308=4; Path=/");
        response.set_header("Location", "/chain/e");
      } else {
        response.status = 303;
        response.set_header("Set-Cookie", "hop303=5; Path=/");
        response.set_header("Location", "/echo");
      }
      response.set_content("moved", kPlain);
    };
    s.Any(R"(/chain/(\w+))", chain);
    // The number is how many redirects are left: /count/3 leads over 2 and 1 to 0, which is three
    // redirects and four recorded requests.
    s.Get(R"(/count/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      const int left = std::stoi(request.matches[1]);
      if (left == 0) {
        response.set_content("arrived", kPlain);
      } else {
        response.status = 302;
        response.set_header("Location", "/count/" + std::to_string(left - 1));
      }
    });
    // Redirects to itself without end, so the client's own limit has to stop it; the recorded
    // requests show how many hops it made.
    s.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/loop");
    });
    s.Get(R"(/redirect/([\w.\-]+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/bytes/" + std::string(request.matches[1]));
      response.set_content("moved", kPlain);
    });
  }

  // Bodies: stored bytes as they are, chunked, encoded or under a chosen status; cookies set.
  void AddBodyRoutes(const TRecordingRoutes& s) {
    s.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("error body " + std::string(request.matches[1]), kPlain);
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Encoding", "gzip");
      response.set_content(GzipBody(), kPlain);
    });
    s.Get(R"(/slow/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
      WaitForStop(std::chrono::milliseconds(std::stoi(request.matches[1])));
      response.set_content("slow", kPlain);
    });
    const auto trickle = [this](std::chrono::milliseconds pause, httplib::Response& response) {
      response.set_chunked_content_provider(kPlain, [this, pause](size_t, httplib::DataSink& sink) {
        // A write fails once the client has gone; that ends the answer.
        return !WaitForStop(pause) && sink.write(".", 1);
      });
    };
    s.Get("/trickle", [trickle](const httplib::Request&, httplib::Response& response) {
      trickle(std::chrono::milliseconds(100), response);
    });
    s.Get(R"(/trickle/(\d+))", [trickle](const httplib::Request& request, httplib::Response& response) {
      trickle(std::chrono::milliseconds(std::stoul(request.matches[1])), response);
    });
    s.Get(R"(/big/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.matches[1]), 'x'), kPlain);
    });
    s.Get(R"(/bytes/([\w.\-]+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      const auto it = bytes.find(request.matches[1]);
      if (it == bytes.end()) {
        response.status = 404;
        response.set_content("no such bytes", kPlain);
        return;
      }
      response.set_content(it->second.first, it->second.second.c_str());
    });
    s.Get(R"(/chunked/([\w.\-]+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      {
        std::lock_guard lock(mutex);
        const auto it = bytes.find(request.matches[1]);
        if (it == bytes.end()) {
          response.status = 404;
          return;
        }
        body = it->second.first;
      }
      response.set_chunked_content_provider(kPlain, [body](size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) {
          // Several chunks, so the client sees the body arrive in pieces.
          const size_t piece = std::min<size_t>(body.size() - offset, 4096);
          sink.write(body.data() + offset, piece);
        } else {
          sink.done();
        }
        return true;
      });
    });
    s.Get(R"(/error/(\d+)/([\w.\-]+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      const auto it = bytes.find(request.matches[2]);
      response.status = std::stoi(request.matches[1]);
      if (it != bytes.end()) response.set_content(it->second.first, it->second.second.c_str());
    });
    s.Get(R"(/encoded/(\w+)/([\w.\-]+))", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string encoding = request.matches[1];
      std::string body;
      {
        std::lock_guard lock(mutex);
        const auto it = bytes.find(request.matches[2]);
        if (it == bytes.end()) {
          response.status = 404;
          return;
        }
        body = it->second.first;
      }
      if (encoding == "gzip") {
        body = Deflated(body, 15 + 16);
      } else if (encoding == "deflate") {
        body = Deflated(body, 15);
      } else {
        body = "this is no gzip data at all";
      }
      response.set_header("Content-Encoding", encoding == "deflate" ? "deflate" : "gzip");
      response.set_content(body, kPlain);
    });
    s.Get("/setcookie", [](const httplib::Request& request, httplib::Response& response) {
      for (const auto& [key, value] : request.params) response.set_header("Set-Cookie", key + "=" + value + "; Path=/");
      response.set_content("set", kPlain);
    });
  }

  // Answers that stall or trickle until the test is done with them.
  void AddSlowRoutes(const TRecordingRoutes& s) {
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      // The first call sends six bytes, so the client has a status, headers and the start of a
      // body. The next call, at offset 6, waits up to 15 seconds and then breaks the answer off
      // unfinished.
      response.set_chunked_content_provider(kPlain, [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("first ", 6);
          return true;
        }
        WaitForStop(std::chrono::seconds(15));
        return false;
      });
    });
    s.Get(R"(/dribble/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
      const std::chrono::milliseconds pause(std::stoul(request.matches[1]));
      // The lambda is mutable because it counts its pieces between calls. Five pieces of five
      // bytes go out with a pause before each but the first, so /dribble/200 takes at least 800 ms
      // and then ends properly.
      response.set_chunked_content_provider(kPlain, [this, pause, sent = 0](size_t, httplib::DataSink& sink) mutable {
        if (sent == 5) {
          sink.done();
          return true;
        }
        if (sent > 0 && WaitForStop(pause)) return false;
        ++sent;
        sink.write("drip ", 5);
        return true;
      });
    });
    s.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
      // Nothing is sent while the handler runs, not even the status line, so the client waits
      // without a single byte for up to 30 seconds.
      WaitForStop(std::chrono::seconds(30));
      response.set_content("too late", kPlain);
    });
  }

  void Start() {
    AddRoutes();
    // Binding comes before the thread starts, so the port is known to Url and to the redirect
    // routes before a request can be handled.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    // Waits at most about 500 * 5 ms = 2.5 seconds. Returning just when the server runs means that
    // the destructor's stop() meets a running server.
    for (int i = 0; i < 500 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!server->is_running()) throw std::runtime_error("test server did not start");
  }

  // The order matters: waiting handlers are woken first, since the join lasts until the server has
  // finished with them, and /silent alone could hold it for 30 seconds. It also runs when Start
  // throws, because impl_ is complete by then.
  ~TImpl() {
    {
      // Setting the flag under the mutex keeps a handler from missing the wake-up between its
      // check and its wait.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    stopped.notify_all();
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }
};

TLocalHttpServer::TLocalHttpServer() : impl_(std::make_unique<TImpl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  impl_->scheme = "http";
  impl_->Start();
}

TLocalHttpServer::TLocalHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : impl_(std::make_unique<TImpl>()) {
  auto server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
  // is_valid belongs to the concrete server and is asked before Start, so a bad certificate or key
  // is reported as such and not as a failed bind.
  if (!server->is_valid()) throw std::runtime_error("test server: unusable certificate or key");
  impl_->server = std::move(server);
  impl_->scheme = "https";
  impl_->Start();
}

TLocalHttpServer::~TLocalHttpServer() = default;

int TLocalHttpServer::Port() const { return impl_->port; }

std::string TLocalHttpServer::Url(const std::string& path) const {
  return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// Replaces an earlier body of the same name, so a test can change what the next request gets while
// the server runs.
void TLocalHttpServer::SetBytes(const std::string& name, const std::string& body, const std::string& contentType) {
  std::lock_guard lock(impl_->mutex);
  impl_->bytes[name] = {body, contentType};
}

// Gives a copy taken under the lock, which later requests do not change.
std::vector<TRecordedRequest> TLocalHttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void TLocalHttpServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace quillmox::testing
