#pragma once

// A small file system for a test, where root may mount one.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace importtest {

namespace fs = std::filesystem;

// A file system of a few megabytes of its own, unmounted when the test
// ends, on failure too.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, int megabytes) : at_(at) {
    fs::create_directory(at_);
    const std::string options =
        "size=" + std::to_string(megabytes) + "m,mode=0777";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::string file(const std::string& name) const {
    return (at_ / name).string();
  }
  // Takes all the free space but `bytes` with a file of its own; removing
  // it gives the space back.
  void leaveFree(std::uintmax_t bytes) {
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(at_.c_str(), &disk), 0);
    const std::uintmax_t available =
        static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(available, bytes);
    std::ofstream filler(at_ / "remplissage", std::ios::binary);
    const std::string block(1 << 16, 'x');
    for (std::uintmax_t left = available - bytes; left > 0;) {
      const std::size_t n = std::min<std::uintmax_t>(left, block.size());
      filler.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  void giveSpaceBack() { fs::remove(at_ / "remplissage"); }

 private:
  fs::path at_;
  bool mounted_ = false;
};

}  // namespace importtest
