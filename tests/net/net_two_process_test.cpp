// Two programs on one machine: a forked child hosts a session and echoes the
// texts its player receives; this process joins with the default host text
// and talks to it through the commands alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "net_commands.h"
#include "net_test_support.h"

using namespace nettest;

namespace {

std::string Str(const EngineString& s) { return s.CStr(); }

// The child: host, make one player, report ready, echo until told to quit.
[[noreturn]] void RunEchoHost(uint16_t port, int readyFd) {
  CreateNetSession();
  int status = 1;
  if (HostNetSession(0, 0, 0, 0, EngineString(std::to_string(port).c_str())) == 1.0 &&
      Str(CreateNetPlayer(EngineString("hoster"))) == "101") {
    char ready = 'R';
    (void)!write(readyFd, &ready, 1);
    // Long enough for any test run; it only keeps a lost child from
    // staying for good.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      std::string text = Str(ReceiveNetMessage(EngineString("101")));
      if (text.empty()) {
        SleepMs(5);
        continue;
      }
      if (text == "quit") {
        status = 0;
        break;
      }
      EngineString from = GetLastNetSender();
      SendNetMessage(EngineString("101"), from, EngineString(("echo:" + text).c_str()));
    }
  }
  ShutdownNetSession();
  _exit(status);
}

bool WaitForChild(pid_t pid, int& status, int timeoutMs) {
  return WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
}

TEST(TwoPrograms, AJoinedProgramTalksToAHostInAnotherProcess) {
  uint16_t port = FreePort();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    RunEchoHost(port, pipeFds[1]);
  }
  close(pipeFds[1]);
  pollfd p{pipeFds[0], POLLIN, 0};
  char ready = 0;
  bool started = poll(&p, 1, 30000) == 1 && read(pipeFds[0], &ready, 1) == 1 && ready == 'R';
  close(pipeFds[0]);
  if (!started) {
    kill(child, SIGKILL);
    int st;
    waitpid(child, &st, 0);
    FAIL() << "the hosting child did not start";
  }

  CreateNetSession();
  // An empty host text means a host on this machine.
  ASSERT_EQ(JoinNetSession(0, 0, 0, EngineString(), EngineString(std::to_string(port).c_str())), 1.0);
  EXPECT_EQ(Network->queryPlayerId, 102) << "the join check registered the query player";
  EXPECT_EQ(Str(CreateNetPlayer(EngineString("joiner"))), "103");
  EXPECT_EQ(CountNetPlayers(), 2.0);
  EXPECT_EQ(Str(GetNetPlayerId(0)), "101");
  EXPECT_EQ(Str(GetNetPlayerId(1)), "103");
  EXPECT_EQ(Str(GetNetPlayerName(EngineString("101"))), "hoster");

  auto receive = [](const char* id) {
    std::string got;
    WaitUntil([&] { return !(got = Str(ReceiveNetMessage(EngineString(id)))).empty(); });
    return got;
  };
  EXPECT_EQ(SendNetMessage(EngineString("103"), EngineString("101"), EngineString("ping")), 1.0);
  EXPECT_EQ(receive("103"), "echo:ping");
  EXPECT_EQ(Str(GetLastNetSender()), "101");
  EXPECT_EQ(SendNetMessage(EngineString("103"), EngineString("0"), EngineString("all")), 1.0);
  EXPECT_EQ(receive("103"), "echo:all");

  EXPECT_EQ(SendNetMessage(EngineString("103"), EngineString("101"), EngineString("quit")), 1.0);
  int status = 0;
  bool ended = WaitForChild(child, status, 30000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With the host gone, nobody answers any more.
  EXPECT_EQ(Str(GetNetPlayerId(0)), "0");
  ShutdownNetSession();
}

}  // namespace
