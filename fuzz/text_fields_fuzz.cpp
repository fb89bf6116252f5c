// The text-field reader under any mix of reads. The first line of the input
// names the reads in turn (L line, T text, i int16, l int32, s single,
// d double), the rest is the file. Every read either takes something or
// throws at the end, so a reader looping "until the end" always stops.
#include <cstdlib>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t cut = input.find('\n');
  const std::string_view reads = cut == std::string_view::npos ? "LTilsd" : input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);
  try {
    NumberFromText(reads);
  } catch (const FatalError&) {
  }
  if (reads.empty()) return 0;
  TextFieldReader reader{std::string(text), "FUZZ.TXT"};
  // Each read takes at least one character, so more reads than characters
  // means one took nothing and a loop over them would never end.
  const size_t most = text.size() + 2;
  for (size_t n = 0; n < most; ++n) {
    try {
      switch (reads[n % reads.size()]) {
        case 'L': reader.ReadLine(); break;
        case 'T': reader.ReadText(); break;
        case 'i': reader.ReadInt16(); break;
        case 'l': reader.ReadInt32(); break;
        case 's': reader.ReadSingle(); break;
        default: reader.ReadDouble(); break;
      }
    } catch (const FatalError& error) {
      if (reader.AtEnd()) return 0;
      // "Overflow" leaves the reader as it was: move on with a line read.
      try {
        reader.ReadLine();
      } catch (const FatalError&) {
        return 0;
      }
    }
    if (reader.AtEnd()) return 0;
  }
  std::abort();
}
