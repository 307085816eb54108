// A joined session in this process against a hand-written host: what a
// client machine sends (registrations, requests, texts, leaves) and how it
// takes the host's answers, ids and texts.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "net_commands.h"
#include "net_test_support.h"

using namespace nettest;

namespace {

std::string Str(const EngineString& s) { return s.CStr(); }

// Serves one connection in a thread: gives ids from 300 on, answers the
// queries (with a misleading answer first where the case asks for one) and
// records everything it receives.
class ScriptedHost {
 public:
  // thread_ is declared last, so the listener, the peer, the mutexes and the log all exist before
  // Serve starts running on the new thread.
  ScriptedHost() : thread_([this] { Serve(); }) {}
  ~ScriptedHost() {
    // Both loops in Serve wait at most 50 ms before they check stop_ again, so join returns soon
    // after this is set.
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.port(); }

  std::vector<Decoded> Received() {
    std::lock_guard<std::mutex> g(mutex_);
    return received_;
  }
  // Counts every message of that type received so far, so a count of 2 waits for a second one, not
  // for two new ones.
  bool WaitForType(uint8_t type, size_t count = 1) {
    return WaitUntil([&] {
      size_t n = 0;
      for (const auto& m : Received()) n += m.type == type;
      return n >= count;
    });
  }
  void Send(const Bytes& packet) {
    std::lock_guard<std::mutex> g(sendMutex_);
    peer_.SendFrame(packet);
  }

 private:
  // peer_ is replaced under sendMutex_ so that Send, called from the test's thread, never uses it
  // while it is being moved into.
  void Serve() {
    while (!stop_ && !peer_.ok()) {
      RawPeer accepted = listener_.Accept(50);
      std::lock_guard<std::mutex> g(sendMutex_);
      peer_ = std::move(accepted);
    }
    // The join's own registration takes 300, so the first player created by a test gets 301, the
    // next 302, and so on.
    int32_t nextId = 300;
    while (!stop_) {
      auto f = peer_.ReadFrame(50);
      if (!f) continue;
      auto m = Parse(*f);
      if (!m) continue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        received_.push_back(*m);
      }
      switch (m->type) {
        case 1:
          // The new id goes in the recipient field, and the host's own sender field is 0.
          Send(Wire(2, 0, nextId++, 0));
          break;
        case 104:  // a late answer of another type comes first
          // The client must drop this stale count of 9; the first test then expects 7 from a real
          // count request.
          Send(Wire(101, 4, m->sender, 0, IntPayload(9)));
          Send(Wire(104, 4, m->sender, 0, IntPayload(1)));
          break;
        case 101:
          Send(Wire(101, 4, m->sender, 0, IntPayload(7)));
          break;
        case 102:  // an answer for somebody else comes first
          // The decoy goes to the requester's id plus 50, so it carries the same type but the
          // wrong recipient.
          Send(Wire(102, 4, m->sender + 50, 0, IntPayload(5)));
          Send(Wire(102, 4, m->sender, 0, IntPayload(555)));
          break;
        default:
          break;  // names (103) get no answer
      }
    }
  }

  RawListener listener_;
  RawPeer peer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_, sendMutex_;
  std::vector<Decoded> received_;
  std::thread thread_;
};

class JoinedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateNetSession();
    ASSERT_EQ(JoinNetSession(0, 0, 0, EngineString("127.0.0.1"), EngineString(std::to_string(host_.port()).c_str())),
              1.0);
  }
  void TearDown() override { ShutdownNetSession(); }

  ScriptedHost host_;
};

TEST_F(JoinedSession, TheJoinCheckRegistersTheQueryPlayerAndTakesOnlyItsOwnAnswer) {
  // The join registered its internal query player (the first id, 300) and then checked the link
  // with a 104 request from that id.
  EXPECT_EQ(Network->queryPlayerId, 300);
  auto got = host_.Received();
  ASSERT_GE(got.size(), 2u);
  const Decoded& reg = got[0];
  EXPECT_EQ(reg.type, 1);
  EXPECT_EQ(reg.length, 152);
  EXPECT_EQ(reg.recipient, 0);
  ASSERT_EQ(reg.payload.size(), 152u);
  // The registration payload is 152 bytes: a -1 socket and a -1 id, each 4 bytes, then the
  // internal flag byte at offset 8.
  EXPECT_EQ(GetLE(&reg.payload[0]), -1) << "socket";
  EXPECT_EQ(GetLE(&reg.payload[4]), -1) << "id";
  EXPECT_EQ(reg.payload[8], 1) << "internal";
  EXPECT_EQ(Bytes(reg.payload.begin() + 9, reg.payload.end()), Bytes(143, 0)) << "empty name, zeros";
  EXPECT_EQ(got[1].type, 104);
  EXPECT_EQ(got[1].sender, 300);
  EXPECT_EQ(got[1].recipient, 0);
  EXPECT_EQ(got[1].length, 0);

  // Answers of another type, or for another requester, are not taken.
  EXPECT_EQ(CountNetPlayers(), 7.0);
  EXPECT_EQ(Str(GetNetPlayerId(3)), "555");
  auto requests = host_.Received();
  EXPECT_EQ(requests.back().type, 102);
  EXPECT_EQ(requests.back().payload, IntPayload(3));
}

