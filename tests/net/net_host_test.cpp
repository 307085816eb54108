// A hosted session in this process, its own players and raw peers that speak
// the protocol by hand: registration, routing, the player queries, forged
// and malformed messages, leaves and disconnects.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "net_commands.h"
#include "net_test_support.h"

using namespace nettest;

namespace {

std::string Str(const EngineString& s) { return s.CStr(); }

class HostedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateNetSession();
    port_ = FreePort();
    ASSERT_EQ(HostNetSession(0, 0, 0, 0, EngineString(std::to_string(port_).c_str())), 1.0);
  }
  void TearDown() override { ShutdownNetSession(); }

  // A raw client machine: connects and registers one player; returns its id.
  int32_t RegisterRaw(RawPeer& peer, const std::string& name, uint8_t internal = 0) {
    if (!peer.ok()) peer = RawPeer::Connect(port_);
    EXPECT_TRUE(peer.ok());
    // The sender field of a registration means nothing: a forged one too.
    EXPECT_TRUE(peer.SendFrame(Wire(1, 152, 0, 101, RegisterPayload(name, internal))));
    auto reply = peer.ReadMessage();
    EXPECT_TRUE(reply);
    if (!reply) return -1;
    EXPECT_EQ(reply->type, 2);
    EXPECT_EQ(reply->sender, 0);
    EXPECT_EQ(reply->length, 0);
    return reply->recipient;
  }

  // The next text for a local player, waiting a bounded time.
  std::string ReceiveWithin(const char* id, int timeoutMs = kHangMs) {
    std::string got;
    WaitUntil(
        [&] {
          got = Str(ReceiveNetMessage(EngineString(id)));
          return !got.empty();
        },
        timeoutMs);
    return got;
  }

  uint16_t port_ = 0;
};

TEST_F(HostedSession, PlayersGetIdsInOrderAndTheQueriesListThem) {
  EXPECT_EQ(Str(CreateNetPlayer(EngineString("alice"))), "101");
  EXPECT_EQ(Str(CreateNetPlayer(EngineString(std::string(200, 'b').c_str()))), "102");
  // The first query registers this machine's internal query player (103),
  // which is never counted or listed.
  EXPECT_EQ(CountNetPlayers(), 2.0);
  EXPECT_EQ(Network->queryPlayerId, 103);
  const struct {
    double index;
    const char* id;
  } ids[] = {{0, "101"}, {1, "102"}, {2, "0"}, {-1, "0"}, {1.9, "102"}};
  for (const auto& c : ids) EXPECT_EQ(Str(GetNetPlayerId(c.index)), c.id) << c.index;
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("101"))), "alice");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("102"))), std::string(127, 'b')) << "names are cut to 127";

  RawPeer peer;
  EXPECT_EQ(RegisterRaw(peer, "remote"), 104);
  EXPECT_EQ(CountNetPlayers(), 3.0);
  EXPECT_EQ(Str(GetNetPlayerId(2)), "104");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("104"))), "remote");
}

TEST_F(HostedSession, TextsReachTheAddressedPlayerAndBroadcastsEveryoneButTheSender) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("b"))), "102");
  RawPeer peer;
  int32_t remote = RegisterRaw(peer, "r");
  ASSERT_EQ(remote, 103);
  RawPeer queries;
  ASSERT_EQ(RegisterRaw(queries, "", 1), 104) << "an internal player gets no broadcasts";

  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("102"), EngineString("hello")), 1.0);
  EXPECT_EQ(ReceiveWithin("102"), "hello");
  EXPECT_EQ(Str(GetLastNetSender()), "101");

  EXPECT_EQ(SendNetMessage(EngineString("102"), EngineString("0"), EngineString("to all")), 1.0);
  EXPECT_EQ(ReceiveWithin("101"), "to all");
  auto copy = peer.ReadMessage();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->type, 3);
  EXPECT_EQ(copy->recipient, remote) << "each copy is addressed to its receiver";
  EXPECT_EQ(copy->sender, 102);
  EXPECT_EQ(copy->payload, Text("to all"));
  EXPECT_EQ(ReceiveWithin("102", 300), "") << "the sender gets no copy";
  EXPECT_FALSE(queries.ReadFrame(300));

  // From the raw machine to a player of the host, under its own id.
  ASSERT_TRUE(peer.SendFrame(Wire(3, 3, 101, remote, Text("yo!"))));
  EXPECT_EQ(ReceiveWithin("101"), "yo!");
  EXPECT_EQ(Str(GetLastNetSender()), "103");

  // A text of exactly 1024 characters arrives whole; a longer one is cut.
  std::string full(1024, 'z');
  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("103"), EngineString((full + "tail").c_str())), 1.0);
  auto big = peer.ReadMessage();
  ASSERT_TRUE(big);
  EXPECT_EQ(big->length, 1024);
  EXPECT_EQ(big->payload, Text(full));
  ASSERT_TRUE(peer.SendFrame(Wire(3, 1024, 101, remote, Text(full))));
  EXPECT_EQ(ReceiveWithin("101"), full);

  // Nobody has the id, or no local player: nothing, and the last sender stays.
  EXPECT_EQ(Str(ReceiveNetMessage(EngineString("999"))), "");
  EXPECT_EQ(Str(ReceiveNetMessage(EngineString("101"))), "");
  EXPECT_EQ(Str(GetLastNetSender()), "103");
}

