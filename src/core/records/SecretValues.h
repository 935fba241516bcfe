#pragma once
// The values of the constants marked 机密, which Config.ini never holds: the window keeps them in
// the desktop's secret store (one entry holding all of them, TSecretValues::Text), the command line
// reads them from environment variables named after the constants (ShellVariableName).
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::records {

// Where a run finds the value of a secret constant of a table (the base table for an empty
// `table`). Called from the run's thread.
class ISecretSource {
 public:
  virtual ~ISecretSource() = default;
  virtual std::optional<std::string> SecretValue(std::string_view table, std::string_view name) const = 0;
};

// The window's secret values, shared by the window and the threads of its runs. Tables and names
// match regardless of the case of ASCII letters, as they do in Config.ini.
class TSecretValues : public ISecretSource {
 public:
  std::optional<std::string> SecretValue(std::string_view table, std::string_view name) const override;
  void Set(std::string_view table, std::string_view name, std::string value);
  void Erase(std::string_view table, std::string_view name);
  void RenameConstant(std::string_view table, std::string_view oldName, std::string_view newName);
  void RenameTable(std::string_view oldTable, std::string_view newTable);
  void EraseTable(std::string_view table);

  // All values as one text for the secret store, and back. Load replaces what was held; a text
  // that is not one leaves nothing held and returns false.
  std::string Text() const;
  bool Load(std::string_view text);

 private:
  struct TEntry {
    std::string Table;
    std::string Name;
    std::string Value;
  };
  std::vector<TEntry>::iterator Find(std::string_view table, std::string_view name);

  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
};

// The shell variable a secret constant stands for in a curl command, and which quillmox-cli reads
// its value from: the ASCII letters and digits of the name in upper case, every run of other
// characters one '_', none at either end ("#token#" → TOKEN, "#api-key#" → API_KEY). A name that
// leaves nothing, or one that would start with a digit, is SECRET_ followed by that, or by the
// name's bytes but '#' in hexadecimal when nothing is left ("#1#" → SECRET_1, "#令牌#" → SECRET_C1EEC5C6).
std::string ShellVariableName(std::string_view constantName);

}  // namespace quillmox::records
