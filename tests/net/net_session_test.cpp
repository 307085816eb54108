// The session record's life: creation with its defaults, the leave messages
// and teardown at shutdown, and the message codec.
#include <gtest/gtest.h>

#include "net_session.h"
#include "net_test_support.h"

using namespace nettest;

namespace {

// Fixture for the session tests: TearDown always calls ShutdownNetSession, so a test that stops at
// a failed assertion still leaves no session for the next test.
class SessionLife : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownNetSession(); }
};

TEST_F(SessionLife, CreationSetsDefaultsAndOpensNothing) {
  NetSession* s = CreateNetSession();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Network, s);
  // CreateNetSession returns the existing record while one is alive instead of making a second
  // one, and Network points at that same record.
  EXPECT_EQ(CreateNetSession(), s) << "a second creation keeps the one session";
  EXPECT_EQ(s->nextPlayerId, 101);
  EXPECT_EQ(s->queryPlayerId, -1);
  EXPECT_EQ(s->listenSocket, kNoSocket);
  EXPECT_EQ(s->clientSocket, kNoSocket);
  EXPECT_EQ(s->localPlayers.count, 0);
  EXPECT_EQ(s->remotePlayers.count, 0);
  // A new session is in the stopped state, with stopRequested at 1 and threadRunning at 0, because
  // no network thread exists yet.
  EXPECT_EQ(s->stopRequested, 1);
  EXPECT_EQ(s->threadRunning, 0);
  EXPECT_EQ(s->incoming.count, 0);
  EXPECT_EQ(s->replies.count, 0);
  // Nothing was started: opening a socket fails until something starts it.
  EXPECT_EQ(OpenSocket(0, SocketKind::ReliablePackets), kNoSocket);
  EXPECT_EQ(LastSocketError(), SocketError::NotStarted);
}

// Shutdown must cope with no session at all, and with a session whose lists hold a player, a
// queued message and a reply while the socket layer was never started. A third call after that
// must also do nothing.
TEST_F(SessionLife, ShutdownWithoutSessionOrThreadIsHarmless) {
  ShutdownNetSession();  // no session at all
  EXPECT_EQ(Network, nullptr);
  NetSession* s = CreateNetSession();
  auto* p = new NetPlayer;
  p->id = 101;
  auto* node = new NetMessageNode;
  p->messages.Append(node);
  s->localPlayers.Append(p);
  s->replies.Append(new NetMessageNode);
  ShutdownNetSession();  // never hosted: nothing to stop, nothing to send
  EXPECT_EQ(Network, nullptr);
  ShutdownNetSession();
}

// Six local players are registered, but the expected leavers keep only the non-negative ids (101,
// 0, 107), in list order. The negative ids -3, -1 and -2 send no leave message.
TEST_F(SessionLife, ShutdownSendsOneLeavePerRegisteredLocalPlayerThenCloses) {
  RawListener host;
  NetSession* s = CreateNetSession();
  ResetNetSession(s);  // starts the socket layer as hosting or joining would
  s->clientSocket = OpenSocket(0, SocketKind::ReliablePackets);
  NetAddress a;
  ASSERT_TRUE(ResolveAddress("127.0.0.1", a));
  SetAddressPort(a, host.port());
  ASSERT_TRUE(ConnectSocket(s->clientSocket, a));
  RawPeer peer = host.Accept();
  ASSERT_TRUE(peer.ok());

  for (int32_t id : {101, -3, -1, 0, 107, -2}) {
    auto* p = new NetPlayer;
    p->id = id;
    s->localPlayers.Append(p);
  }
  ShutdownNetSession();
  EXPECT_EQ(Network, nullptr);

  std::vector<int32_t> leavers;
  // ReadMessage yields nullopt at the end of the connection or on time-out, so the loop stops once
  // shutdown has closed the client socket.
  while (auto m = peer.ReadMessage()) {  // up to the end of the connection
    EXPECT_EQ(m->type, 4);
    EXPECT_EQ(m->length, 0);
    EXPECT_EQ(m->recipient, 0);
    // 17 bytes is the bare header: 4 magic bytes, 1 type byte and three 4-byte ints. A leave
    // message has no payload.
    EXPECT_EQ(m->size, 17u);
    leavers.push_back(m->sender);
  }
  EXPECT_EQ(leavers, (std::vector<int32_t>{101, 0, 107}));
  EXPECT_TRUE(peer.SeesEnd()) << "the client socket is closed at shutdown";
}