TEST_F(HostedSession, ForgedAndMalformedMessagesGoNowhere) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("b"))), "102");
  RawPeer peer;
  int32_t remote = RegisterRaw(peer, "r");
  ASSERT_EQ(remote, 103);

  Bytes nul = Text("ab");
  nul.push_back(0);
  nul.push_back('c');
  const struct {
    const char* what;
    Bytes packet;
  } bad[] = {
      {"sender is another machine's player", Wire(3, 6, 102, 101, Text("forged"))},
      {"sender is the host", Wire(3, 6, 102, 0, Text("forged"))},
      {"sender nobody has", Wire(3, 6, 102, 555, Text("forged"))},
      {"length beyond the bytes sent", Wire(3, 100, 102, remote, Text("short"))},
      {"length above 1024", Wire(3, 2000, 102, remote, Bytes(1100, 'x'))},
      {"negative length", Wire(3, -5, 102, remote, Text("neg"))},
      {"truncated header", Bytes{'M', 'R', 'V', 'N', 3, 0, 0}},
      {"wrong magic", Wire(3, 3, 102, remote, Text("bad"), "NVRM")},
      {"empty packet", Bytes{}},
  };
  for (const auto& b : bad) ASSERT_TRUE(peer.SendFrame(b.packet)) << b.what;
  // The connection is still good, and a proper text after all of them is the
  // only one delivered (a NUL cuts the text there).
  ASSERT_TRUE(peer.SendFrame(Wire(3, 4, 102, remote, nul)));
  EXPECT_EQ(ReceiveWithin("102"), "ab");
  EXPECT_EQ(Str(GetLastNetSender()), "103");
  SleepMs(100);
  EXPECT_EQ(Str(ReceiveNetMessage(EngineString("102"))), "");

  // A leave in another player's name removes nobody; its own leave works.
  // (A text sent after the leave on the same connection shows it was handled.)
  ASSERT_TRUE(peer.SendFrame(Wire(4, 0, 0, 101, {})));
  ASSERT_TRUE(peer.SendFrame(Wire(3, 5, 101, remote, Text("after"))));
  EXPECT_EQ(ReceiveWithin("101"), "after");
  EXPECT_EQ(CountNetPlayers(), 3.0);
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("101"))), "a");
  ASSERT_TRUE(peer.SendFrame(Wire(4, 0, 0, remote, {})));
  EXPECT_TRUE(WaitUntil([] { return CountNetPlayers() == 2.0; }));
  // Texts to the player who left are no longer delivered: once a text sent
  // after it has arrived, the host has long dealt with it.
  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("103"), EngineString("gone?")), 1.0);
  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("102"), EngineString("later")), 1.0);
  EXPECT_EQ(ReceiveWithin("102"), "later");
  EXPECT_FALSE(peer.ReadFrame(300));
}

TEST_F(HostedSession, WhenAConnectionEndsAllOfItsPlayersLeave) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  RawPeer peer, other;
  ASSERT_EQ(RegisterRaw(peer, "r1"), 102);
  ASSERT_EQ(RegisterRaw(peer, "r2"), 103);
  ASSERT_EQ(RegisterRaw(other, "o"), 104);
  EXPECT_EQ(CountNetPlayers(), 4.0);
  peer.Close();
  ASSERT_TRUE(WaitUntil([] { return CountNetPlayers() == 2.0; }));
  EXPECT_EQ(Str(GetNetPlayerId(1)), "104");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("103"))), "NO_DATA");

  // Broken framing ends a connection the same way.
  ASSERT_TRUE(other.SendRaw({0xFF, 0xFF, 'x'}));
  ASSERT_TRUE(WaitUntil([] { return CountNetPlayers() == 1.0; }));
  EXPECT_TRUE(other.SeesEnd());
}

