// The socket layer against plain POSIX peers on loopback: counted start and
// stop, packet framing on the wire, end-of-connection reporting, accept and
// groups, pending connects, addresses and per-thread errors.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>

#include "net_test_support.h"
#include "socket_layer.h"

using namespace nettest;

namespace {

// Fixture: SetUp starts the socket layer once. TearDown stops it once for each start counted in
// started_ and once more for the SetUp start, so the layer's use count is back to zero between
// tests.
class SocketLayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartSocketLayer()); }
  void TearDown() override {
    while (started_-- > 0) StopSocketLayer();
    StopSocketLayer();
  }

  // Our socket connected to a raw listener, and the raw end of it.
  NetSocket ConnectTo(RawListener& listener, RawPeer& peer, SocketKind kind = SocketKind::ReliablePackets) {
    NetSocket s = OpenSocket(0, kind);
    EXPECT_NE(s, kNoSocket);
    NetAddress a;
    EXPECT_TRUE(ResolveAddress("127.0.0.1", a));
    SetAddressPort(a, listener.port());
    EXPECT_TRUE(ConnectSocket(s, a));
    peer = listener.Accept();
    EXPECT_TRUE(peer.ok());
    return s;
  }

  // Reads one packet, retrying "no data yet" for a bounded time.
  int ReadWithin(NetSocket s, uint8_t* buf, int size, int timeoutMs = kHangMs) {
    int n = 0;
    WaitUntil([&] { return (n = ReadSocket(s, buf, size)) != 0; }, timeoutMs);
    return n;
  }

  int started_ = 0;
};

// Starts and stops are counted. A socket stays usable until the stop that matches the first start,
// and a stop with the count already at zero does nothing.
TEST(SocketLayerCount, StartsAndStopsNestAndAStopWithNothingStartedIsHarmless) {
  StopSocketLayer();  // nothing started
  EXPECT_EQ(OpenSocket(0, SocketKind::ReliablePackets), kNoSocket);
  EXPECT_EQ(LastSocketError(), SocketError::NotStarted);

  RawListener listener;
  ASSERT_TRUE(StartSocketLayer());
  ASSERT_TRUE(StartSocketLayer());
  NetSocket s = OpenSocket(0, SocketKind::ReliablePackets);
  NetAddress a;
  ASSERT_TRUE(ResolveAddress("127.0.0.1", a));
  SetAddressPort(a, listener.port());
  ASSERT_TRUE(ConnectSocket(s, a));
  RawPeer peer = listener.Accept();
  ASSERT_TRUE(peer.ok());

  StopSocketLayer();  // one user remains: the socket stays open
  EXPECT_EQ(WriteSocket(s, "x", 1), 1);
  EXPECT_EQ(peer.ReadFrame(), Bytes{'x'});

  StopSocketLayer();  // the last user: every socket closes
  EXPECT_TRUE(peer.SeesEnd());
  // After the last stop the old handle is no longer valid, so a write fails with -1.
  EXPECT_EQ(WriteSocket(s, "x", 1), -1);
  StopSocketLayer();
}

// SetBlockingIO survives a nested start. Once both stops bring the count to zero, the next start
// is a full start and resets blocking mode to off.
TEST(SocketLayerCount, AFullStartTurnsBlockingIOOffAgain) {
  ASSERT_TRUE(StartSocketLayer());
  SetBlockingIO(true);
  ASSERT_TRUE(StartSocketLayer());
  EXPECT_TRUE(BlockingIOEnabled()) << "a nested start keeps the switch";
  StopSocketLayer();
  StopSocketLayer();
  ASSERT_TRUE(StartSocketLayer());
  EXPECT_FALSE(BlockingIOEnabled());
  StopSocketLayer();
}

TEST_F(SocketLayer, PacketsGoOutAsMarkThenBigEndianLengthThenTheBytes) {
  RawListener listener;
  RawPeer peer;
  NetSocket s = ConnectTo(listener, peer);
  Bytes big(1041, 0xAB);
  big[0] = 1;
  big[1040] = 2;
  EXPECT_EQ(WriteSocket(s, big.data(), 1041), 1041);
  // A zero-length write returns 0 but still sends an empty frame, seen below as 'N','L',0,0.
  EXPECT_EQ(WriteSocket(s, "", 0), 0);
  auto head = peer.ReadExact(4, kHangMs);
  ASSERT_TRUE(head);
  // 1041 is 0x0411, so the big-endian length bytes are 0x04 then 0x11.
  EXPECT_EQ(*head, (Bytes{'N', 'L', 0x04, 0x11}));
  EXPECT_EQ(peer.ReadExact(1041, kHangMs), big);
  EXPECT_EQ(peer.ReadExact(4, kHangMs), (Bytes{'N', 'L', 0, 0}));
  EXPECT_EQ(WriteSocket(s, big.data(), kMaxPacketSize + 1), -1) << "a packet larger than a frame holds";
}

