// The download on the handheld program: the target is found without regard
// to case and emptied in place, the program says on standard output how it
// opened the file, a link is never written through, and a silent server
// still ends the transfer. Served from a thread on 127.0.0.1.
#include "http_download.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "device/sim/gp2x_sim.h"
#include "temp_folder.h"

namespace sim = gp2x::sim;
using test_support::ReadBytes;
using test_support::TempFolder;
using test_support::WriteBytes;

namespace {

// What the server saw of its one client.
struct Served {
  bool requestRead = false;  // a request up to its empty line
  bool clientHungUp = false;  // the client closed the connection (silent server)
};

// One connection on loopback: the request is read to its empty line, then
// the answer is sent and the connection closed; a silent server sends
// nothing and waits for the client to give up. Its waits end after 30 s
// (only to catch a client that never comes or never ends); what it saw
// says whether the client did its part, so a wait that ran out is no pass.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer, bool silent = false) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, answer, silent] { Serve(answer, silent); });
  }
  ~OneShotServer() { Finish(); }
  double port() const { return port_; }
  // Waits for the server to be done with its client; what it saw.
  Served Finish() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    return served_;
  }

 private:
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 30000) == 1;
  }
  void Serve(const std::string& answer, bool silent) {
    if (!Readable(listener_)) return;
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(c)) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    served_.requestRead = request.find("\r\n\r\n") != std::string::npos;
    if (silent) {
      // Only a read of the connection's end counts: a wait that ran out
      // leaves the flag down.
      while (Readable(c)) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n == 0) served_.clientHungUp = true;
        if (n <= 0) break;
      }
    } else {
      (void)!write(c, answer.data(), answer.size());
    }
    close(c);
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  Served served_;
};

const std::string kAnswer = "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\nBODY";

class HandheldDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    settings.root = root.Path();
    ASSERT_TRUE(sim::Configure(settings));
  }
  // Downloads into name; the program's standard output in said. The
  // server must have had the whole request, and a silent one must have seen
  // the client give up (rather than its own wait run out).
  double Download(const std::string& name, std::string& said, bool silent = false) {
    OneShotServer server(kAnswer, silent);
    testing::internal::CaptureStdout();
    double result = DownloadHttpFile("127.0.0.1", "/f", server.port(), name.c_str(), silent ? 200 : kHttpIdleTimeoutMs);
    said = testing::internal::GetCapturedStdout();
    const Served served = server.Finish();
    EXPECT_TRUE(served.requestRead) << "the server never had the request";
    if (silent) {
      EXPECT_TRUE(served.clientHungUp) << "the client never gave up: the server's own wait ended it";
    }
    return result;
  }
  std::string At(const char* name) const { return root.Path() + "/" + name; }
  TempFolder<> root;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HandheldDownload, FileFoundWithoutCaseIsEmptiedAndWritten) {
  WriteBytes(root / "Saved.BIN", "old content, longer than the body");
  std::string said;
  EXPECT_EQ(Download(At("saved.bin"), said), 1);
  EXPECT_EQ(ReadBytes(root / "Saved.BIN"), "BODY");
  EXPECT_FALSE(std::filesystem::exists(At("saved.bin")));
  EXPECT_TRUE(Has(said, "can open(\"" + At("Saved.BIN") + "\") luckily")) << said;
  EXPECT_FALSE(Has(said, "simply fopen")) << said;
}

TEST_F(HandheldDownload, NewFileIsCreatedUnderItsName) {
  std::string said;
  EXPECT_EQ(Download(At("fresh.dat"), said), 1);
  EXPECT_EQ(ReadBytes(root / "fresh.dat"), "BODY");
  EXPECT_TRUE(Has(said, "GetNoCaseName4Input - bailing out")) << said;
  EXPECT_TRUE(Has(said, "ok, write mode - simply fopen now (1)\n")) << said;
  EXPECT_FALSE(Has(said, "can't write to file")) << said;
}

TEST_F(HandheldDownload, UnwritableTargetsRunTheTransferWithoutWriting) {
  std::filesystem::create_directories(root / "Folder");
  WriteBytes(root / "outside.txt", "keep me");
  std::filesystem::create_symlink(At("outside.txt"), At("link.txt"));
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"missing folder", At("nowhere/file.dat")},
      {"a folder of that name", At("Folder")},
      {"a link to another file", At("link.txt")},
  };
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(Download(c.name, said), 1) << c.what;
    EXPECT_TRUE(Has(said, "ok, write mode - simply fopen now (0)\n")) << c.what << said;
    EXPECT_TRUE(Has(said, "can't write to file: " + c.name + "\n")) << c.what << said;
  }
  EXPECT_EQ(ReadBytes(root / "outside.txt"), "keep me");
  EXPECT_TRUE(std::filesystem::is_directory(At("Folder")));
  EXPECT_FALSE(std::filesystem::exists(At("nowhere")));
}

TEST_F(HandheldDownload, SilentServerEndsTheDownloadAfterTheIdleTime) {
  std::string said;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download(At("quiet.dat"), said, true), 0);
  const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(ReadBytes(root / "quiet.dat"), "");
  // The idle time given is 200 ms. A client that waited its own 30 s
  // instead races the server's own 30 s wait and may hang up first, which
  // the server alone cannot tell apart. 10 s is fifty times the idle time,
  // room for a slow machine under sanitizers, and a third of the wait of a
  // client that ignored it.
  EXPECT_LT(tookMs, 10000) << "the client did not keep to the idle time it was given";
}

}  // namespace
