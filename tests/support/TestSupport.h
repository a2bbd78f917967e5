#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <concepts>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

namespace testsupport {

// Who may reach the files of a TempDir. Which engine opens a plain path is
// not the folder's doing but the client configuration's of the process (see
// localServerClient()).
enum class Reach {
  Server,   // every account: a server or a program running as another
            // account creates and opens files there
  Private,  // this account only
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

// "host/port" of the Firebird server the test command started on loopback
// for the run, or empty when none (server tests then skip).
inline std::string testServer() {
  const char* server = std::getenv("IMPORTATION_TEST_SERVER");
  return server ? server : "";
}

// "host/port:path" for a database reached through the run's server.
inline std::string throughServer(const std::string& path) {
  return testServer() + ":" + path;
}

// The test command gives every test process a client configuration in
// which a plain path finds no server, so the engine inside the process opens
// it. This one (a FIREBIRD folder) sends a plain path to the run's server
// instead, as the server of this computer would take it on its own port:
// for the processes of the tests of that route. Empty when the run has no
// server.
inline std::string localServerClient() {
  const char* folder = std::getenv("IMPORTATION_TEST_LOCAL_SERVER");
  return folder && !testServer().empty() ? folder : "";
}

#define SKIP_WITHOUT_SERVER()                                              \
  do {                                                                     \
    if (testsupport::testServer().empty())                                 \
      GTEST_SKIP() << "needs the Firebird server of a test run "           \
                      "(IMPORTATION_TEST_SERVER, set by scripts/test.sh)"; \
  } while (0)

#define SKIP_WITHOUT_LOCAL_SERVER()                                    \
  do {                                                                 \
    if (testsupport::localServerClient().empty())                      \
      GTEST_SKIP()                                                     \
          << "needs the Firebird server of a test run in the role "    \
             "of this computer's server (IMPORTATION_TEST_SERVER, "    \
             "IMPORTATION_TEST_LOCAL_SERVER, set by scripts/test.sh)"; \
  } while (0)

// How the program under test reaches a database: by a plain path that no
// server takes (the engine inside the program opens it), by a plain path
// that the run's server takes in the role of this computer's server, or by
// "host/port:path" through the run's server.
enum class Route { Embedded, LocalServer, Server };

// Shown for GetParam() in the test list and in failures.
inline void PrintTo(Route route, std::ostream* os) {
  *os << (route == Route::Embedded      ? "Embedded"
          : route == Route::LocalServer ? "LocalServer"
                                        : "Server");
}

// Where the test puts a route's files: where the run's server can reach
// them, or, embedded, where it cannot, so that plain paths stay embedded.
inline Reach reachOf(Route route) {
  return route == Route::Embedded ? Reach::Private : Reach::Server;
}

// A route the run lacks skips the test, saying why.
#define SKIP_WITHOUT_ROUTE(route)                   \
  do {                                              \
    if ((route) == testsupport::Route::LocalServer) \
      SKIP_WITHOUT_LOCAL_SERVER();                  \
    else if ((route) == testsupport::Route::Server) \
      SKIP_WITHOUT_SERVER();                        \
  } while (0)

// The name of a case of a TEST_P, which ctest's test name ends with: a
// case's `name` (a word in CamelCase), a route, or the parts of a
// combination joined by "_". For the name generator of
// INSTANTIATE_TEST_SUITE_P: testsupport::CaseName().
inline std::string nameOf(Route route) { return testing::PrintToString(route); }

template <typename Case>
requires requires(const Case& c) { std::string(c.name); }
std::string nameOf(const Case& c) { return std::string(c.name); }

template <typename... Parts>
std::string nameOf(const std::tuple<Parts...>& parts) {
  return std::apply(
      [](const auto& first, const auto&... rest) {
        return (nameOf(first) + ... + ("_" + nameOf(rest)));
      },
      parts);
}

struct CaseName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return nameOf(info.param);
  }
};

// Running a program as another account takes root.
#define SKIP_UNLESS_ROOT()                                                \
  do {                                                                    \
    if (::geteuid() != 0)                                                 \
      GTEST_SKIP() << "needs root to run the program as another account"; \
  } while (0)

}  // namespace testsupport