TEST_F(HostedSession, AnswersGoToTheRequesterOnlyAndUnknownNamesGetNone) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  RawPeer peer, bystander;
  int32_t asker = RegisterRaw(peer, "", 1);
  ASSERT_EQ(RegisterRaw(bystander, "b"), asker + 1);
  const struct {
    uint8_t type;
    Bytes payload;
    bool answered;
    Bytes answer;
  } cases[] = {
      {101, {}, true, IntPayload(2)},
      {102, IntPayload(0), true, IntPayload(101)},
      {102, IntPayload(1), true, IntPayload(asker + 1)},
      {102, IntPayload(2), true, IntPayload(0)},
      {102, IntPayload(-1), true, IntPayload(0)},
      {103, IntPayload(101), true, Text("a")},
      {103, IntPayload(asker), false, {}},  // an empty name
      {103, IntPayload(999), false, {}},
      {104, {}, true, IntPayload(1)},
      {102, {}, false, {}},  // no index at all
  };
  // Each request is followed by a count, answered in turn: whatever comes
  // before the count's answer is all the request got, however slow the host.
  const Bytes count = Wire(101, 0, 0, asker);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request " << int(c.type) << ", payload of " << c.payload.size());
    ASSERT_TRUE(peer.SendFrame(Wire(c.type, static_cast<int32_t>(c.payload.size()), 0, asker, c.payload)));
    ASSERT_TRUE(peer.SendFrame(count));
    auto answer = peer.ReadMessage();
    ASSERT_TRUE(answer) << "no answer at all, not even to the count";
    if (c.answered) {
      EXPECT_EQ(answer->type, c.type);
      EXPECT_EQ(answer->sender, 0);
      EXPECT_EQ(answer->recipient, asker);
      EXPECT_EQ(answer->payload, c.answer);
      answer = peer.ReadMessage();
      ASSERT_TRUE(answer) << "the count went unanswered";
    }
    EXPECT_EQ(answer->type, 101) << "the next answer is the count's";
    EXPECT_EQ(answer->payload, IntPayload(2));
  }
  EXPECT_FALSE(bystander.ReadFrame(300));
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("999"))), "NO_DATA");
}

TEST_F(HostedSession, HostingAgainResetsIdsAndReusesThePortAtOnce) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  RawPeer peer;
  ASSERT_EQ(RegisterRaw(peer, "r"), 102);
  ASSERT_EQ(HostNetSession(0, 0, 0, 0, EngineString(std::to_string(port_).c_str())), 1.0);
  EXPECT_TRUE(peer.SeesEnd()) << "the old session's connections close at the reset";
  EXPECT_EQ(Network->localPlayers.count, 0);
  EXPECT_EQ(Str(CreateNetPlayer(EngineString("again"))), "101");

  // A port of 65536 or more uses its low 16 bits.
  uint16_t other = FreePort();
  ASSERT_EQ(HostNetSession(0, 0, 0, 0, EngineString(std::to_string(65536 * 3 + other).c_str())), 1.0);
  RawPeer wrapped = RawPeer::Connect(other);
  EXPECT_TRUE(wrapped.ok());
}

TEST_F(HostedSession, StoppingEndsTheThreadAndClosesTheSessionSockets) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  StopNetSession(Network);
  EXPECT_EQ(Network->threadRunning, 0);
  EXPECT_EQ(Network->listenSocket, kNoSocket);
  EXPECT_EQ(Network->clientSocket, kNoSocket);
  EXPECT_EQ(Network->localPlayers.count, 1) << "players stay until the next reset";
  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("0"), EngineString("x")), 0.0);
  EXPECT_EQ(RemoveNetPlayer(EngineString("101")), 1.0);
  EXPECT_EQ(RemoveNetPlayer(EngineString("-1")), 1.0);
  StopNetSession(Network);  // a second stop does not wait
}

