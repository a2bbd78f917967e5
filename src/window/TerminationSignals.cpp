/*
 * Keeps one process-wide signalfd, which block() opens, take() reads one signal at a time and
 * Watch polls without consuming anything. Until block() succeeds the descriptor stays -1, and
 * take() and Watch report no signal.
 */
#include "window/TerminationSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace terminationsignals {
namespace {

int fd = -1;

sigset_t theSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, number);
  return set;
}

}  // namespace

bool block() {
  if (fd >= 0) return true;
  const sigset_t set = theSignals();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
    std::fprintf(stderr, "importation: signaux non bloqués : %s\n",
                 std::strerror(error));
    return false;
  }
  // Opened after the mask is set, since an unblocked signal would take its usual action instead of
  // waiting here. Non-blocking, so that take() returns 0 at once when none waits.
  fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) {
    // Blocked and never read, a signal would be lost: back to their usual
    // action rather than that.
    std::fprintf(stderr, "importation: signaux non lisibles : %s\n",
                 std::strerror(errno));
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

int descriptor() { return fd; }

bool Watch::signalWaiting() {
  if (fd < 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return false;
  // After a poll at time t, calls before t + 2 ms answer false even if a signal waits; the next
  // one finds it.
  next_ = now + std::chrono::milliseconds(2);
  pollfd waiting{fd, POLLIN, 0};
  return ::poll(&waiting, 1, 0) > 0;
}

int take() {
  signalfd_siginfo info{};
  if (fd < 0 || read(fd, &info, sizeof info) != sizeof info) return 0;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace terminationsignals