// A read returns only whole packets, however the bytes are split. The frame header and the payload
// may arrive in any number of pieces.
TEST_F(SocketLayer, ReadsReturnWholePacketsHoweverTheBytesArrive) {
  RawListener listener;
  RawPeer peer;
  NetSocket s = ConnectTo(listener, peer);
  uint8_t buf[64];
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 0) << "nothing yet";
  EXPECT_EQ(LastSocketError(), SocketError::NoPending);

  // Two packets in one send, then one split across three sends.
  ASSERT_TRUE(peer.SendRaw({'N', 'L', 0, 3, 'a', 'b', 'c', 'N', 'L', 0, 1, 'd'}));
  ASSERT_EQ(ReadWithin(s, buf, sizeof buf), 3);
  EXPECT_EQ(Bytes(buf, buf + 3), Text("abc"));
  ASSERT_EQ(ReadWithin(s, buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 'd');

  // Each piece is waiting on our side before the read that must not take it.
  ASSERT_TRUE(peer.SendRaw({'N'}));
  // Waiting for the acknowledgement puts the byte in our receive queue, so a 0 result shows the
  // partial frame was held back, not merely still in flight.
  ASSERT_TRUE(WaitAcknowledged(peer.fd()));
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 0);
  ASSERT_TRUE(peer.SendRaw({'L', 0}));
  ASSERT_TRUE(WaitAcknowledged(peer.fd()));
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 0);
  ASSERT_TRUE(peer.SendRaw({5, 'h', 'e'}));
  ASSERT_TRUE(WaitAcknowledged(peer.fd()));
  // By now the frame is 'N','L',0,5 and 2 of its 5 payload bytes.
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 0) << "half a packet is not a packet";
  ASSERT_TRUE(peer.SendRaw({'l', 'l', 'o'}));
  ASSERT_EQ(ReadWithin(s, buf, sizeof buf), 5);
  EXPECT_EQ(Bytes(buf, buf + 5), Text("hello"));

  // A packet larger than the caller's buffer: its head, and the next packet
  // is still whole.
  ASSERT_TRUE(peer.SendFrame(Text("0123456789")));
  ASSERT_TRUE(peer.SendFrame(Text("next")));
  // With a 4-byte buffer the first 4 bytes of the 10-byte packet are returned. The other 6 are
  // dropped, so the following read starts cleanly at "next".
  ASSERT_EQ(ReadWithin(s, buf, 4), 4);
  EXPECT_EQ(Bytes(buf, buf + 4), Text("0123"));
  ASSERT_EQ(ReadWithin(s, buf, sizeof buf), 4);
  EXPECT_EQ(Bytes(buf, buf + 4), Text("next"));

  // The largest packet a frame may announce is still a packet.
  Bytes largest(kMaxPacketSize, 7);
  // The buffer is 10 bytes larger than the packet, so the returned count shows the exact packet
  // size and not the buffer size.
  std::vector<uint8_t> into(kMaxPacketSize + 10);
  ASSERT_TRUE(peer.SendFrame(largest));
  ASSERT_EQ(ReadWithin(s, into.data(), static_cast<int>(into.size())), kMaxPacketSize);
  EXPECT_EQ(Bytes(into.begin(), into.begin() + kMaxPacketSize), largest);
}

// One way a connection can end, and the error a read must then report.
struct EndCase {
  const char* what;
  SocketKind kind;
  Bytes lastBytes;  // sent by the peer before it goes
  bool reset;       // abortive close instead of an orderly one
  SocketError expected;
};