TEST_F(JoinedSession, PlayersRegisterWithTheirNameAndExchangeTexts) {
  std::string longName(200, 'n');
  EXPECT_EQ(Str(CreateNetPlayer(EngineString(longName.c_str()))), "301");
  auto reg = host_.Received().back();
  ASSERT_EQ(reg.type, 1);
  EXPECT_EQ(reg.payload[8], 0);
  // The name starts at offset 10 and is cut to 127 characters, so its terminating zero sits at 10
  // + 127 = 137.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reg.payload[10])), std::string(127, 'n'));
  EXPECT_EQ(reg.payload[137], 0);

  // Wire's third argument is the recipient and its fourth the sender: this is "hi" to 301 from
  // 150.
  host_.Send(Wire(3, 2, 301, 150, Text("hi")));
  host_.Send(Wire(3, 5, 302, 150, Text("other")));  // nobody here has 302
  host_.Send(Wire(3, 4, 301, 151, Text("last")));
  std::string got;
  ASSERT_TRUE(WaitUntil([&] { return !(got = Str(ReceiveNetMessage(EngineString("301")))).empty(); }));
  EXPECT_EQ(got, "hi");
  EXPECT_EQ(Str(GetLastNetSender()), "150");
  // The text for 302 came between the two and is not taken for 301's.
  ASSERT_TRUE(WaitUntil([&] { return !(got = Str(ReceiveNetMessage(EngineString("301")))).empty(); }));
  EXPECT_EQ(got, "last");
  EXPECT_EQ(Str(GetLastNetSender()), "151");

  EXPECT_EQ(SendNetMessage(EngineString("301"), EngineString("150"), EngineString("back")), 1.0);
  ASSERT_TRUE(host_.WaitForType(3));
  auto text = host_.Received().back();
  EXPECT_EQ(text.recipient, 150);
  EXPECT_EQ(text.sender, 301);
  EXPECT_EQ(text.payload, Text("back"));
  // An empty text to "0" goes out with recipient -1.
  EXPECT_EQ(SendNetMessage(EngineString("301"), EngineString("0"), EngineString("")), 1.0);
  ASSERT_TRUE(host_.WaitForType(3, 2));
  EXPECT_EQ(host_.Received().back().recipient, -1) << "to 0 means to all";
  EXPECT_EQ(host_.Received().back().size, 17u);

  EXPECT_EQ(RemoveNetPlayer(EngineString("301")), 1.0);
  ASSERT_TRUE(host_.WaitForType(4));
  EXPECT_EQ(host_.Received().back().sender, 301);
  NetLockGuard g(Network->lock);
  EXPECT_EQ(Network->localPlayers.count, 2) << "the local record stays";
}

TEST_F(JoinedSession, ShutdownSaysGoodbyeForEveryPlayerWithAnId) {
  // 300 is already the query player's, so this player gets 301.
  ASSERT_EQ(Str(CreateNetPlayer(EngineString("p"))), "301");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("301"))), "NO_DATA") << "the host never answers names";
  ShutdownNetSession();
  // Shutdown sends one type 4 leave per id, so two are expected: one for the query player and one
  // for 301.
  ASSERT_TRUE(host_.WaitForType(4, 2));
  std::vector<int32_t> leavers;
  for (const auto& m : host_.Received())
    if (m.type == 4) leavers.push_back(m.sender);
  EXPECT_EQ(leavers, (std::vector<int32_t>{300, 301}));
}

TEST(NetJoinFailure, AHostThatNeverAnswersFailsTheJoinAndStopsTheSession) {
  RawListener silent;
  CreateNetSession();
  EXPECT_EQ(JoinNetSession(0, 0, 0, EngineString("127.0.0.1"), EngineString(std::to_string(silent.port()).c_str())),
            0.0);
  // A failed join leaves no service thread and no client socket behind.
  EXPECT_EQ(Network->threadRunning, 0);
  EXPECT_EQ(Network->clientSocket, kNoSocket);
  ShutdownNetSession();
}

}  // namespace
