// quillmox-cli convert CODEC: one codec over standard input, with the result panes' rules: UTF-8 in,
// turned into code page 936 ('?' for what GBK lacks), the codec, the result read as code page 936
// and written as UTF-8. --bytes passes raw bytes both ways. Nothing is added to or taken from the
// output (no newline). Codecs with a streaming form run a piece at a time (ConvertPieces.h).
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/ConvertPieces.h"
#include "core/app/RegularFile.h"
#include "core/crypto/AES.h"
#include "core/crypto/CodecTable.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

// A const object at namespace scope has internal linkage unless declared extern. RunConvert also
// passes the table to its argument reader.
extern const Command kConvertCommand;

namespace {

// Declared ahead because the table stores this function's address while the function itself uses
// the table.
int RunConvert(std::span<const std::string> args);

// The codecs of the codec table, by their command-line names and help lines.
std::span<const TChoice> CodecChoices() {
  // Built once and kept for the life of the program, since the operand table holds a span into
  // this vector.
  static const std::vector<TChoice> choices = [] {
    std::vector<TChoice> list;
    for (const crypto::TCodec& codec : crypto::CodecTable()) list.push_back({codec.CliName, codec.CliSummary});
    return list;
  }();
  return choices;
}

// The texts are empty because the option's own line names the values; the help then prints no
// separate list, while Choice and the completion still use the names.
constexpr TChoice kKeyBits[] = {{"128", ""}, {"192", ""}, {"256", ""}};
constexpr TChoice kAesEncodings[] = {{"base64", ""}, {"hex", ""}};

constexpr TOption kConvertOptions[] = {
    {"--bytes", "", "raw bytes in and out, without the two conversions"},
};

constexpr TOption kAesOptions[] = {
    {"--key", "TEXT", "key text (default 7e1c9a4f2b8d6053); cut or zero-filled to the key size"},
    {"--key-file", "FILE",
     "read the key text from FILE (one final line break dropped), which keeps\n"
     "it out of the process list",
     TCompletion::File},
    {"--iv", "TEXT", "IV text of at least 16 bytes; its first 16 count (default 7e1c9a4f2b8d6053)"},
    {"--bits", "N", "128, 192 or 256 (default 128)", TCompletion::Choice, kKeyBits},
    {"--encoding", "E", "base64 or hex (default base64)", TCompletion::Choice, kAesEncodings},
};

constexpr TOptionGroup kConvertGroups[] = {{"", kConvertOptions},
                                           {"AES OPTIONS (aes-encrypt and aes-decrypt only)", kAesOptions}};

// Filled at program start, as CodecChoices has to run. The command table below stores only this
// array's address and length, so it can still be a compile-time constant, but a static initializer
// in another file must not read the operand through it.
const TOperand kCodecOperand[] = {{"CODEC", TCompletion::Choice, CodecChoices()}};

constexpr TExample kConvertExamples[] = {
    {"convert url-encode-form <<< '中文 a+b'",
     "prints %D6%D0%CE%C4+a%2Bb%0A: the GBK bytes, and the line break that <<< adds"},
    {"convert md5 --bytes < file.bin", "the MD5 of the file's bytes as they are"},
    {"convert aes-encrypt --key-file key.txt --bits 256 --encoding hex < plain.txt",
     "AES-256 of the text, the key read from key.txt, written in hex"},
};

}  // namespace

extern constinit const Command kConvertCommand = {
    "convert",
    "run one text codec over standard input",
    "convert CODEC [--bytes] [AES OPTIONS] < INPUT > OUTPUT",
    "Reads standard input, runs CODEC, writes standard output. The input is UTF-8 text and is\n"
    "turned into GBK ('?' for characters GBK lacks); the result is read as GBK and written as\n"
    "UTF-8. Nothing is added to or taken from the output. The texts of --key, --key-file and --iv\n"
    "are UTF-8 as well and are refused when they are not; with --bytes, one that is not UTF-8 is\n"
    "taken as its raw bytes.",
    kConvertGroups,
    kCodecOperand,
    "Standard input is read and converted a piece at a time (utf8-to-ansi excepted), so an input of\n"
    "any size takes a few MiB of memory. Output is held back until 1 MiB of it is ready: a failure\n"
    "found before that writes nothing, one found later leaves the output of the input before it.",
    "0 on success, 1 when the codec fails (its message on standard error),\n"
    "2 for a usage error.",
    kConvertExamples,
    RunConvert};

