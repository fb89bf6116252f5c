// mkpicture: makes a picture file from its text description, or shows the
// pictures of a picture file in characters.
//   mkpicture DESCRIPTION OUTPUT    write OUTPUT (written whole or not at all)
//   mkpicture --show PICTUREFILE    draw every picture ('.' 0, 1, 2, '#' 3)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

#include "platform/files.hpp"
#include "tools/picture_maker.hpp"

namespace {

bool ReadAll(const std::string& path, std::string& text) {
  std::optional<std::string> bytes = velkor::files::ReadHostFile(path);
  if (!bytes) return false;
  text = std::move(*bytes);
  return true;
}

// Written beside the target and renamed over it, so a failed run never
// leaves half a picture file in the battery.
bool WriteAll(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::tools;
  if (argc == 3 && std::string(argv[1]) == "--show") {
    std::string text;
    if (!ReadAll(argv[2], text)) {
      std::cerr << "mkpicture: cannot read " << argv[2] << "\n";
      return 1;
    }
    try {
      const PictureFileContents file = ReadPictureFile(text, argv[2]);
      std::cout << argv[2] << ": " << file.width << "x" << file.height << " pixels, "
                << file.pictures.size() << " pictures of " << file.last_word + 1 << " words\n";
      for (size_t k = 0; k < file.pictures.size(); ++k)
        std::cout << "picture " << k + 1 << "\n" << PixelsAsText(file.pictures[k]);
    } catch (const PictureError& e) {
      std::cerr << "mkpicture: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: mkpicture DESCRIPTION OUTPUT\n       mkpicture --show PICTUREFILE\n";
    return 2;
  }
  std::string description;
  if (!ReadAll(argv[1], description)) {
    std::cerr << "mkpicture: cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    const std::string base = std::filesystem::path(argv[1]).parent_path().string();
    const std::string file = FormatPictureFile(ParseDescription(description, base));
    if (!WriteAll(argv[2], file)) {
      std::cerr << "mkpicture: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const PictureError& e) {
    std::cerr << "mkpicture: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
