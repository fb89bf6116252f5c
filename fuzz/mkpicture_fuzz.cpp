// mkpicture's inputs: a picture description whose "png" pictures name
// pic.png, and that PNG. The input is the description, then a line "=png="
// and the PNG's bytes. With no such line the whole input is also read back
// as a picture file (mkpicture --show).
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "tools/picture_maker.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t cut = input.find("\n=png=\n");
  const std::string description(input.substr(0, cut));
  if (cut == std::string_view::npos) {
    try {
      const tools::PictureFileContents file = tools::ReadPictureFile(description, "fuzz.rtn");
      for (const tools::Pixels& pixels : file.pictures) tools::PixelsAsText(pixels);
    } catch (const tools::PictureError&) {
    }
    fuzz::WriteFile("pic.png", "");
  } else {
    fuzz::WriteFile("pic.png", input.substr(cut + 7));
  }
  try {
    tools::FormatPictureFile(tools::ParseDescription(description, "."));
  } catch (const tools::PictureError&) {
  }
  return 0;
}
