// mkpicture: makes a picture file from its text description, or shows the
// pictures of a picture file in characters.
//   mkpicture DESCRIPTION OUTPUT    write OUTPUT (written whole or not at all)
//   mkpicture --show PICTUREFILE    draw every picture ('.' 0, 1, 2, '#' 3)
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/terminal_text.hpp"
#include "tools/picture_maker.hpp"

namespace {

bool ReadAll(const std::string& path, std::string& text, velkor::files::InputKind kind) {
  std::string problem;
  std::optional<std::string> bytes = velkor::files::ReadHostFile(path, kind, &problem);
  if (!bytes) {
    std::cerr << "mkpicture: cannot read " << velkor::ForTerminal(problem) << "\n";
    return false;
  }
  text = std::move(*bytes);
  return true;
}

// Written whole or not at all, so a failed run never leaves half a picture
// file in the battery.
bool WriteAll(const std::string& path, const std::string& text) {
  try {
    velkor::files::WriteHostFileAtomically(path, text);
    return true;
  } catch (const velkor::FatalError& e) {
    std::cerr << "mkpicture: cannot write " << velkor::ForTerminal(e.what()) << "\n";
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::tools;
  if (argc == 3 && std::string(argv[1]) == "--show") {
    std::string text;
    if (!ReadAll(argv[2], text, velkor::files::InputKind::Picture)) return 1;
    try {
      const PictureFileContents file = ReadPictureFile(text, argv[2]);
      std::cout << argv[2] << ": " << file.width << "x" << file.height << " pixels, "
                << file.pictures.size() << " pictures of " << file.last_word + 1 << " words\n";
      for (size_t k = 0; k < file.pictures.size(); ++k)
        std::cout << "picture " << k + 1 << "\n" << PixelsAsText(file.pictures[k]);
    } catch (const PictureError& e) {
      std::cerr << "mkpicture: " << velkor::ForTerminal(e.what()) << "\n";
      return 1;
    }
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: mkpicture DESCRIPTION OUTPUT\n       mkpicture --show PICTUREFILE\n";
    return 2;
  }
  std::string description;
  if (!ReadAll(argv[1], description, velkor::files::InputKind::Text)) return 1;
  try {
    const std::string base = std::filesystem::path(argv[1]).parent_path().string();
    const std::string file = FormatPictureFile(ParseDescription(description, base));
    if (!WriteAll(argv[2], file)) return 1;
  } catch (const PictureError& e) {
    std::cerr << "mkpicture: " << velkor::ForTerminal(std::string(argv[1]) + ": " + e.what()) << "\n";
    return 1;
  }
  return 0;
}