// For framed sockets, a malformed header ends the connection as Disconnected. This covers a length
// of 0x4001 (16385), which is over the limit, a missing 'N' mark and a wrong 'L' mark. An orderly
// close gives MessageEnd even inside a partial frame, and a reset gives Disconnected.
TEST_F(SocketLayer, AnEndedConnectionReadsAsEndNeverAsNoDataYet) {
  const EndCase cases[] = {
      {"packets, orderly close", SocketKind::ReliablePackets, {}, false, SocketError::MessageEnd},
      {"packets, close inside a frame", SocketKind::ReliablePackets, {'N', 'L', 0, 9, 'x'}, false,
       SocketError::MessageEnd},
      {"packets, reset", SocketKind::ReliablePackets, {}, true, SocketError::Disconnected},
      {"packets, frame longer than allowed", SocketKind::ReliablePackets, {'N', 'L', 0x40, 0x01, 1, 2}, false,
       SocketError::Disconnected},
      {"packets, length without the mark", SocketKind::ReliablePackets, {0, 2, 'h', 'i'}, false,
       SocketError::Disconnected},
      {"packets, wrong second mark byte", SocketKind::ReliablePackets, {'N', 'X', 0, 2, 'h', 'i'}, false,
       SocketError::Disconnected},
      {"stream, orderly close", SocketKind::ReliableStream, {}, false, SocketError::MessageEnd},
      {"stream, reset", SocketKind::ReliableStream, {}, true, SocketError::Disconnected},
  };
  for (const auto& c : cases) {
    RawListener listener;
    RawPeer peer;
    NetSocket s = ConnectTo(listener, peer, c.kind);
    if (!c.lastBytes.empty()) {
      ASSERT_TRUE(peer.SendRaw(c.lastBytes));
    }
    if (c.reset) {
      // Linger on with a zero time makes close send a reset instead of an orderly end.
      linger l{1, 0};
      setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    // In the malformed-header cases the peer stays open, so Disconnected must come from the bad
    // bytes alone and not from a close.
    if (c.expected == SocketError::MessageEnd || c.reset) peer.Close();
    uint8_t buf[32];
    int n = ReadWithin(s, buf, sizeof buf);
    EXPECT_EQ(n, -1) << c.what;
    EXPECT_EQ(LastSocketError(), c.expected) << c.what;
    EXPECT_EQ(ReadSocket(s, buf, sizeof buf), -1) << c.what << ": the end stays reported";
    CloseSocket(s);
  }
}

// Stream sockets add no frame header on either side. A read may return part of the data, so the
// loop adds up counts until 4 bytes have arrived.
TEST_F(SocketLayer, StreamSocketsCarryBytesWithoutFraming) {
  RawListener listener;
  RawPeer peer;
  NetSocket s = ConnectTo(listener, peer, SocketKind::ReliableStream);
  EXPECT_EQ(WriteSocket(s, "GET /", 5), 5);
  EXPECT_EQ(peer.ReadExact(5, kHangMs), Text("GET /"));
  ASSERT_TRUE(peer.SendRaw(Text("body")));
  uint8_t buf[16];
  int got = 0;
  WaitUntil([&] {
    int n = ReadSocket(s, buf + got, sizeof buf - got);
    if (n > 0) got += n;
    return got >= 4;
  });
  EXPECT_EQ(Bytes(buf, buf + got), Text("body"));
}

// The call a thread of this process sleeps in, as the kernel shows it: its
// number and first argument (no number while the thread runs).
bool SleepingCall(pid_t tid, long& call, long& firstArgument) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string argument;
  if (!(f >> call >> argument)) return false;
  firstArgument = std::stol(argument, nullptr, 16);
  return true;
}

// The number the kernel shows for a receive call, learnt from a thread that
// waits in one on a known socket: under a user-mode emulator it is the
// machine's own number, not the one this program was built with.
long ReceiveCallNumber() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  std::atomic<pid_t> waiter{0};
  std::thread t([&] {
    waiter = gettid();
    char c;
    (void)!::recv(pair[0], &c, 1, 0);
  });
  long number = -1;
  WaitUntil([&] {
    long call, first;
    if (waiter.load() == 0 || !SleepingCall(waiter.load(), call, first) || first != pair[0]) return false;
    number = call;
    return true;
  });
  (void)!::send(pair[1], "x", 1, MSG_NOSIGNAL);
  t.join();
  ::close(pair[0]);
  ::close(pair[1]);
  return number;
}

bool BlockedInReceive(pid_t tid, long receiveCall) {
  long call, first;
  return SleepingCall(tid, call, first) && call == receiveCall;
}