// Unlinking the middle node joins its neighbours. TakeHead clears the new head's prev. Unlinking
// the last node empties both head and tail, and TakeHead on an empty list returns null.
TEST(NetList, AppendTakeAndUnlinkKeepLinksAndCount) {
  NetList<NetPlayer> list;
  NetPlayer a, b, c;
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  EXPECT_EQ(list.count, 3);
  list.Unlink(&b);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.prev, &a);
  EXPECT_EQ(list.TakeHead(), &a);
  EXPECT_EQ(list.head, &c);
  EXPECT_EQ(c.prev, nullptr);
  list.Unlink(&c);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.TakeHead(), nullptr);
}

// 300 characters are cut to 127. After that, "ab" must also zero index 3, so SetName clears the
// old characters and does not just write one terminator. A null name gives an empty string.
TEST(NetPlayerName, LongNamesAreCutAndAlwaysTerminated) {
  NetPlayer p;
  std::string longName(300, 'x');
  p.SetName(longName.c_str());
  EXPECT_EQ(std::string(p.name), std::string(127, 'x'));
  p.SetName("ab");
  EXPECT_STREQ(p.name, "ab");
  EXPECT_EQ(p.name[3], 0) << "old characters are cleared";
  p.SetName(nullptr);
  EXPECT_STREQ(p.name, "");
}

// Cuts an encoded message to n bytes. With n = 16 the message is one byte short of the 17-byte
// header.
Bytes Truncated(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct DecodeCase {
  const char* what;
  Bytes wire;
  bool valid;
  const char* text;  // payload text when valid
};

// The decoder accepts a header whose length lies in 0..1024 and is covered by the bytes present.
// Bytes past the length are ignored, so length 2 over "hello" decodes as "he". An embedded NUL
// ends the C string early, so "ab\0c" reads back as "ab".
TEST(NetMessageCodec, DecodeAcceptsOnlyWellFormedMessages) {
  Bytes big(1024, 'q');
  Bytes withNul = Text("ab");
  withNul.push_back(0);
  withNul.push_back('c');
  const DecodeCase cases[] = {
      {"header only", Wire(3, 0, 101, 102), true, ""},
      {"16 bytes", Truncated(Wire(3, 0, 101, 102), 16), false, nullptr},
      {"wrong magic", Wire(3, 2, 101, 102, Text("hi"), "MRVX"), false, nullptr},
      {"text", Wire(3, 5, 101, 102, Text("hello")), true, "hello"},
      {"1024 characters", Wire(3, 1024, 101, 102, big), true, nullptr},
      {"NUL inside", Wire(3, 4, 101, 102, withNul), true, "ab"},
      {"length beyond bytes", Wire(3, 10, 101, 102, Text("hello")), false, nullptr},
      {"length above 1024", Wire(3, 1025, 101, 102, Bytes(1025, 'x')), false, nullptr},
      {"negative length", Wire(3, -1, 101, 102, Text("hello")), false, nullptr},
      {"extra bytes after payload", Wire(3, 2, 101, 102, Text("hello")), true, "he"},
  };
  for (const auto& c : cases) {
    NetMessage m;
    // Filling the payload with 'Z' first means the check below proves the decoder itself writes
    // the terminator at payload[length].
    std::memset(m.payload, 'Z', sizeof m.payload);
    bool ok = DecodeNetMessage(c.wire.data(), c.wire.size(), m);
    EXPECT_EQ(ok, c.valid) << c.what;
    // The 1024-character case has no text here; it is checked in full after the loop, together
    // with a recipient of -1.
    if (ok && c.text) {
      EXPECT_STREQ(m.payload, c.text) << c.what;
    }
    if (ok) {
      EXPECT_EQ(m.payload[m.length], 0) << c.what;
    }
  }
  NetMessage m;
  Bytes wire = Wire(3, 1024, -1, 101, big);
  ASSERT_TRUE(DecodeNetMessage(wire.data(), wire.size(), m));
  EXPECT_EQ(std::string(m.payload), std::string(1024, 'q'));
  EXPECT_EQ(m.recipient, -1);
  EXPECT_EQ(m.sender, 101);
}

// 21 = 17 header bytes + a 4-byte int payload, and WritePayloadInt must set the length to 4 to
// match. Encoding refuses a length above 1024 or below zero by returning -1.
TEST(NetMessageCodec, EncodeWritesFieldsLittleEndianInWireOrder) {
  NetMessage m;
  m.type = 102;
  m.recipient = -1;
  m.sender = 0x01020304;
  WritePayloadInt(m, -2);
  uint8_t out[kNetMaxMessage];
  ASSERT_EQ(EncodeNetMessage(m, out), 21);
  Bytes expected = Wire(102, 4, -1, 0x01020304, IntPayload(-2));
  EXPECT_EQ(Bytes(out, out + 21), expected);
  m.length = 1025;
  EXPECT_EQ(EncodeNetMessage(m, out), -1);
  m.length = -1;
  EXPECT_EQ(EncodeNetMessage(m, out), -1);
}

}  // namespace
