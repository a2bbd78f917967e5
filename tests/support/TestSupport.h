#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Who may reach the files of a TempDir.
enum class Reach {
  Server,   // world-writable: the loopback server (running as its own user)
            // creates and opens files there, so plain paths go through it
  Private,  // this user only: the server cannot open a file there, so a
            // plain path falls through to the embedded engine
};

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  explicit TempDir(Reach reach = Reach::Server,
                   const std::filesystem::path& parent =
                       std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "importation-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    ::chmod(path_.c_str(), reach == Reach::Server ? 0777 : 0700);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const {
    return (path_ / name).string();
  }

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

#define SKIP_WITHOUT_SERVER()                                            \
  do {                                                                   \
    if (testsupport::testServer().empty())                               \
      GTEST_SKIP()                                                       \
          << "no Firebird server on loopback (IMPORTATION_TEST_SERVER)"; \
  } while (0)

// The real GEDCOM trees shared beside the project; empty when absent.
inline std::string sharedData(const std::string& name) {
  std::filesystem::path path =
      std::filesystem::path(IMPORTATION_SHARED_DATA) / name;
  return std::filesystem::exists(path) ? path.string() : "";
}

}  // namespace testsupport
