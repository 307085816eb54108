// The HTTP download against real server processes on loopback: a tiny forked
// server that answers from a script (the answer cut into separate sends,
// closing early or resetting), and the Python standard library's server when
// one is installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "http_download.h"
#include "net_commands.h"
#include "net_test_support.h"
#include "temp_folder.h"

using namespace nettest;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A scratch folder, removed with its content afterwards.
using ScratchDir = test_support::TempFolder<>;
using test_support::ReadBytes;
using test_support::WriteBytes;

// A server process for one connection: it reads the request, hands it back
// through a pipe, sends the parts of its answer in separate sends (gapMs
// apart) and then closes in order, resets the connection, or keeps it open
// until the test ends. Through a second pipe it tells when it sent what:
// the clock (steady, the same in both processes) before and after each send
// and after the end. A server that closes or resets must end by itself
// having done all of that; anything else fails the test it serves.
enum class Ending { Close, Reset, StayOpen };

// How the server process ends when it could not play its part.
enum ServerExit { kServed = 0, kNoClient = 1, kSendFailed = 2, kNotAcknowledged = 3 };

const char* ServerExitText(int code) {
  switch (code) {
    case kNoClient:
      return "nobody connected";
    case kSendFailed:
      return "a send failed";
    case kNotAcknowledged:
      return "the client's end never acknowledged the answer before the reset";
    default:
      return "unknown";
  }
}

double SteadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class ForkedServer {
 public:
  ForkedServer(std::vector<std::string> parts, bool reset = false)
      : ForkedServer(std::move(parts), reset ? Ending::Reset : Ending::Close, 30) {}
  ForkedServer(std::vector<std::string> parts, Ending ending, int gapMs) : ending_(ending) {
    int fds[2], times[2];
    if (pipe(fds) != 0) return;
    if (pipe(times) != 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      close(times[0]);
      Serve(parts, gapMs, fds[1], times[1]);
    }
    close(fds[1]);
    close(times[1]);
    requestFd_ = fds[0];
    timesFd_ = times[0];
  }
  ~ForkedServer() {
    if (pid_ <= 0) ADD_FAILURE() << "the server process was not started";
    if (pid_ > 0) {
      int status = 0;
      if (ending_ == Ending::StayOpen) kill(pid_, SIGKILL);
      if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
        ADD_FAILURE() << "the server process did not end within " << kHangMs << " ms";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      } else if (ending_ != Ending::StayOpen && !(WIFEXITED(status) && WEXITSTATUS(status) == kServed)) {
        if (WIFEXITED(status))
          ADD_FAILURE() << "the server process did not serve its answer: " << ServerExitText(WEXITSTATUS(status))
                        << " (exit status " << WEXITSTATUS(status) << ")";
        else
          ADD_FAILURE() << "the server process did not serve its answer: it ended on a signal";
      }
    }
    if (requestFd_ >= 0) close(requestFd_);
    if (timesFd_ >= 0) close(timesFd_);
  }
  uint16_t port() const { return listener_.port(); }
  // The request as the server saw it.
  std::string Request() { return ReadToEnd(requestFd_); }
  // When the server sent what (see above), once it has ended by itself.
  std::vector<double> Times() {
    const std::string bytes = ReadToEnd(timesFd_);
    std::vector<double> t(bytes.size() / sizeof(double));
    std::memcpy(t.data(), bytes.data(), t.size() * sizeof(double));
    return t;
  }

 private:
  // What the server's child wrote on a pipe, up to its end.
  static std::string ReadToEnd(int fd) {
    std::string bytes;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kHangMs) == 1) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
    return bytes;
  }

  [[noreturn]] void Serve(const std::vector<std::string>& parts, int gapMs, int requestOut, int timesOut) {
    RawPeer client = listener_.Accept();
    if (!client.ok()) _exit(kNoClient);
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
      auto b = client.ReadExact(1, kHangMs);
      if (!b) break;
      request.push_back(static_cast<char>((*b)[0]));
    }
    (void)!write(requestOut, request.data(), request.size());
    close(requestOut);
    auto stamp = [timesOut] {
      const double t = SteadyMs();
      (void)!write(timesOut, &t, sizeof t);
    };
    int exitCode = kServed;
    for (const auto& part : parts) {
      stamp();
      if (!client.SendRaw(Bytes(part.begin(), part.end()))) exitCode = kSendFailed;
      stamp();
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));  // separate reads
    }
    if (ending_ == Ending::StayOpen) pause();
    if (ending_ == Ending::Reset) {
      // The reset goes out only once the client's end has acknowledged every
      // byte sent: they are then waiting in its receive queue, which a reader
      // is given in full before it is told of the reset. Without this wait a
      // reset may overtake the answer and the client sees less than was sent.
      if (!WaitAcknowledged(client.fd()) && exitCode == kServed) exitCode = kNotAcknowledged;
      linger l{1, 0};
      setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    client.Close();
    stamp();
    _exit(exitCode);
  }

  Ending ending_;
  RawListener listener_;
  pid_t pid_ = -1;
  int requestFd_ = -1;
  int timesFd_ = -1;
};

