// Picture files, read for either kind of slot, and the rows drawn from them.
#include "common/errors.hpp"
#include "examiner/examination/picture_file.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(fuzz::AsText(data, size));
  for (PictureUse use : {PictureUse::Primary, PictureUse::Interference}) {
    try {
      const PictureFile file = ParsePictureFile(bytes, "FUZZ.RTN", use);
      SizeClassOf(file.Width);
      for (const auto& picture : file.Pictures) PictureRowBytes(picture);
    } catch (const FatalError&) {
    }
  }
  return 0;
}
