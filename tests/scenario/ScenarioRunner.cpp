#include "ScenarioRunner.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace scenario {
namespace {

// Writes the script to a temporary file; returns its path.
std::string writeScript(const std::string& script) {
  // A test may point TMPDIR at a missing folder for the player's sake.
  std::error_code missing;
  std::filesystem::path folder = std::filesystem::temp_directory_path(missing);
  if (missing) folder = "/tmp";
  std::string pattern = (folder / "scenario-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("scenario: mkstemp failed");
  close(fd);
  std::ofstream(pattern, std::ios::binary) << script;
  return pattern;
}

std::vector<std::string> splitLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

Background::Background(const std::string& script, const RunOptions& options)
    : scriptPath_(writeScript(script)) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!options.user.empty()) {
    const passwd* user = getpwnam(options.user.c_str());
    if (!user) throw std::runtime_error("scenario: no user " + options.user);
    uid = user->pw_uid;
    gid = user->pw_gid;
    ::chmod(scriptPath_.c_str(), 0644);
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("scenario: pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("scenario: fork failed");
  if (pid_ == 0) {
    if (!options.user.empty()) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        _exit(126);
      // Root's own folders are not the other user's.
      unsetenv("XDG_RUNTIME_DIR");
      setenv("HOME", "/tmp", 1);
    }
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(IMPORTATION_SCENARIO_PLAYER, IMPORTATION_SCENARIO_PLAYER,
          scriptPath_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  output_ = pipeFds[0];
  reader_ = std::thread([this] { read(); });
}

Background::~Background() {
  if (!waited_) {
    signal(SIGKILL);
    wait();
  }
  std::remove(scriptPath_.c_str());
}

void Background::read() {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    printed_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
  close(output_);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool Background::waitForLine(std::string_view prefix,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto found = [&] {
    std::size_t start = 0;
    while (start < printed_.size()) {
      const std::size_t end = printed_.find('\n', start);
      if (end == std::string::npos) return false;  // a line being written
      if (std::string_view(printed_).substr(start, prefix.size()) == prefix)
        return true;
      start = end + 1;
    }
    return false;
  };
  changed_.wait_for(lock, timeout, [&] { return found() || ended_; });
  return found();
}

void Background::signal(int number) {
  if (pid_ > 0 && !waited_) ::kill(pid_, number);
}

Result Background::wait() {
  if (!waited_) {
    if (reader_.joinable()) reader_.join();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode_ =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    waited_ = true;
  }
  Result result;
  result.exitCode = exitCode_;
  result.output = printed_;
  result.lines = splitLines(printed_);
  return result;
}

Result run(const std::string& script, const RunOptions& options) {
  Background player(script, options);
  return player.wait();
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