namespace {

// The optionals tell an option that was not given from one given as empty text. The flag given
// records that an AES option appeared at all, so even "--bits 128", which repeats the default, is
// refused for a codec without a key.
struct AesOptions {
  std::optional<std::string> key;
  std::optional<std::string> keyFile;
  std::optional<std::string> iv;
  crypto::TAESKeySize size = crypto::aks128;
  crypto::TAESTextEncoding encoding = crypto::aeBase64;
  bool given = false;
};

// A key or IV text as ANSI text. With --bytes, bytes that are no UTF-8 pass unchanged, as the input
// does; otherwise such a text is refused, naming where it came from.
std::string KeyText(std::string_view source, const std::string& text, bool rawBytes) {
  return rawBytes ? text::FileNameToAnsi(text) : TextArgument(source, text);
}

std::string KeyFileText(const std::string& path, bool rawBytes) {
  std::string bytes;
  // A named pipe or a device (/dev/zero) would hang the read or fill the memory.
  if (!app::ReadRegularFile(path, app::kMaxKeyFileBytes, bytes)) {
    throw std::runtime_error("Cannot open key file " + text::FileNameToAnsi(path));
  }
  // LF goes before CR so that a Windows line end counts as one break: "k\r\n" becomes "k". Of
  // "k\n\n" one LF remains part of the key. A lone final CR is dropped too.
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return KeyText("the text of --key-file", bytes, rawBytes);
}

// A codec without a streaming form, over the whole of standard input at once. False when standard input
// is not UTF-8 text.
bool ConvertWhole(const crypto::TCodec& codec, const crypto::TCodecKey& key, bool rawBytes) {
  std::string input = ReadStandardInput();
  if (!rawBytes) {
    std::u16string unicode;
    if (!text::DecodeUtf8(input, unicode)) return false;
    input = text::UnicodeToAnsi(unicode);
  }
  std::string output = codec.Run(input, key);
  if (!rawBytes) output = text::AnsiToUtf8(output);
  WriteStandardOutput(output);
  return true;
}

int RunConvert(std::span<const std::string> args) {
  std::optional<std::string> codecName;
  bool rawBytes = false;
  AesOptions aes;
  for (TArgumentReader reader(args, kConvertCommand); reader.Next();) {
    const std::string& arg = reader.Name();
    const auto value = [&] { return reader.Value(); };
    if (arg == "--bytes") {
      rawBytes = true;
    } else if (arg == "--key") {
      aes.key = value(), aes.given = true;
    } else if (arg == "--key-file") {
      aes.keyFile = value(), aes.given = true;
    } else if (arg == "--iv") {
      aes.iv = value(), aes.given = true;
    } else if (arg == "--bits") {
      const std::string bits = reader.Choice();
      aes.given = true;
      aes.size = bits == "256" ? crypto::aks256 : bits == "192" ? crypto::aks192 : crypto::aks128;
    } else if (arg == "--encoding") {
      aes.encoding = reader.Choice() == "hex" ? crypto::aeHex : crypto::aeBase64;
      aes.given = true;
    } else if (reader.IsOption()) {
      throw std::logic_error("option " + arg + " is in the table but not read");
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
    if (aes.key) key.KeyText = KeyText("--key", *aes.key, rawBytes);
    if (aes.keyFile) key.KeyText = KeyFileText(*aes.keyFile, rawBytes);
    if (aes.iv) ivText = KeyText("--iv", *aes.iv, rawBytes);
    if (const auto problem = crypto::AESSettingsProblem(key.KeyText, ivText)) {
      WriteErrorLine("convert", MessageForTerminal(*problem));
      return kExitFailure;
    }
    key.Iv = crypto::IVFromText(ivText);
    key.Size = aes.size;
    key.Encoding = aes.encoding;
  }

  const bool wellFormed =
      codec->Stream != nullptr ? ConvertInPieces(*codec, key, rawBytes) : ConvertWhole(*codec, key, rawBytes);
  if (!wellFormed) {
    WriteErrorLine("convert", "standard input is not UTF-8 text (--bytes reads raw bytes)");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

}  // namespace quillmox::cli
