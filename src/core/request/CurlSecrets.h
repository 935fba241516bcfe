#pragma once
// The secret constants of a curl command: their values are never written in it, each stands as a
// reference to its shell variable ("$TOKEN"), which the user sets before running the command and
// which quillmox-cli reads the same value from.
#include <optional>
#include <string>
#include <vector>

#include "core/request/RunEnvironment.h"

namespace quillmox::request {

class TCurlSecretWords {
 public:
  // The secrets must outlive the object.
  explicit TCurlSecretWords(const std::vector<TSecretConstant>& secrets);

  // The bash word of `value` with each secret value in it (as ANSI text, or as UTF-8 where the
  // command holds the UTF-8 form) written "$VARIABLE" and the bytes around quoted; none when no
  // secret value is in it.
  std::optional<std::string> Word(const std::string& value);
  // Comment lines (UTF-8) naming the variables the words so far refer to.
  std::vector<std::string> Notes() const;

 private:
  const std::vector<TSecretConstant>& secrets_;
  std::vector<std::string> forms_;   // the values looked for
  std::vector<std::size_t> owners_;  // the secret of each form
  std::vector<bool> used_;
};

// The --resolve arguments for the hosts map of a command that goes to host:port first: a mapping
// of one port for that port; one of every port for 80 and 443, and for the target's port when it
// names the target's host (each entry of curl's needs a port, and a redirect may go elsewhere).
std::vector<std::string> CurlResolveArguments(const std::vector<records::THostMapping>& hosts, std::string_view host,
                                              int port);

}  // namespace quillmox::request
