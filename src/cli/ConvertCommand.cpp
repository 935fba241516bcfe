// quillmox-cli convert CODEC: one codec over standard input, with the result panes' rules: UTF-8 in,
// turned into code page 936 ('?' for what GBK lacks), the codec, the result read as code page 936
// and written as UTF-8. --bytes passes raw bytes both ways. Nothing is added to or taken from the
// output (no newline).
#include <algorithm>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "core/app/AtomicFile.h"
#include "core/crypto/AES.h"
#include "core/crypto/CodecTable.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

namespace {

// The help text, its list of codecs read from the codec table.
std::string ConvertUsageText() {
  std::string text =
      "Usage: quillmox-cli convert CODEC [--bytes] [AES OPTIONS] < INPUT > OUTPUT\n"
      "\n"
      "Reads standard input, runs CODEC, writes standard output. The input is UTF-8 text and is\n"
      "turned into GBK ('?' for characters GBK lacks); the result is read as GBK and written as\n"
      "UTF-8. --bytes skips both conversions: raw bytes in and out.\n"
      "\n"
      "CODEC:\n";
  constexpr std::size_t kNameColumn = 18;
  for (const crypto::TCodec& codec : crypto::CodecTable()) {
    text += "  " + std::string(codec.CliName);
    text.append(kNameColumn - std::min(codec.CliName.size(), kNameColumn - 1), ' ');
    text += std::string(codec.CliSummary) + "\n";
  }
  text +=
      "\n"
      "AES OPTIONS (aes-encrypt and aes-decrypt only):\n"
      "  --key TEXT        key text (default 7e1c9a4f2b8d6053); cut or zero-filled to the key size\n"
      "  --key-file FILE   read the key text from FILE (one final line break dropped), which keeps\n"
      "                    it out of the process list\n"
      "  --iv TEXT         IV text of at least 16 bytes; its first 16 count (default 7e1c9a4f2b8d6053)\n"
      "  --bits N          128, 192 or 256 (default 128)\n"
      "  --encoding E      base64 or hex (default base64)\n"
      "\n"
      "Exit status: 0 on success, 1 when the codec fails (its message on standard error), 2 for a\n"
      "usage error.\n";
  return text;
}

struct AesOptions {
  std::optional<std::string> key;
  std::optional<std::string> keyFile;
  std::optional<std::string> iv;
  crypto::TAESKeySize size = crypto::aks128;
  crypto::TAESTextEncoding encoding = crypto::aeBase64;
  bool given = false;
};

// A text typed on the command line, as ANSI text (bytes that are no UTF-8 pass unchanged).
std::string ArgumentToAnsi(const std::string& arg) { return text::FileNameToAnsi(arg); }

std::string KeyFileText(const std::string& path) {
  std::string bytes;
  if (!app::ReadWholeFile(path, bytes)) throw std::runtime_error("Cannot open key file " + ArgumentToAnsi(path));
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return ArgumentToAnsi(bytes);
}

}  // namespace

std::string_view ConvertUsage() {
  static const std::string usage = ConvertUsageText();
  return usage;
}

int RunConvert(std::span<const std::string> args) {
  std::optional<std::string> codecName;
  bool rawBytes = false;
  AesOptions aes;
  for (TArgumentReader reader(args); reader.Next();) {
    const std::string& arg = reader.Name();
    const auto value = [&] { return reader.Value(); };
    if (arg == "--bytes" && !reader.HasInlineValue()) {
      rawBytes = true;
    } else if (arg == "--key") {
      aes.key = value(), aes.given = true;
    } else if (arg == "--key-file") {
      aes.keyFile = value(), aes.given = true;
    } else if (arg == "--iv") {
      aes.iv = value(), aes.given = true;
    } else if (arg == "--bits") {
      const std::string bits = value();
      aes.given = true;
      if (bits == "128")
        aes.size = crypto::aks128;
      else if (bits == "192")
        aes.size = crypto::aks192;
      else if (bits == "256")
        aes.size = crypto::aks256;
      else
        throw UsageError("--bits must be 128, 192 or 256");
    } else if (arg == "--encoding") {
      const std::string encoding = value();
      aes.given = true;
      if (encoding == "base64")
        aes.encoding = crypto::aeBase64;
      else if (encoding == "hex")
        aes.encoding = crypto::aeHex;
      else
        throw UsageError("--encoding must be base64 or hex");
    } else if (reader.IsOption()) {
      throw UsageError("unknown option " + arg);
    } else if (!codecName) {
      codecName = arg;
    } else {
      throw UsageError("more than one codec given");
    }
  }
  if (!codecName) throw UsageError("no codec given");
  const crypto::TCodec* codec = crypto::FindCodecByCliName(*codecName);
  if (codec == nullptr) throw UsageError("unknown codec " + *codecName);
  if (aes.given && !codec->NeedsKey) throw UsageError("the AES options belong to aes-encrypt and aes-decrypt");
  if (aes.key && aes.keyFile) throw UsageError("--key and --key-file exclude each other");

  crypto::TCodecKey key;
  if (codec->NeedsKey) {
    std::string ivText(crypto::kDefaultAESIVText);
    if (aes.key) key.KeyText = ArgumentToAnsi(*aes.key);
    if (aes.keyFile) key.KeyText = KeyFileText(*aes.keyFile);
    if (aes.iv) ivText = ArgumentToAnsi(*aes.iv);
    if (const auto problem = crypto::AESSettingsProblem(key.KeyText, ivText)) {
      WriteStandardError(MessageForTerminal(*problem) + "\n");
      return kExitFailure;
    }
    key.Iv = crypto::IVFromText(ivText);
    key.Size = aes.size;
    key.Encoding = aes.encoding;
  }

  std::string input = ReadStandardInput();
  if (!rawBytes) {
    std::u16string unicode;
    if (!text::DecodeUtf8(input, unicode)) {
      WriteStandardError("quillmox-cli convert: standard input is not UTF-8 text (--bytes reads raw bytes)\n");
      return kExitFailure;
    }
    input = text::UnicodeToAnsi(unicode);
  }
  std::string output = codec->Run(input, key);
  if (!rawBytes) output = text::AnsiToUtf8(output);
  WriteStandardOutput(output);
  return kExitOk;
}

}  // namespace quillmox::cli
