#pragma once
// The Public Suffix List (libpsl), which keeps a cookie from being set for a whole registry such as
// ".org", ".com.cn" or "github.io". Every suffix of the list counts, those its private section names
// for hosting services as well as the registries', as curl counts them; so does the list's "*" rule,
// which makes every top-level name the list lacks (".test", "localhost") a suffix of its own.
#include <memory>
#include <string_view>

struct psl_ctx_st;

namespace quillmox::request {

class TPublicSuffixList {
 public:
  // The distribution's list (the publicsuffix package, as curl reads it), or the copy built into
  // libpsl when that cannot be loaded; loaded on first use, once for the process.
  static const TPublicSuffixList& Shared();

  TPublicSuffixList(const TPublicSuffixList&) = delete;
  TPublicSuffixList& operator=(const TPublicSuffixList&) = delete;
  ~TPublicSuffixList();

  // Whether the domain (ANSI text, letters in any case, no leading dot) is a public suffix. An IP
  // address is none.
  bool IsPublicSuffix(std::string_view domain) const;

  // Whether a Domain attribute `domain`, which `host` domain-matches, would reach beyond the site
  // of `host`: `domain` is the host's longest public suffix or lies above it ("org" for
  // "www.example.org", "his.name" for "a.forgot.his.name", where "forgot.his.name" is a suffix).
  // RFC 6265 section 5.3 step 5 refuses such a cookie unless `domain` is the host itself. False for
  // an IP address.
  bool ReachesPastSite(std::string_view host, std::string_view domain) const;

 private:
  struct TFree {
    void operator()(psl_ctx_st* list) const;
  };
  TPublicSuffixList();

  std::unique_ptr<psl_ctx_st, TFree> loaded_;
  const psl_ctx_st* list_ = nullptr;  // loaded_, or libpsl's own copy; none when neither is there
};

}  // namespace quillmox::request