// The sender thread holds back the data until the reader is seen blocked in the receive call. It
// holds back the close until the first read has returned and the reader is blocked again. This
// proves both reads waited in the kernel instead of polling.
TEST_F(SocketLayer, BlockingStreamReadWaitsForDataAndThenForTheEnd) {
  SetBlockingIO(true);
  RawListener listener;
  RawPeer peer;
  NetSocket s = ConnectTo(listener, peer, SocketKind::ReliableStream);
  // The data, and then the end, go out only once the read waits for them.
  const long receiveCall = ReceiveCallNumber();
  ASSERT_GE(receiveCall, 0) << "no thread was seen waiting in a receive call";
  const pid_t reader = gettid();
  std::atomic<bool> firstReadDone{false}, readsWaited{false};
  std::thread sender([&] {
    bool waited = WaitUntil([&] { return BlockedInReceive(reader, receiveCall); });
    peer.SendRaw(Text("late"));
    // Putting waited after && keeps the second wait running even when the first one timed out.
    waited = WaitUntil([&] { return firstReadDone.load() && BlockedInReceive(reader, receiveCall); }) && waited;
    peer.Close();
    readsWaited = waited;
  });
  uint8_t buf[16];
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 4);
  firstReadDone = true;
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), -1);
  EXPECT_EQ(LastSocketError(), SocketError::MessageEnd);
  sender.join();
  EXPECT_TRUE(readsWaited) << "a read was never seen waiting in the kernel within " << kHangMs << " ms";
}

// Accept before ListenOnSocket reports NotListening. After listening, an empty queue reports
// NoPending, because accept does not block, so the test retries it. The port can be opened and
// listened on again at once after close, and the closed handle reads as InvalidSocket.
TEST_F(SocketLayer, ListenAcceptAndAddressReuse) {
  uint16_t port = FreePort();
  NetSocket listener = OpenSocket(port, SocketKind::ReliablePackets);
  ASSERT_NE(listener, kNoSocket);
  EXPECT_EQ(AcceptConnection(listener), kNoSocket);
  EXPECT_EQ(LastSocketError(), SocketError::NotListening);
  ASSERT_TRUE(ListenOnSocket(listener));
  EXPECT_EQ(AcceptConnection(listener), kNoSocket);
  EXPECT_EQ(LastSocketError(), SocketError::NoPending);

  RawPeer peer = RawPeer::Connect(port);
  ASSERT_TRUE(peer.ok());
  NetSocket conn = kNoSocket;
  ASSERT_TRUE(WaitUntil([&] { return (conn = AcceptConnection(listener)) != kNoSocket; }));
  ASSERT_TRUE(peer.SendFrame(Text("hi")));
  uint8_t buf[8];
  EXPECT_EQ(ReadWithin(conn, buf, sizeof buf), 2);
  // Our side closes first, so its end of the connection lingers; the port
  // must still be free to listen on again at once.
  CloseSocket(conn);
  CloseSocket(listener);
  EXPECT_TRUE(peer.SeesEnd());
  NetSocket again = OpenSocket(port, SocketKind::ReliablePackets);
  ASSERT_NE(again, kNoSocket);
  EXPECT_TRUE(ListenOnSocket(again));
  EXPECT_EQ(ReadSocket(listener, buf, sizeof buf), -1);
  EXPECT_EQ(LastSocketError(), SocketError::InvalidSocket);
}

// PollReadable lists readable members in the order they were added, not the order data arrived.
// Here peer 2 sends first, yet conns[0] is listed before conns[2]. The count passed in caps how
// many entries are filled.
TEST_F(SocketLayer, GroupsReportReadableMembersInJoinOrder) {
  uint16_t port = FreePort();
  NetSocket listener = OpenSocket(port, SocketKind::ReliablePackets);
  ASSERT_TRUE(ListenOnSocket(listener));
  std::vector<RawPeer> peers;
  std::vector<NetSocket> conns;
  SocketGroup group;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(RawPeer::Connect(port));
    NetSocket c = kNoSocket;
    ASSERT_TRUE(WaitUntil([&] { return (c = AcceptConnection(listener)) != kNoSocket; }));
    conns.push_back(c);
    ASSERT_TRUE(group.Add(c));
  }
  NetSocket ready[100];
  EXPECT_EQ(group.PollReadable(ready, 100), 0);
  peers[2].SendFrame(Text("c"));
  peers[0].SendFrame(Text("a"));
  int n = 0;
  ASSERT_TRUE(WaitUntil([&] { return (n = group.PollReadable(ready, 100)) == 2; }));
  EXPECT_EQ(ready[0], conns[0]);
  EXPECT_EQ(ready[1], conns[2]);
  EXPECT_EQ(group.PollReadable(ready, 1), 1) << "no more than the table holds";
  EXPECT_EQ(ready[0], conns[0]);

  uint8_t buf[4];
  ASSERT_EQ(ReadSocket(conns[0], buf, 4), 1);
  ASSERT_EQ(ReadSocket(conns[2], buf, 4), 1);
  peers[1].Close();  // an ended connection is readable: its read reports the end
  ASSERT_TRUE(WaitUntil([&] { return group.PollReadable(ready, 100) == 1; }));
  EXPECT_EQ(ready[0], conns[1]);
  // Removing a member a second time returns false and leaves the size at 2.
  EXPECT_TRUE(group.Remove(conns[1]));
  EXPECT_FALSE(group.Remove(conns[1]));
  EXPECT_EQ(group.Size(), 2);
}

