// A small tmpfs mounted on a folder for one test, to see what a writer does
// when the disk fills up. Mounting needs root; where it is refused the test
// skips itself.
#pragma once

#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace velkor::testing {

class SmallDisk {
 public:
  // `kilobytes` of tmpfs (a whole number of 4 KiB pages) on `folder`, which
  // is made when missing.
  SmallDisk(std::filesystem::path folder, int kilobytes) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }

  // Takes all but `room` bytes (a multiple of 4096) with a file of its own.
  void LeaveRoom(int kilobytes_total, int room) {
    std::FILE* file = std::fopen((folder_ / "filler").c_str(), "wb");
    const std::string block(4096, 'x');
    for (int left = kilobytes_total * 1024 - room; left > 0; left -= 4096)
      std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace velkor::testing