TEST_F(HostedSession, AStopIsNotHeldUpByAPeerThatNeverReads) {
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("a"))), "101");
  RawPeer sink;
  ASSERT_EQ(RegisterRaw(sink, "sink"), 102);
  // Texts pile up towards a peer that reads nothing; writes must not block
  // the service thread or this one.
  std::string big(1024, 'x');
  int accepted = 0;
  for (int i = 0; i < 20000; ++i)
    accepted += SendNetMessage(EngineString("101"), EngineString("102"), EngineString(big.c_str())) == 1.0;
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 20000) << "an unbounded send queue";
  auto stopped = std::async(std::launch::async, [] { StopNetSession(Network); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stop hung";
  EXPECT_EQ(Network->threadRunning, 0);
}

TEST_F(HostedSession, ACreatedPlayerThatGetsNoIdIsGivenUpAndDropped) {
  StopNetSession(Network);  // nobody will register it
  EXPECT_EQ(Str(CreateNetPlayer(EngineString("lost"))), "-1");
  ASSERT_EQ(Network->localPlayers.count, 1);
  EXPECT_EQ(Network->localPlayers.head->id, -2);
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("101"))), "NO_DATA");
}

// Whether another program holds a port: a listener set up the way the host
// sets up its own (TCP on every address, address reuse on) is refused it.
// Any other failure to set one up is the machine's fault, not the port's.
bool PortHeldElsewhere(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    ADD_FAILURE() << "no socket for a probe: " << std::strerror(errno);
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  int err = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0) err = errno;
  ::close(fd);
  if (err != 0 && err != EADDRINUSE) ADD_FAILURE() << "a probe listener on port " << port << ": " << std::strerror(err);
  return err == EADDRINUSE;
}

class NetDefaults : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownNetSession(); }
};

TEST_F(NetDefaults, EmptyPortHostsOn26000AndListingAddressesEndsTheSession) {
  if (PortHeldElsewhere(26000)) GTEST_SKIP() << "another program listens on port 26000";
  CreateNetSession();
  if (HostNetSession(0, 0, 0, 0, EngineString()) != 1.0) {
    // With this session's sockets all closed, a port held now was taken by
    // someone else since the probe; a free one means hosting itself failed.
    ShutdownNetSession();
    if (PortHeldElsewhere(26000)) GTEST_SKIP() << "another program took port 26000 while the test started";
    FAIL() << "hosting on the default port failed although port 26000 is free";
  }
  RawPeer peer = RawPeer::Connect(26000);
  EXPECT_TRUE(peer.ok());
  std::string list = Str(ListLocalAddresses());
  EXPECT_NE(("|" + list + "|").find("|127.0.0.1:26000|"), std::string::npos) << list;
  EXPECT_EQ(Network->threadRunning, 0);
  EXPECT_EQ(Network->listenSocket, kNoSocket);
  EXPECT_TRUE(peer.SeesEnd());

  // A port of 0 means the default too.
  ASSERT_EQ(HostNetSession(0, 0, 0, 0, EngineString("0")), 1.0);
  RawPeer again = RawPeer::Connect(26000);
  EXPECT_TRUE(again.ok());
}

TEST(NetWithoutSession, CommandsBeforeStartUpGiveNeutralResults) {
  ASSERT_EQ(Network, nullptr);
  EXPECT_EQ(HostNetSession(0, 0, 0, 0, EngineString("1")), 0.0);
  EXPECT_EQ(JoinNetSession(0, 0, 0, EngineString(), EngineString()), 0.0);
  EXPECT_EQ(Str(CreateNetPlayer(EngineString("x"))), "-1");
  EXPECT_EQ(SendNetMessage(EngineString("1"), EngineString("2"), EngineString("x")), 0.0);
  EXPECT_EQ(Str(ReceiveNetMessage(EngineString("1"))), "");
  EXPECT_EQ(CountNetPlayers(), 0.0);
  EXPECT_EQ(Str(GetNetPlayerId(0)), "0");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("1"))), "NO_DATA");
  EXPECT_EQ(Str(ListLocalAddresses()), "");
}

TEST(NetJoin, JoiningWhereNobodyListensFailsAndLeavesTheSessionStopped) {
  CreateNetSession();
  uint16_t port = FreePort();
  EXPECT_EQ(JoinNetSession(0, 0, 0, EngineString("127.0.0.1"), EngineString(std::to_string(port).c_str())), 0.0);
  EXPECT_EQ(Network->threadRunning, 0);
  EXPECT_EQ(Network->clientSocket, kNoSocket);
  EXPECT_EQ(JoinNetSession(0, 0, 0, EngineString("no-such-host.invalid"), EngineString("1")), 0.0);
  ShutdownNetSession();
}

}  // namespace
