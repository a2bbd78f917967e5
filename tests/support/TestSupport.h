#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder removed at the end of the test. World-writable so that the
// loopback server (running as its own user) can create files in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "importation-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    ::chmod(path_.c_str(), 0777);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Host of the Firebird server the test command started on loopback, or
// empty when none (server tests then skip).
inline std::string testServer() {
  const char* server = std::getenv("IMPORTATION_TEST_SERVER");
  return server ? server : "";
}

// "host:path" for a database reached through the loopback server.
inline std::string throughServer(const std::string& path) {
  return testServer() + ":" + path;
}

#define SKIP_WITHOUT_SERVER()                                               \
  do {                                                                      \
    if (testsupport::testServer().empty())                                  \
      GTEST_SKIP() << "no Firebird server on loopback (IMPORTATION_TEST_SERVER)"; \
  } while (0)

// The real GEDCOM trees shared beside the project; empty when absent.
inline std::string sharedData(const std::string& name) {
  std::filesystem::path path = std::filesystem::path(IMPORTATION_SHARED_DATA) / name;
  return std::filesystem::exists(path) ? path.string() : "";
}

}  // namespace testsupport
