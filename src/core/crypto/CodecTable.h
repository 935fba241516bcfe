#pragma once
// The one list of the text codecs that both front ends offer: the window's conversion menu
// (PopupMemoB) and `quillmox-cli convert` build their items and names from this table alone, so a
// new codec is its function and one row here. The table stands in crypto/ because its rows reach
// the AES and MD5 codecs as well as those of text/.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/AES.h"
#include "core/text/StreamCodec.h"

namespace quillmox::crypto {

// What the rows that need a key read (the AES pair); the other rows ignore it. Each front end fills
// it from its own settings after checking them with AESSettingsProblem: the window from its AES
// group, the command line from its options.
struct TCodecKey {
  std::string KeyText = std::string(kDefaultAESKeyText);
  TAESBlock Iv{};
  TAESKeySize Size = aks128;
  TAESTextEncoding Encoding = aeBase64;
};

struct TCodec {
  std::string_view Name;        // the codec's function, as the code names it
  std::string_view CliName;     // quillmox-cli convert CODEC
  std::string_view CliSummary;  // its line in the command's help
  // The window's menu item: its object name and its caption (UTF-8, the leading blank and the "→"
  // included; the menu turns the arrow round over the right pane). Both empty: command line only.
  std::string_view MenuItem;
  std::string_view MenuCaption;
  bool NeedsKey;  // reads the TCodecKey
  // ANSI text (or bytes) in, ANSI text (or bytes) out; throws when the input cannot be converted.
  std::string (*Run)(std::string_view input, const TCodecKey& key);
  // The same codec fed its input a piece at a time, writing to `sink` (text/StreamCodec.h); null for
  // a codec whose output needs the whole input (Utf8ToAnsi: any ill-formed byte empties the result).
  std::unique_ptr<text::TStreamCodec> (*Stream)(const TCodecKey& key, text::IByteSink& sink);
};

// Every codec, in the order of the window's menu and of the command's help.
std::span<const TCodec> CodecTable();

// The row of this command-line name or menu item, or null.
const TCodec* FindCodecByCliName(std::string_view name);
const TCodec* FindCodecByMenuItem(std::string_view item);

}  // namespace quillmox::crypto