double Download(uint16_t port, const std::string& file, const char* path = "/file") {
  return DownloadHttpFile(EngineString("127.0.0.1"), EngineString(path), port, EngineString(file.c_str()));
}

struct AnswerCase {
  const char* what;
  std::vector<std::string> parts;
  bool reset;
  double result;
  std::string saved;
};

TEST(HttpDownload, SavesTheBodyAfterTheFirstEmptyLineHoweverTheAnswerArrives) {
  ScratchDir dir;
  const AnswerCase cases[] = {
      {"one block", {"HTTP/1.0 200 OK\r\nServer: t\r\n\r\nabcd"}, false, 1, "abcd"},
      {"split between the two line ends", {"HTTP/1.0 200 OK\r\nServer: t\r\n", "\r\nabcd"}, false, 1, "abcd"},
      {"split inside a line end", {"HTTP/1.0 200 OK\r\nServer: t\r", "\n\r", "\nab", "cd"}, false, 1, "abcd"},
      {"bare line feeds", {"HTTP/1.0 200 OK\nServer: t\n\nabcd"}, false, 1, "abcd"},
      {"carriage returns between", {"HTTP/1.0 200 OK\n\r\r\r\nabcd"}, false, 1, "abcd"},
      {"empty lines in the body", {"HTTP/1.0 200 OK\r\n\r\nline1\r\n\r\n\nline2\n\n"}, false, 1,
       "line1\r\n\r\n\nline2\n\n"},
      {"an error page is a body too", {"HTTP/1.0 404 Not Found\r\n\r\nmissing"}, false, 1, "missing"},
      {"no end of header", {"HTTP/1.0 200 OK\r\nServer: t"}, false, 1, ""},
      {"closed early inside the body", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart"}, false, 1, "part"},
      {"nothing at all", {}, false, 1, ""},
      // A reset ends the download with 0; every byte of the body that came
      // before it stays in the file.
      {"reset after part of the body", {"HTTP/1.0 200 OK\r\n\r\nkept"}, true, 0, "kept"},
      {"reset after a body in several reads", {"HTTP/1.0 200 OK\r\n\r\nfirst,", "second,", "third"}, true, 0,
       "first,second,third"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = dir / "out.bin";
    WriteBytes(file, "old content");
    ForkedServer server(c.parts, c.reset);
    EXPECT_EQ(Download(server.port(), file), c.result) << c.what;
    EXPECT_EQ(ReadBytes(file), c.saved) << c.what;
  }
}

TEST(HttpDownload, SendsExactlyTheRequestAndSavesALargeBinaryBody) {
  ScratchDir dir;
  std::string body(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(7);
  for (auto& ch : body) ch = static_cast<char>(rng() % 4 == 0 ? '\n' : rng());  // line ends and NULs too
  std::vector<std::string> parts{"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"};
  for (size_t at = 0; at < body.size(); at += 1 << 20) parts.push_back(body.substr(at, 1 << 20));
  ForkedServer server(parts);
  std::string file = dir / "big.bin";
  EXPECT_EQ(DownloadHttpFile(EngineString("127.0.0.1"), EngineString("/a/big.bin?x=1"), server.port(),
                             EngineString(file.c_str())),
            1.0);
  EXPECT_EQ(server.Request(),
            "GET /a/big.bin?x=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Morvane game\r\n\r\n");
  std::string saved = ReadBytes(file);
  EXPECT_EQ(saved.size(), body.size());
  EXPECT_TRUE(saved == body);
}

TEST(HttpDownload, EndsWithZeroWhenNoByteComesForTheIdleTimeAndKeepsWhatArrived) {
  EXPECT_EQ(kHttpIdleTimeoutMs, 30000) << "the command's own wait for the next byte";
  ScratchDir dir;
  const int idleMs = 300;
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    Ending ending;
    int gapMs;
    double result;
    std::string saved;
  };
  const Case cases[] = {
      {"accepts and never answers", {}, Ending::StayOpen, 0, 0, ""},
      {"stops inside the body", {"HTTP/1.0 200 OK\r\n\r\npart"}, Ending::StayOpen, 0, 0, "part"},
      // Longer than the idle time in all, but never that long without a byte.
      {"slow but steady", {"HTTP/1.0 200 OK\r\n\r\n", "a", "b", "c", "d"}, Ending::Close, idleMs / 2, 1, "abcd"},
  };
  for (const Case& c : cases) {
    // A server that stops sending waits out the idle time whatever the
    // machine's speed. A steady one keeps to it only if every gap it left
    // between the client's wait and its next byte was shorter; whether it did
    // is told by its clock readings: the client waits for a byte from no
    // sooner than the start of the download, or than the server's reading
    // before the previous send, and each byte (and the end) was there by the
    // server's reading after sending it. A server held up longer than that
    // says nothing about the download and is tried again; a machine so busy
    // that no try kept its pace fails the case, never passes it unseen.
    constexpr int kAttempts = 20;
    bool counted = false;
    double shortestMiss = 0;
    for (int attempt = 0; attempt < kAttempts && !counted; ++attempt) {
      std::string file = dir / "slow.bin";
      WriteBytes(file, "old content");
      ForkedServer server(c.parts, c.ending, c.gapMs);
      const double startMs = SteadyMs();
      const double result = DownloadHttpFile(EngineString("127.0.0.1"), EngineString("/f"), server.port(),
                                             EngineString(file.c_str()), idleMs);
      const double took = SteadyMs() - startMs;
      // Well below the command's own 30 s: the idle time given is the one kept.
      EXPECT_LT(took, 20000) << c.what;
      if (c.ending == Ending::StayOpen) {
        EXPECT_GE(took, idleMs) << c.what;
        // The wait was for a server that took the request, not for one that
        // never accepted the connection.
        EXPECT_EQ(server.Request().rfind("GET /f HTTP/1.0\r\n", 0), 0u) << c.what << ": the server saw no request";
        counted = true;
      } else {
        // Before and after each send, then after the end.
        const std::vector<double> t = server.Times();
        const size_t n = c.parts.size();
        ASSERT_EQ(t.size(), 2 * n + 1) << c.what;
        double longestGap = t[1] - startMs;
        for (size_t k = 1; k < n; ++k) longestGap = std::max(longestGap, t[2 * k + 1] - t[2 * k - 2]);
        longestGap = std::max(longestGap, t[2 * n] - t[2 * n - 2]);
        EXPECT_GT(t[2 * n] - t[0], idleMs) << c.what << ": not longer than the idle time in all";
        counted = longestGap < idleMs;
        if (!counted) {
          shortestMiss = attempt == 0 ? longestGap : std::min(shortestMiss, longestGap);
          continue;
        }
      }
      EXPECT_EQ(result, c.result) << c.what;
      EXPECT_EQ(ReadBytes(file), c.saved) << c.what;
    }
    EXPECT_TRUE(counted) << c.what << ": in all " << kAttempts << " tries the server left a gap of the idle time ("
                         << idleMs << " ms) or longer between bytes (" << shortestMiss
                         << " ms at the shortest), so no try showed a download outlasting the idle time";
  }
}

TEST(HttpDownload, FailuresBeforeTheConnectionLeaveTheOldFileAlone) {
  ScratchDir dir;
  std::string file = dir / "keep.txt";
  WriteBytes(file, "precious");
  EXPECT_EQ(Download(0, file), 0.0) << "port 0 is used as it is, and fails";
  EXPECT_EQ(Download(FreePort(), file), 0.0) << "nobody listens";
  EXPECT_EQ(DownloadHttpFile(EngineString("no-such-host.invalid"), EngineString("/"), 80, EngineString(file.c_str())),
            0.0);
  RawListener listener;
  std::string longPath(4033 - 9, 'p');  // with "127.0.0.1", one over what the request holds
  EXPECT_EQ(Download(listener.port(), file, longPath.c_str()), 0.0);
  EXPECT_FALSE(listener.Accept(100).ok()) << "refused before connecting";
  EXPECT_EQ(Download(listener.port(), std::string(1024, 'f')), 0.0);
  EXPECT_EQ(ReadBytes(file), "precious");
}

TEST(HttpDownload, TheFileNameTakesEitherSeparatorAndIsNeverFollowedThroughALink) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "Sub").c_str(), 0755), 0);
  {
    ForkedServer server({"HTTP/1.0 200 OK\r\n\r\nslashes"});
    // Back slashes and a folder spelt in another case reach the same folder.
    EXPECT_EQ(Download(server.port(), dir.Path() + "\\sub\\a.txt"), 1.0);
  }
  EXPECT_EQ(ReadBytes(dir / "Sub/a.txt"), "slashes");

  WriteBytes(dir / "target.txt", "not yours");
  ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
  {
    ForkedServer server({"HTTP/1.0 200 OK\r\n\r\nbody"});
    EXPECT_EQ(Download(server.port(), dir / "link.txt"), 1.0);
  }
  EXPECT_EQ(ReadBytes(dir / "target.txt"), "not yours");
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was replaced, not written through";
  EXPECT_EQ(ReadBytes(dir / "link.txt"), "body");

  // A name that cannot be created: the transfer still runs and succeeds.
  ForkedServer server({"HTTP/1.0 200 OK\r\n\r\nlost"});
  EXPECT_EQ(Download(server.port(), dir / "missing-folder/x/y.txt"), 1.0);
  EXPECT_FALSE(Exists(dir / "missing-folder"));
}

