// The movie decoder on movies written by the test itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/movie_decoder.h"
#include "host/sdl_audio.h"
#include "movie_writer.h"
#include "sound_wav_writer.h"

// The audio layer's session-bus connection keeps a block of its own until the
// process ends; the leak checker is told about
// that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class MovieDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTestFolder();
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string Movie(const std::string& name, const TestMovie& m) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(WriteTestMovie(path, m));
    return path;
  }
  std::string folder;
};

// The pixel's colour as 0xRRGGBB.
uint32_t Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

void ExpectColour(uint32_t got, uint32_t want) {
  for (int shift : {16, 8, 0}) {
    int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
    EXPECT_NEAR(g, w, 24) << std::hex << "got " << got << " want " << want;
  }
}

TEST_F(MovieDecoderTest, PicturesComeInOrderTopRowFirst) {
  TestMovie m;
  m.colour = [](int frame, int, int y) -> uint32_t {
    if (frame < 5) return y < 10 ? 0xFF0000 : 0x0000FF;
    return 0x00FF00;
  };
  std::string path = Movie("clip.avi", m);
  host::MovieDecoder movie;
  ASSERT_TRUE(movie.Open(path.c_str(), false));
  EXPECT_EQ(movie.Width(), 32);
  EXPECT_EQ(movie.Height(), 20);
  EXPECT_NEAR(movie.DurationMs(), 500, 60);
  EXPECT_NEAR(movie.FrameMs(), 50, 0.01);

  std::vector<uint8_t> rgba;
  double timeMs = -1;
  std::vector<double> times;
  while (movie.NextPicture(rgba, timeMs)) {
    ASSERT_EQ(rgba.size(), 32u * 20 * 4);
    if (times.empty()) {
      ExpectColour(Pixel(rgba, 32, 16, 2), 0xFF0000);
      ExpectColour(Pixel(rgba, 32, 16, 17), 0x0000FF);
    }
    times.push_back(timeMs);
  }
  ASSERT_EQ(times.size(), 10u);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 50.0 * i, 1) << i;
  ExpectColour(Pixel(rgba, 32, 16, 10), 0x00FF00);
  EXPECT_FALSE(movie.NextPicture(rgba, timeMs));  // stays at the end

  // Back to the beginning: the first picture again.
  ASSERT_TRUE(movie.Rewind());
  ASSERT_TRUE(movie.NextPicture(rgba, timeMs));
  EXPECT_NEAR(timeMs, 0, 1);
  ExpectColour(Pixel(rgba, 32, 16, 2), 0xFF0000);
}

TEST_F(MovieDecoderTest, FilesWithoutPicturesAreRefused) {
  TestMovie soundOnly;
  soundOnly.video = false;
  std::string noVideo = Movie("sound.avi", soundOnly);
  std::string wav = folder + "/tone.wav";
  ASSERT_TRUE(WriteFile(wav, ToneWav(200)));
  std::string junk = folder + "/junk.avi";
  ASSERT_TRUE(WriteFile(junk, std::vector<uint8_t>(4000, 0x33)));
  std::string clip = Movie("clip.avi", TestMovie());
  // A playlist naming a network address: only plain local files are
  // opened, so nothing connects to the listener.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/clip.avi";
  std::string list = folder + "/list.m3u8";
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url + "\n#EXT-X-ENDLIST\n";
  ASSERT_TRUE(WriteFile(list, std::vector<uint8_t>(text.begin(), text.end())));

  for (const std::string& path : {noVideo, wav, junk, folder + "/missing.avi", folder, list}) {
    host::MovieDecoder movie;
    EXPECT_FALSE(movie.Open(path.c_str(), false)) << path;
    std::vector<uint8_t> rgba;
    double t;
    EXPECT_FALSE(movie.NextPicture(rgba, t));
    EXPECT_EQ(movie.Width(), 0);
  }
  host::MovieDecoder movie;
  EXPECT_FALSE(movie.Open(nullptr, false));
  EXPECT_LT(accept(listener, nullptr, nullptr), 0);
  close(listener);
  // The same movie, opened directly, plays.
  EXPECT_TRUE(movie.Open(clip.c_str(), false));
}

TEST_F(MovieDecoderTest, SoundIsQueuedForTheMixerAlongThePictures) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  ASSERT_TRUE(host::OpenAudio());
  ASSERT_TRUE(host::OpenMovieSound());
  std::string path = Movie("clip.avi", TestMovie());
  host::MovieDecoder movie;
  ASSERT_TRUE(movie.Open(path.c_str(), true));
  std::vector<uint8_t> rgba;
  double t;
  while (movie.NextPicture(rgba, t)) {
  }
  // Half a second of sound at 22050 Hz, 4 bytes a frame; the mixer has
  // taken at most a little of it meanwhile.
  EXPECT_GT(host::QueuedMovieSound(), 22050u);
  EXPECT_LE(host::QueuedMovieSound(), 22050u * 4 / 2 + 4096);
  host::CloseMovieSound();
  EXPECT_EQ(host::QueuedMovieSound(), 0u);
  // Without the movie sound channel nothing is queued.
  ASSERT_TRUE(movie.Rewind());
  while (movie.NextPicture(rgba, t)) {
  }
  EXPECT_EQ(host::QueuedMovieSound(), 0u);
  host::CloseAudio();
}

}  // namespace
