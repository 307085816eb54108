// Helpers for the networking tests: plain POSIX peers on loopback that speak
// the packet framing by hand (a 2-byte big-endian length, then the packet),
// so the tests see the bytes on the wire without going through the layer
// under test. Every wait is bounded; the default bounds only catch a hang
// (a test that expects nothing to come gives its own short time).
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A port that was free a moment ago on loopback.
inline uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

constexpr int kHangMs = 20000;

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kHangMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Waits until the other end has acknowledged every byte sent on a socket:
// they are then in its receive queue, where a read finds them at once. A
// test that expects a read to see (or not yet see) bytes waits for this
// rather than for a while.
inline bool WaitAcknowledged(int fd, int timeoutMs = kHangMs) {
  return WaitUntil(
      [fd] {
        int unacknowledged = -1;
        return ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
      },
      timeoutMs);
}

inline void PutLE(Bytes& b, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline int32_t GetLE(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// A message on the wire: header with the given fields, then the payload.
inline Bytes Wire(uint8_t type, int32_t length, int32_t recipient, int32_t sender, const Bytes& payload = {},
                  const char* magic = "MRVN") {
  Bytes b(magic, magic + 4);
  b.push_back(type);
  PutLE(b, length);
  PutLE(b, recipient);
  PutLE(b, sender);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes RegisterPayload(const std::string& name, uint8_t internal = 0) {
  Bytes p;
  PutLE(p, -1);
  PutLE(p, -1);
  p.push_back(internal);
  p.push_back(0);
  Bytes n(128, 0);
  std::memcpy(n.data(), name.data(), std::min<size_t>(name.size(), 128));
  p.insert(p.end(), n.begin(), n.end());
  p.resize(152, 0);
  return p;
}

inline Bytes IntPayload(int32_t v) {
  Bytes p;
  PutLE(p, v);
  return p;
}

struct Decoded {
  uint8_t type = 0;
  int32_t length = 0, recipient = 0, sender = 0;
  Bytes payload;
  size_t size = 0;
};

inline std::optional<Decoded> Parse(const Bytes& b) {
  if (b.size() < 17 || std::memcmp(b.data(), "MRVN", 4) != 0) return std::nullopt;
  Decoded d;
  d.type = b[4];
  d.length = GetLE(&b[5]);
  d.recipient = GetLE(&b[9]);
  d.sender = GetLE(&b[13]);
  d.payload.assign(b.begin() + 17, b.end());
  d.size = b.size();
  return d;
}

// One end of a loopback TCP connection, framing by hand.
class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(int fd) : fd_(fd) {}
  RawPeer(RawPeer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  RawPeer& operator=(RawPeer&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~RawPeer() { Close(); }

  static RawPeer Connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd);
      return RawPeer();
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return RawPeer(fd);
  }

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool SendRaw(const Bytes& b) {
    size_t sent = 0;
    while (sent < b.size()) {
      ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  bool SendFrame(const Bytes& packet) {
    Bytes b{'N', 'L', static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size() & 255)};
    b.insert(b.end(), packet.begin(), packet.end());
    return SendRaw(b);
  }

  // Exactly n bytes within the time limit, else nullopt (end or time-out).
  std::optional<Bytes> ReadExact(size_t n, int timeoutMs) {
    Bytes b(n);
    size_t got = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return std::nullopt;
      ssize_t r = ::recv(fd_, b.data() + got, n - got, 0);
      if (r <= 0) return std::nullopt;
      got += static_cast<size_t>(r);
    }
    return b;
  }
  std::optional<Bytes> ReadFrame(int timeoutMs = kHangMs) {
    auto head = ReadExact(4, timeoutMs);
    if (!head || (*head)[0] != 'N' || (*head)[1] != 'L') return std::nullopt;
    size_t len = (size_t((*head)[2]) << 8) | (*head)[3];
    if (len == 0) return Bytes{};
    return ReadExact(len, timeoutMs);
  }
  std::optional<Decoded> ReadMessage(int timeoutMs = kHangMs) {
    auto f = ReadFrame(timeoutMs);
    if (!f) return std::nullopt;
    return Parse(*f);
  }
  // True when the connection ended (closed or reset) within the time limit.
  bool SeesEnd(int timeoutMs = kHangMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class RawListener {
 public:
  explicit RawListener(uint16_t port = 0, int backlog = 16) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, backlog);
    socklen_t len = sizeof sa;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~RawListener() { ::close(fd_); }
  uint16_t port() const { return port_; }
  RawPeer Accept(int timeoutMs = kHangMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return RawPeer();
    return RawPeer(::accept(fd_, nullptr, nullptr));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace nettest
