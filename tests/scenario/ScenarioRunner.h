#pragma once

// Runs the scenario player (importation-scenario) on a script and captures
// what it printed, for end-to-end tests written as tables.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace scenario {

struct Result {
  int exitCode = 0;  // 128 + the signal when a signal ended the player
  std::vector<std::string> lines;
  std::string output;
};

struct RunOptions {
  // Another account the player runs as (the test runs as root), as a user of
  // the program who owns neither the databases nor their folders. The player,
  // the script and the client configuration are copied where that account
  // reaches them.
  std::string user{};
  // A plain path goes through the run's server, in the role of the server of
  // this computer (testsupport::localServerClient()); otherwise the player's
  // plain paths find no server and its own engine opens them.
  bool localServer = false;
  // The user's data folder (XDG_DATA_HOME), where the program keeps its
  // records of import runs; the run's own when empty.
  std::string dataHome{};
  // A command the player runs under, its arguments before the player's (a
  // tracer that holds one of its calls); the player is then its child.
  std::vector<std::string> wrapper{};
};

// A player running in the background: what it prints can be waited for, and
// it can be sent a signal.
class Background {
 public:
  explicit Background(const std::string& script,
                      const RunOptions& options = {});
  ~Background();  // a player still running is killed
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits until a line starting with `prefix` was printed; false when the
  // player ended or the time ran out first.
  bool waitForLine(std::string_view prefix, std::chrono::milliseconds timeout);
  void signal(int number);
  // The player and the wrapper it runs under, together.
  void signalAll(int number);
  // The process started: the player, or the wrapper it runs under.
  pid_t pid() const { return pid_; }
  // Waits for the end of the player: what it printed and how it ended.
  Result wait();

 private:
  void read();

  std::string reachable_;   // the copies for another account, removed after
  std::string lockFolder_;  // the engine's locks of this player, removed after
  std::string scriptPath_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string printed_;
  bool ended_ = false;
  bool waited_ = false;
  int exitCode_ = 0;
};

// Writes the script to a temporary file, runs the player on it, captures
// stdout. The player's stderr goes to the test's stderr.
Result run(const std::string& script, const RunOptions& options = {});

// The lines of `result` that start with one of the prefixes (e.g.
// {"status:", "message:"}).
std::vector<std::string> linesStartingWith(
    const Result& result, std::initializer_list<std::string_view> prefixes);

}  // namespace scenario