TEST_F(SocketLayer, WritesWhileAConnectIsPendingAreKeptAndSentOnceItCompletes) {
  // A listener with a backlog of one that nobody accepts from: a second
  // connection attempt stays pending.
  RawListener listener(0, 0);
  // The filler connection takes up the listener's backlog, so our connect cannot complete until
  // the filler is accepted.
  RawPeer filler = RawPeer::Connect(listener.port());
  ASSERT_TRUE(filler.ok());
  NetSocket s = OpenSocket(0, SocketKind::ReliablePackets);
  NetAddress a;
  ASSERT_TRUE(ResolveAddress("127.0.0.1", a));
  SetAddressPort(a, listener.port());
  ASSERT_TRUE(ConnectSocket(s, a));
  // While the connect is pending, writes report the full length and keep the packets for later,
  // and a read finds nothing.
  EXPECT_EQ(WriteSocket(s, "first", 5), 5);
  EXPECT_EQ(WriteSocket(s, "second", 6), 6);
  uint8_t buf[8];
  EXPECT_EQ(ReadSocket(s, buf, sizeof buf), 0);

  RawPeer first = listener.Accept();
  ASSERT_TRUE(first.ok());
  RawPeer ours;
  // The pending connect retries on its own; reads drive the queued packets.
  ASSERT_TRUE(WaitUntil(
      [&] {
        ReadSocket(s, buf, sizeof buf);
        ours = listener.Accept(10);
        return ours.ok();
      }));
  Bytes got1, got2;
  ASSERT_TRUE(WaitUntil(
      [&] {
        ReadSocket(s, buf, sizeof buf);  // flushes
        pollfd p{ours.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
      }));
  EXPECT_EQ(ours.ReadFrame(), Text("first"));
  EXPECT_EQ(ours.ReadFrame(), Text("second"));
}

// The port from FreePort has no listener by now, so ConnectSocket returns false.
TEST_F(SocketLayer, ConnectToAClosedPortFails) {
  uint16_t port = FreePort();
  NetSocket s = OpenSocket(0, SocketKind::ReliablePackets);
  NetAddress a;
  ASSERT_TRUE(ResolveAddress("127.0.0.1", a));
  SetAddressPort(a, port);
  EXPECT_FALSE(ConnectSocket(s, a));
}

// Two threads each write 500 packets of 700 bytes. A packet counts as whole when it is 700 bytes
// long and its first and last bytes match the writer's mark. Byte 1 carries the loop index, so the
// packets are not all identical.
TEST_F(SocketLayer, TwoThreadsWritingOneSocketNeverInterleavePackets) {
  RawListener listener;
  RawPeer peer;
  NetSocket s = ConnectTo(listener, peer);
  constexpr int kEach = 500;
  auto writer = [&](uint8_t mark) {
    Bytes packet(700, mark);
    for (int i = 0; i < kEach; ++i) {
      packet[1] = static_cast<uint8_t>(i);
      while (WriteSocket(s, packet.data(), static_cast<int>(packet.size())) < 0) SleepMs(1);
    }
  };
  std::thread t1(writer, 'A'), t2(writer, 'B');
  int seen = 0;
  bool whole = true;
  while (seen < 2 * kEach) {
    // Reading on our side of a socket that has queued output sends it on.
    uint8_t scratch[4];
    ReadSocket(s, scratch, 0);
    auto f = peer.ReadFrame();
    // A time-out ends the loop early, and the count check below then fails instead of the test
    // hanging.
    if (!f) break;
    ++seen;
    if (f->size() != 700 || ((*f)[0] != 'A' && (*f)[0] != 'B') || (*f)[699] != (*f)[0]) whole = false;
  }
  t1.join();
  t2.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(seen, 2 * kEach);
}

// Addresses come back with the host in host byte order, so 0x7F000001 is 127.0.0.1. The port is
// optional, but an empty port, a missing host, a port above 65535 or non-digits are rejected, as
// is a name that does not resolve. Each failure sets BadAddress.
TEST(SocketAddresses, ParsingWithAnOptionalPort) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1", true, 0x7F000001u, 0},
      {"127.0.0.1:8080", true, 0x7F000001u, 8080},
      {"10.1.2.3:65535", true, 0x0A010203u, 65535},
      {"localhost:7", true, 0x7F000001u, 7},
      {"", false, 0, 0},
      {":80", false, 0, 0},
      {"127.0.0.1:", false, 0, 0},
      {"127.0.0.1:65536", false, 0, 0},
      {"127.0.0.1:8x", false, 0, 0},
      {"no-such-host.invalid", false, 0, 0},
  };
  for (const auto& c : cases) {
    NetAddress a;
    EXPECT_EQ(ResolveAddress(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.host, c.host) << c.text;
      EXPECT_EQ(a.port, c.port) << c.text;
    } else {
      EXPECT_EQ(LastSocketError(), SocketError::BadAddress) << c.text;
    }
  }
  NetAddress a{0xC0A80001u, 26000};
  EXPECT_EQ(AddressText(a), "192.168.0.1:26000");
}

