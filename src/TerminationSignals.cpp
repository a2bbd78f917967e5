/*
 * Makes SIGTERM, SIGINT and SIGHUP readable from a descriptor instead of letting them end the
 * process; block belongs before any thread starts, since threads inherit its mask.
 */
#include "TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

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

void block() {
  if (fd >= 0) return;
  const sigset_t set = theSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int descriptor() { return fd; }

int take() {
  signalfd_siginfo info{};
  // The descriptor does not block: 0 also means that no signal is waiting.
  if (fd < 0 || read(fd, &info, sizeof info) != sizeof info) return 0;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace terminationsignals
