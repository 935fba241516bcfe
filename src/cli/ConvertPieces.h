#pragma once
// quillmox-cli convert for a codec with a streaming form: standard input read and converted a piece at
// a time, so that an input of any size takes a few MiB of memory.
#include "core/crypto/CodecTable.h"

namespace quillmox::cli {

// Runs the codec's streaming form from standard input to standard output, with the conversions from
// UTF-8 and back around it unless `rawBytes`. False when standard input is not UTF-8 text; a codec's
// failure is thrown. The fault reported is the one the whole-text run reports for the same input, since
// all of standard input is read first there: its not being UTF-8 before any codec error.
//
// Output is held back until 1 MiB of it is ready. A fault found before that leaves no output, as the
// whole-text run did; one found later leaves what had been written and, after it, what the input
// before the fault gave.
bool ConvertInPieces(const crypto::TCodec& codec, const crypto::TCodecKey& key, bool rawBytes);

}  // namespace quillmox::cli
