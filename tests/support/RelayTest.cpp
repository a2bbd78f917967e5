// The relay of the silent-server tests, against a plain TCP listener: what it
// passes on, what it holds while silent, and its delay. A relay that kept
// relaying while "silent" would leave those tests measuring nothing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/Relay.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket closed at the end of the test.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(Socket&& other) : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&&) = delete;
  int fd() const { return fd_; }

  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Whether something (bytes or the end) comes within `wait`.
  bool readable(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(wait.count())) == 1;
  }
  // Exactly `size` bytes, or what came before the end or a pause of 10 s.
  std::string receive(std::size_t size) const {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < size && readable(10000ms)) {
      const ssize_t n =
          ::recv(fd_, buffer, std::min(sizeof buffer, size - bytes.size()), 0);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // Whether the other side closed (rather than sent nothing yet).
  bool ended() const {
    char c;
    return readable(5000ms) && ::recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_;
};

// The far side: a listener on a free loopback port.
class Server {
 public:
  Server() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    bind(listener_.fd(), reinterpret_cast<sockaddr*>(&address), length);
    listen(listener_.fd(), 8);
    getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }
  bool waiting(std::chrono::milliseconds wait) const {
    return listener_.readable(wait);
  }
  Socket accept() const { return Socket(::accept(listener_.fd(), 0, 0)); }

 private:
  Socket listener_;
  int port_ = 0;
};

Socket connectTo(int port) {
  Socket s(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = loopback(port);
  EXPECT_EQ(
      connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  return s;
}

TEST(Relay, PassesBytesBothWaysInOrderAndTheEnd) {
  Server server;
  testsupport::Relay relay(server.port());
  Socket client = connectTo(relay.port());
  ASSERT_TRUE(server.waiting(5000ms));
  Socket far = server.accept();
  std::string large;
  for (int i = 0; large.size() < 3'000'000; ++i) large += std::to_string(i);
  // More than the relay holds at once: it must stop reading and go on.
  std::thread sender([&] { client.send(large); });
  EXPECT_TRUE(far.receive(large.size()) == large);
  sender.join();
  far.send("réponse");
  EXPECT_EQ(client.receive(8), "réponse");
  client.send("fin");
  shutdown(client.fd(), SHUT_WR);
  EXPECT_EQ(far.receive(3), "fin");
  EXPECT_TRUE(far.ended());
}

// Silent: nothing passes, no connection is taken or closed; then everything
// held goes through in order.
TEST(Relay, SilentHoldsEverythingUntilItAnswersAgain) {
  Server server;
  testsupport::Relay relay(server.port());
  Socket client = connectTo(relay.port());
  ASSERT_TRUE(server.waiting(5000ms));
  Socket far = server.accept();
  client.send("avant");
  EXPECT_EQ(far.receive(5), "avant");

  relay.silence();
  client.send("pendant");
  far.send("retour");
  Socket late = connectTo(relay.port());  // the system takes it, not the relay
  EXPECT_FALSE(far.readable(500ms));
  EXPECT_FALSE(client.readable(0ms));
  EXPECT_FALSE(server.waiting(0ms));

  relay.answerAgain();
  EXPECT_EQ(far.receive(7), "pendant");
  EXPECT_EQ(client.receive(6), "retour");
  ASSERT_TRUE(server.waiting(5000ms));
  Socket lateFar = server.accept();
  late.send("enfin");
  EXPECT_EQ(lateFar.receive(5), "enfin");
}

TEST(Relay, HoldsEachChunkForItsDelay) {
  Server server;
  testsupport::Relay relay(server.port(), /*delayMs=*/200);
  Socket client = connectTo(relay.port());
  ASSERT_TRUE(server.waiting(5000ms));
  Socket far = server.accept();
  const auto start = Clock::now();
  client.send("aller");
  EXPECT_EQ(far.receive(5), "aller");
  far.send("retour");
  EXPECT_EQ(client.receive(6), "retour");
  EXPECT_GE(Clock::now() - start, 400ms);
}

}  // namespace
