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
#include <string_view>
#include <utility>
#include <vector>

namespace scenario {
namespace {

namespace fs = std::filesystem;

// Writes the script to a temporary file (in `folder` when given); returns its
// path.
std::string writeScript(const std::string& script, fs::path folder = {}) {
  // A test may point TMPDIR at a missing folder for the player's sake.
  std::error_code missing;
  if (folder.empty()) folder = fs::temp_directory_path(missing);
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

// The client configuration (a FIREBIRD folder) the player runs with.
std::string clientConfiguration(const RunOptions& options) {
  if (!options.localServer) {
    const char* folder = std::getenv("FIREBIRD");
    return folder ? folder : "";
  }
  const char* folder = std::getenv("IMPORTATION_TEST_LOCAL_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error(
        "scenario: the run has no server in the role of the local server");
  return folder;
}

// A folder under /tmp that `user` reaches, owned by root, with the player,
// the client configuration and folders of the user's own for the engine's
// locks and temporary files: the build and the run's folders may lie in
// folders only this account enters.
fs::path reachableCopies(const passwd& user, const std::string& firebird) {
  if (::geteuid() != 0)
    throw std::runtime_error("scenario: running as another account needs root");
  std::string pattern = "/tmp/importation-player-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("scenario: mkdtemp failed");
  const fs::path folder = pattern;
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  fs::copy_file(IMPORTATION_SCENARIO_PLAYER, folder / "importation-scenario");
  if (!firebird.empty())
    fs::copy(firebird, folder / "firebird",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* own : {"lock", "tmp", "data"}) {
    fs::create_directory(folder / own);
    if (::chown((folder / own).c_str(), user.pw_uid, user.pw_gid) != 0)
      throw std::runtime_error("scenario: chown failed");
  }
  return folder;
}

// A lock folder of the player's own, under the run's. The engine keeps
// mutexes shared between processes in the files of its lock folder, and one
// that a process killed in its middle leaves taken hangs every engine that
// uses the folder after it: the players are the processes the tests kill.
// Two engines still refuse to open one file together: that lock is on the
// file itself.
std::string ownLockFolder() {
  const char* run = std::getenv("FIREBIRD_LOCK");
  std::string pattern =
      std::string(run && *run ? run : "/tmp") + "/player-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("scenario: mkdtemp failed");
  return pattern;
}

// This process's environment with `changes` (name, value) made, for a
// child's execve: nothing that allocates may run after the fork.
std::vector<std::string> environmentWith(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    bool changed = false;
    for (const auto& [name, value] : changes)
      changed =
          changed || (text.substr(0, name.size()) == name &&
                      text.size() > name.size() && text[name.size()] == '=');
    if (!changed) entries.emplace_back(text);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

Background::Background(const std::string& script, const RunOptions& options) {
  std::string firebird = clientConfiguration(options);
  std::string player = IMPORTATION_SCENARIO_PLAYER;
  uid_t uid = 0;
  gid_t gid = 0;
  if (!options.user.empty()) {
    const passwd* user = getpwnam(options.user.c_str());
    if (!user) throw std::runtime_error("scenario: no user " + options.user);
    uid = user->pw_uid;
    gid = user->pw_gid;
    const fs::path folder = reachableCopies(*user, firebird);
    reachable_ = folder.string();
    player = (folder / "importation-scenario").string();
    if (!firebird.empty()) firebird = (folder / "firebird").string();
    scriptPath_ = writeScript(script, folder);
    ::chmod(scriptPath_.c_str(), 0644);
  } else {
    scriptPath_ = writeScript(script);
    lockFolder_ = ownLockFolder();
  }
  std::vector<std::pair<std::string, std::string>> changes;
  if (!firebird.empty()) changes.emplace_back("FIREBIRD", firebird);
  if (!reachable_.empty()) {
    // Root's own folders are not the other user's.
    changes.emplace_back("XDG_RUNTIME_DIR", "");
    changes.emplace_back("HOME", "/tmp");
    changes.emplace_back("FIREBIRD_LOCK", reachable_ + "/lock");
    changes.emplace_back("FIREBIRD_TMP", reachable_ + "/tmp");
    changes.emplace_back("XDG_DATA_HOME", reachable_ + "/data");
  } else {
    changes.emplace_back("FIREBIRD_LOCK", lockFolder_);
  }
  if (!options.dataHome.empty())
    changes.emplace_back("XDG_DATA_HOME", options.dataHome);
  std::vector<std::string> environment = environmentWith(changes);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> command = options.wrapper;
  command.push_back(player);
  command.push_back(scriptPath_);
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("scenario: pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("scenario: fork failed");
  if (pid_ == 0) {
    if (!options.user.empty() &&
        (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(126);
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (options.wrapper.empty()) {
      execve(player.c_str(), argv.data(), envp.data());
    } else {
      // A group of its own: the wrapper and the player it starts can be
      // signalled together, without asking the system which is whose child.
      setpgid(0, 0);
      execvpe(argv[0], argv.data(), envp.data());
    }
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
  std::error_code ec;
  if (!reachable_.empty()) fs::remove_all(reachable_, ec);
  if (!lockFolder_.empty()) fs::remove_all(lockFolder_, ec);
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

void Background::signalAll(int number) {
  if (pid_ > 0 && !waited_) ::kill(-pid_, number);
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