TEST(HttpDownload, ADownloadDuringAHostedSessionLeavesTheSessionRunning) {
  ScratchDir dir;
  // The server process is forked before the session starts its thread.
  ForkedServer server({"HTTP/1.0 200 OK\r\n\r\nfile"});
  CreateNetSession();
  ASSERT_EQ(HostNetSession(0, 0, 0, 0, EngineString(std::to_string(FreePort()).c_str())), 1.0);
  ASSERT_EQ(std::string(CreateNetPlayer(EngineString("a")).CStr()), "101");
  ASSERT_EQ(std::string(CreateNetPlayer(EngineString("b")).CStr()), "102");
  EXPECT_EQ(Download(server.port(), dir / "during.txt"), 1.0);
  EXPECT_EQ(ReadBytes(dir / "during.txt"), "file");
  EXPECT_EQ(SendNetMessage(EngineString("101"), EngineString("102"), EngineString("still here")), 1.0);
  std::string got;
  EXPECT_TRUE(WaitUntil([&] { return !(got = ReceiveNetMessage(EngineString("102")).CStr()).empty(); }));
  EXPECT_EQ(got, "still here");
  EXPECT_EQ(CountNetPlayers(), 2.0);
  ShutdownNetSession();
}

TEST(HttpDownload, FetchesAFileFromAStandardHttpServer) {
  if (std::system("python3 -c 'import http.server' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  ScratchDir dir;
  std::string body(1 << 20, '\0');
  std::mt19937 rng(11);
  for (auto& ch : body) ch = static_cast<char>(rng());
  WriteBytes(dir / "served.bin", body);
  uint16_t port = FreePort();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string p = std::to_string(port);
    execlp("python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", "--directory",
           dir.Path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool up = WaitUntil([&] { return RawPeer::Connect(port).ok(); }, 30000);
  double result = up ? Download(port, dir / "fetched.bin", "/served.bin") : 0;
  double missing = up ? Download(port, dir / "missing.html", "/no-such-file") : 0;
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(up) << "the server did not start";
  EXPECT_EQ(result, 1.0);
  EXPECT_TRUE(ReadBytes(dir / "fetched.bin") == body);
  EXPECT_EQ(missing, 1.0) << "an error page is saved like any body";
  EXPECT_NE(ReadBytes(dir / "missing.html").find("404"), std::string::npos);
}

TEST(HttpHeaderScanner, FindsTheEndOfHeaderAcrossBlocks) {
  const struct {
    std::vector<std::string> blocks;
    long bodyAt;  // offset in the last block, -1 when the header goes on
  } cases[] = {
      {{"A\r\n\r\nbody"}, 5},
      {{"A\r\n", "\r\nbody"}, 2},
      {{"A\n", "\n"}, 1},
      {{"A\n\r\r\r\nX"}, 6},
      {{"A\r\nB\r\n"}, -1},
      {{"A\nB\nC"}, -1},
      {{"\n\n"}, 2},
      {{"A\n", "x\n"}, -1},
  };
  for (const auto& c : cases) {
    HttpHeaderScanner scan;
    long at = -1;
    for (const auto& b : c.blocks) at = scan.Feed(b.data(), static_cast<long>(b.size()));
    EXPECT_EQ(at, c.bodyAt) << c.blocks.front();
    EXPECT_EQ(scan.ended, c.bodyAt >= 0);
  }
}

}  // namespace
