// The network session on loopback against a plain TCP echo of the same
// bytes, in the same run: texts per second from one player through the host
// to another, and the round trip of a player query. The session benchmarks
// report "x_tcp", how many times longer they take than the echo baseline.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net_commands.h"

namespace {

// The text benchmarks move 20 texts per iteration on both sides, so their per-text times compare
// directly.
constexpr int kBatch = 20;
// A text message on the wire: frame header ("NL" and length), 17-byte
// message header, "hello".
constexpr size_t kTextFrame = 4 + 17 + 5;
// A query carries no text: 4 + 17 = 21 bytes, against 26 for a text.
constexpr size_t kQueryFrame = 4 + 17;

// Written by the TCP benchmarks and read by the session ones; they run in registration order, TCP
// first, and x_tcp is only reported when its baseline ran and left a value above 0.
double tcpSecondsPerText = 0;
double tcpSecondsPerQuery = 0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// send may write only part of the bytes, so it loops; MSG_NOSIGNAL makes a closed peer give an
// error instead of SIGPIPE. A result of 0 or less ends with false.
bool SendAll(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// recv may return fewer bytes than asked; 0 means the peer closed, which ends with false.
bool ReadAll(int fd, char* p, size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A loopback TCP connection whose far end echoes every byte.
class TcpEcho {
 public:
  TcpEcho() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The port is left 0, so the system picks a free one and getsockname reads it back for the
    // client to connect to.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener, 1);
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // Only this one connection is accepted; the listener is closed afterwards.
    server_ = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    int one = 1;
    // TCP_NODELAY on both ends stops small frames being held back before sending.
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Echoes whatever arrives until recv reports close or error, or a send fails.
    echo_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::recv(server_, buf, sizeof buf, 0);
        if (n <= 0 || !SendAll(server_, buf, static_cast<size_t>(n))) break;
      }
    });
  }
  // Shutting the client down makes the echo thread's recv return 0, so the thread ends; it is
  // joined before either socket is closed.
  ~TcpEcho() {
    ::shutdown(client_, SHUT_RDWR);
    echo_.join();
    ::close(client_);
    ::close(server_);
  }
  // Sends `count` packets of `size` bytes, then reads all of them back.
  bool Exchange(size_t size, int count) {
    // The whole batch is sent before anything is read: 20 texts make 520 bytes each way.
    std::vector<char> out(size * static_cast<size_t>(count), 'x'), in(out.size());
    return SendAll(client_, out.data(), out.size()) && ReadAll(client_, in.data(), in.size());
  }

 private:
  int client_ = -1, server_ = -1;
  std::thread echo_;
};

static void TcpEchoTextBatch(benchmark::State& state) {
  TcpEcho echo;
  auto start = Clock::now();
  int64_t texts = 0;
  for (auto _ : state) {
    if (!echo.Exchange(kTextFrame, kBatch)) state.SkipWithError("echo failed");
    texts += kBatch;
  }
  // Wall time over the whole loop divided by the texts moved, loop overhead included.
  tcpSecondsPerText = Seconds(start, Clock::now()) / static_cast<double>(texts);
  state.SetItemsProcessed(texts);
}
BENCHMARK(TcpEchoTextBatch)->UseRealTime();

static void TcpEchoRoundTrip(benchmark::State& state) {
  TcpEcho echo;
  auto start = Clock::now();
  int64_t trips = 0;
  for (auto _ : state) {
    if (!echo.Exchange(kQueryFrame, 1)) state.SkipWithError("echo failed");
    ++trips;
  }
  tcpSecondsPerQuery = Seconds(start, Clock::now()) / static_cast<double>(trips);
  state.SetItemsProcessed(trips);
}
BENCHMARK(TcpEchoRoundTrip)->UseRealTime();

// A hosted session in this process with two players, 101 and 102.
bool HostWithTwoPlayers() {
  // Set up once per process and shared by both session benchmarks. Ports run from 30000 to 59999:
  // for pid 1000 the first attempt tries 30000 + 7000 = 37000, and each retry moves by 131.
  static bool ready = [] {
    CreateNetSession();
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::string port = std::to_string(30000 + (getpid() * 7 + attempt * 131) % 30000);
      // A result of 1.0 is taken as hosted; the two players must then get the ids 101 and 102 in
      // creation order.
      if (HostNetSession(0, 0, 0, 0, EngineString(port.c_str())) == 1.0) {
        return std::string(CreateNetPlayer(EngineString("from")).CStr()) == "101" &&
               std::string(CreateNetPlayer(EngineString("to")).CStr()) == "102";
      }
    }
    return false;
  }();
  return ready;
}

static void SessionTextBatch(benchmark::State& state) {
  if (!HostWithTwoPlayers()) {
    state.SkipWithError("could not host a session");
    return;
  }
  EngineString from("101"), to("102"), text("hello");
  auto start = Clock::now();
  int64_t texts = 0;
  for (auto _ : state) {
    // All 20 texts are sent first; the receiver is then polled, sleeping 1 ms whenever nothing is
    // waiting, for up to 30 seconds.
    for (int i = 0; i < kBatch; ++i) SendNetMessage(from, to, text);
    int got = 0;
    auto until = Clock::now() + std::chrono::seconds(30);
    while (got < kBatch && Clock::now() < until) {
      if (ReceiveNetMessage(to).length)
        ++got;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Lost texts mark the run as failed, but the batch is still counted.
    if (got < kBatch) state.SkipWithError("texts were lost");
    texts += kBatch;
  }
  double perText = Seconds(start, Clock::now()) / static_cast<double>(texts);
  state.SetItemsProcessed(texts);
  // For example, 2 ms per text against 0.1 ms on plain TCP gives x_tcp = 20.
  if (tcpSecondsPerText > 0) state.counters["x_tcp"] = perText / tcpSecondsPerText;
}
// A fixed 5 iterations, that is 100 texts.
BENCHMARK(SessionTextBatch)->UseRealTime()->Iterations(5);

static void SessionQueryRoundTrip(benchmark::State& state) {
  if (!HostWithTwoPlayers()) {
    state.SkipWithError("could not host a session");
    return;
  }
  auto start = Clock::now();
  int64_t trips = 0;
  for (auto _ : state) {
    // Each call is one query round trip; both players must be counted.
    if (CountNetPlayers() != 2.0) state.SkipWithError("wrong answer");
    ++trips;
  }
  double perQuery = Seconds(start, Clock::now()) / static_cast<double>(trips);
  state.SetItemsProcessed(trips);
  if (tcpSecondsPerQuery > 0) state.counters["x_tcp"] = perQuery / tcpSecondsPerQuery;
}
BENCHMARK(SessionQueryRoundTrip)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The session is shut down only after every benchmark has run.
  ShutdownNetSession();
  return 0;
}
