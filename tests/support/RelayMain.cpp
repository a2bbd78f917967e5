// A TCP relay on loopback for the tests of a network that stops answering:
// it relays every connection to a server, can go silent (relay nothing,
// accept nothing, close nothing, as a dropped network or a switched-off
// machine does) and answer again, and can hold every chunk for a fixed
// one-way delay. Driven line by line on its input; it ends when its input
// ends, so a test that dies takes its relay with it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: importation-test-relay --listen PORT --to HOST:PORT "
    "[--delay-ms MS]\n"
    "\n"
    "Relays every TCP connection made to 127.0.0.1:PORT (0: a free port) to\n"
    "HOST:PORT, each chunk held MS milliseconds (0 by default) each way,\n"
    "in order. Prints the port it listens on, then reads commands, one a\n"
    "line, and answers each with its name once it holds:\n"
    "  silent   relay nothing, accept no connection, close none\n"
    "  answer   relay again, what was held first\n"
    "Ends at the end of its input.\n";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "importation-test-relay: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

// A chunk read from one side, to be written to the other once due.
struct Chunk {
  Clock::time_point due;
  std::string bytes;
  std::size_t sent = 0;
};

// One way of a connection: what `from` sent that `to` has not had yet.
struct Flow {
  int from = -1, to = -1;
  std::deque<Chunk> pending;
  std::size_t pendingBytes = 0;
  bool ended = false;     // `from` closed its side
  bool passedOn = false;  // and `to` was told, after the last byte
};

struct Link {
  Link(int client, int server) {
    up.from = down.to = client;
    up.to = down.from = server;
  }
  Flow up, down;
  bool broken = false;
};

// Reading stops while this much waits to be written: the sender then feels
// the slowness as it would on a real network.
constexpr std::size_t kMaxPending = 1 << 20;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

struct Options {
  int listenPort = -1;
  sockaddr_in target{};
  std::chrono::nanoseconds delay{0};
};

Options parse(int argc, char** argv) {
  Options options;
  bool target = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (!value) break;
    ++i;
    if (arg == "--listen") {
      options.listenPort = std::atoi(value);
    } else if (arg == "--to") {
      const std::string to = value;
      const std::size_t colon = to.rfind(':');
      if (colon == std::string::npos) break;
      std::string host = to.substr(0, colon);
      if (host == "localhost") host = "127.0.0.1";
      options.target = loopback(std::atoi(to.c_str() + colon + 1));
      if (inet_pton(AF_INET, host.c_str(), &options.target.sin_addr) != 1)
        break;
      target = true;
    } else if (arg == "--delay-ms") {
      options.delay = std::chrono::nanoseconds(
          static_cast<std::int64_t>(std::atof(value) * 1e6));
    } else {
      break;
    }
  }
  if (options.listenPort < 0 || !target) {
    std::fputs(kUsage, stderr);
    std::exit(2);
  }
  return options;
}

class Relay {
 public:
  explicit Relay(const Options& options) : options_(options) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) fail("socket");
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(options.listenPort);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address),
             sizeof address) != 0)
      fail("bind");
    if (listen(listener_, 64) != 0) fail("listen");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
  }

  void run() {
    while (true) {
      const bool wasSilent = silent_;
      std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
      if (!wasSilent) fds.push_back({listener_, POLLIN, 0});
      std::optional<Clock::time_point> wake;
      if (!wasSilent)
        for (Link& link : links_)
          for (Flow* flow : {&link.up, &link.down}) watch(*flow, fds, wake);
      timespec timeout{};
      if (wake) {
        const auto wait =
            std::max(Clock::duration::zero(), *wake - Clock::now());
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timeout.tv_sec = ns / 1000000000;
        timeout.tv_nsec = ns % 1000000000;
      }
      if (ppoll(fds.data(), fds.size(), wake ? &timeout : nullptr, nullptr) <
          0) {
        if (errno == EINTR) continue;
        fail("poll");
      }
      if (fds[0].revents && !command()) return;
      // Silent from the answer on; answering again, from the next round.
      if (wasSilent || silent_) continue;
      if (fds[1].revents & POLLIN) accept();
      for (Link& link : links_)
        for (Flow* flow : {&link.up, &link.down})
          if (!link.broken) move(link, *flow, fds);
      links_.remove_if([](const Link& link) {
        const bool done =
            link.broken || (link.up.passedOn && link.down.passedOn);
        if (done) {
          close(link.up.from);
          close(link.up.to);
        }
        return done;
      });
    }
  }

 private:
  // Reads one command; false at the end of the input.
  bool command() {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    input_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = input_.find('\n')) != std::string::npos) {
      const std::string line = input_.substr(0, end);
      input_.erase(0, end + 1);
      if (line == "silent" || line == "answer") {
        silent_ = line == "silent";
        std::printf("%s\n", line.c_str());
      } else if (!line.empty()) {
        std::fprintf(stderr, "importation-test-relay: unknown command %s\n",
                     line.c_str());
      }
      std::fflush(stdout);
    }
    return true;
  }

  void accept() {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&options_.target),
                sizeof options_.target) != 0) {
      if (server >= 0) close(server);
      close(client);
      return;
    }
    // The relay must not add a wait of its own to small messages.
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    links_.emplace_back(client, server);
  }

  // What a flow waits for: bytes to read, a chunk due to write, or the time
  // its next chunk falls due.
  static void watch(Flow& flow, std::vector<pollfd>& fds,
                    std::optional<Clock::time_point>& wake) {
    if (!flow.ended && flow.pendingBytes < kMaxPending)
      fds.push_back({flow.from, POLLIN, 0});
    if (flow.pending.empty()) return;
    const Clock::time_point due = flow.pending.front().due;
    if (due <= Clock::now())
      fds.push_back({flow.to, POLLOUT, 0});
    else if (!wake || due < *wake)
      wake = due;
  }

  static short events(const std::vector<pollfd>& fds, int fd, short wanted) {
    for (std::size_t i = 2; i < fds.size(); ++i)
      if (fds[i].fd == fd && (fds[i].events & wanted)) return fds[i].revents;
    return 0;
  }

  void move(Link& link, Flow& flow, const std::vector<pollfd>& fds) {
    if (events(fds, flow.from, POLLIN)) {
      char buffer[65536];
      const ssize_t n = recv(flow.from, buffer, sizeof buffer, 0);
      if (n > 0) {
        flow.pending.push_back(
            {Clock::now() + options_.delay,
             std::string(buffer, static_cast<std::size_t>(n))});
        flow.pendingBytes += static_cast<std::size_t>(n);
      } else if (n == 0) {
        flow.ended = true;
      } else if (errno != EINTR && errno != EAGAIN) {
        link.broken = true;
        return;
      }
    }
    if (events(fds, flow.to, POLLOUT)) {
      Chunk& chunk = flow.pending.front();
      const ssize_t n =
          send(flow.to, chunk.bytes.data() + chunk.sent,
               chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EINTR && errno != EAGAIN) {
        link.broken = true;
        return;
      }
      if (n > 0) {
        chunk.sent += static_cast<std::size_t>(n);
        flow.pendingBytes -= static_cast<std::size_t>(n);
        if (chunk.sent == chunk.bytes.size()) flow.pending.pop_front();
      }
    }
    if (flow.ended && flow.pending.empty() && !flow.passedOn) {
      shutdown(flow.to, SHUT_WR);
      flow.passedOn = true;
    }
  }

  Options options_;
  int listener_ = -1;
  std::list<Link> links_;
  std::string input_;
  bool silent_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Relay relay(parse(argc, argv));
  relay.run();
  return 0;
}
