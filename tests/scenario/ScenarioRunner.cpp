#include "ScenarioRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace scenario {
namespace {

// A script file removed when the run is over.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& script) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "scenario-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("scenario: mkstemp failed");
    close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << script;
  }
  ~ScriptFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

Result run(const std::string& script) {
  ScriptFile file(script);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("scenario: pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("scenario: fork failed");
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(IMPORTATION_SCENARIO_PLAYER, IMPORTATION_SCENARIO_PLAYER,
          file.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  Result result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    result.lines.push_back(result.output.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::vector<std::string> linesStartingWith(
    const Result& result, std::initializer_list<std::string_view> prefixes) {
  std::vector<std::string> lines;
  for (const std::string& line : result.lines) {
    for (std::string_view prefix : prefixes) {
      if (std::string_view(line).substr(0, prefix.size()) == prefix) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

}  // namespace scenario
