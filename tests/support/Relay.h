#pragma once

// The tests' handle on the relay program (RelayMain.cpp): started for a
// test, told to go silent and to answer again, ended with the test.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

extern char** environ;

namespace testsupport {

class Relay {
 public:
  // Relays 127.0.0.1:serverPort, each chunk held delayMs each way.
  explicit Relay(int serverPort, double delayMs = 0) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const std::string program = IMPORTATION_TEST_RELAY;
    const std::string to = "127.0.0.1:" + std::to_string(serverPort);
    const std::string delay = std::to_string(delayMs);
    const char* argv[] = {program.c_str(), "--listen", "0",
                          "--to",          to.c_str(), "--delay-ms",
                          delay.c_str(),   nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    commands_ = input[1];
    answers_ = output[0];
    if (spawned != 0) {
      pid_ = -1;
      end();
      throw std::runtime_error("cannot start " + program);
    }
    const std::string port = answer();
    if (port.empty()) {
      end();
      throw std::runtime_error(program + " did not start listening");
    }
    port_ = std::stoi(port);
  }
  ~Relay() { end(); }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // From the return on, nothing goes through and no connection is taken
  // or closed.
  void silence() { tell("silent"); }
  // From the return on, what was held goes through first.
  void answerAgain() { tell("answer"); }

  int port() const { return port_; }
  // The name of a database of the relayed server reached through the relay.
  std::string through(const std::string& path) const {
    return "localhost/" + std::to_string(port_) + ":" + path;
  }

 private:
  void tell(const std::string& command) {
    const std::string line = command + "\n";
    if (write(commands_, line.data(), line.size()) !=
            static_cast<ssize_t>(line.size()) ||
        answer() != command)
      throw std::runtime_error("the relay did not take " + command);
  }

  // The relay's next line, or empty when it gives none within 10 s.
  std::string answer() {
    std::string line;
    char c;
    while (true) {
      pollfd fd{answers_, POLLIN, 0};
      if (poll(&fd, 1, 10000) != 1 || read(answers_, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
  }

  // The end of its input ends the relay.
  void end() {
    if (commands_ >= 0) close(commands_);
    if (answers_ >= 0) close(answers_);
    commands_ = answers_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int commands_ = -1, answers_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
