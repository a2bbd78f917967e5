#pragma once

// Files of this computer as the program holds them: a descriptor that closes
// itself, and what makes a change in a folder survive a power cut.

#include <filesystem>

namespace files {

// A file descriptor, closed at the end of its scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// Writes what the folder holds to the disk: a rename or a new entry in it
// survives a power cut once this returns.
void syncFolder(const std::filesystem::path& folder);

}  // namespace files
