// The terminal's key decoder over any bytes a terminal may send, fed in the
// pieces a read may split them into: every byte is taken, each key is an
// old key string, and a flush empties what is pending.
#include <cstdlib>

#include "fuzz/fuzz_support.hpp"
#include "platform/terminal/terminal_pc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets where reads split the rest.
  const size_t piece = 1 + data[0] % 7;
  const std::string_view bytes = velkor::fuzz::AsText(data + 1, size - 1);
  velkor::TerminalKeyDecoder decoder;
  size_t keys = 0;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece));
    while (!decoder.Next(false).empty()) ++keys;
  }
  // Each flush takes at least one byte, so this ends; a key is never more
  // than the bytes it came from.
  for (size_t flushes = 0; decoder.Pending(); ++flushes) {
    if (flushes > bytes.size()) std::abort();
    if (!decoder.Next(true).empty()) ++keys;
  }
  if (keys > bytes.size()) std::abort();
  return 0;
}