// LocalAddress is expected to report loopback with the socket's port. AllLocalAddresses must list
// loopback among its entries.
TEST_F(SocketLayer, LocalAddressesCarryTheSocketsPortAndIncludeLoopback) {
  uint16_t port = FreePort();
  NetSocket s = OpenSocket(port, SocketKind::ReliablePackets);
  ASSERT_NE(s, kNoSocket);
  NetAddress self;
  ASSERT_TRUE(LocalAddress(s, self));
  EXPECT_EQ(AddressText(self), "127.0.0.1:" + std::to_string(port));
  std::vector<NetAddress> all;
  ASSERT_TRUE(AllLocalAddresses(s, all));
  std::set<std::string> texts;
  for (const auto& a : all) texts.insert(AddressText(a));
  EXPECT_TRUE(texts.count("127.0.0.1:" + std::to_string(port)));
}

// 987654 is a handle that was never opened. A new thread first sees None, and its own failed
// resolve does not change the main thread's InvalidSocket.
TEST(SocketErrors, EachThreadKeepsItsOwnLastError) {
  ASSERT_TRUE(StartSocketLayer());
  uint8_t buf[4];
  EXPECT_EQ(ReadSocket(987654, buf, 4), -1);
  EXPECT_EQ(LastSocketError(), SocketError::InvalidSocket);
  SocketError other = SocketError::SystemError;
  std::thread t([&] {
    NetAddress a;
    other = LastSocketError();  // nothing failed on this thread yet
    ResolveAddress("", a);
  });
  t.join();
  EXPECT_EQ(other, SocketError::None);
  EXPECT_EQ(LastSocketError(), SocketError::InvalidSocket);
  StopSocketLayer();
}

// No StartSocketLayer is called here: threads and mutexes must work on their own. Two threads each
// add 1000 under the lock, so the total must be exactly 2000.
TEST(SocketThreads, ThreadsRunAndMutexesWorkBeforeStartUp) {
  NetMutex m;
  std::atomic<int> done{0};
  int counter = 0;
  auto body = [](void* arg) {
    auto* pair = static_cast<std::pair<NetMutex*, int*>*>(arg);
    for (int i = 0; i < 1000; ++i) {
      NetLockGuard g(*pair->first);
      ++*pair->second;
    }
  };
  std::pair<NetMutex*, int*> arg{&m, &counter};
  struct Ctx {
    decltype(body)* fn;
    std::pair<NetMutex*, int*>* arg;
    std::atomic<int>* done;
  } ctx{&body, &arg, &done};
  // StartThread takes a plain function and one pointer. This lambda captures nothing, so it
  // converts to a function pointer; it runs the body, then bumps done so the test knows when both
  // threads have finished.
  auto trampoline = [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    (*c->fn)(c->arg);
    c->done->fetch_add(1);
  };
  ASSERT_TRUE(StartThread(trampoline, &ctx));
  ASSERT_TRUE(StartThread(trampoline, &ctx));
  ASSERT_TRUE(WaitUntil([&] { return done.load() == 2; }));
  NetLockGuard g(m);
  EXPECT_EQ(counter, 2000);
}

}  // namespace
