// Blastwick played from outside: the built desktop program is started under
// X and driven with real key and pointer events through the X server
// (XTest); each screen is recognised by its pixels.
//
// The play screen's picture is saved as play-screen.png in the test's
// working folder (the README shows it).
//
// The pointer and the keyboard belong to the whole X server, so the test
// starts a server of its own (when a display is wanted at all) and nothing
// running beside it can move the pointer or take the focus.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_display.h"
// After x_display.h: X's headers define names that clash with GoogleTest's.
#include <X11/extensions/XTest.h>

#ifndef BLASTWICK_PROGRAM
#define BLASTWICK_PROGRAM ""  // no desktop program in this build: the test skips
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The bound of a wait for what the game shows next: it only catches a game
// that never shows it, never how fast the game is.
constexpr int kHangMs = 30000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A picture of the program's 320 x 240 client area.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb c = At(x, y);
        row[3 * x] = static_cast<png_byte>(c.r);
        row[3 * x + 1] = static_cast<png_byte>(c.g);
        row[3 * x + 2] = static_cast<png_byte>(c.b);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
  }
};

// The images the game shows are drawn by the generator beside the program;
// the test reads them to know what each screen should look like.
std::optional<Picture> LoadPng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Picture p;
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return std::nullopt;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  p.width = static_cast<int>(png_get_image_width(png, info));
  p.height = static_cast<int>(png_get_image_height(png, info));
  row.resize(png_get_rowbytes(png, info));
  for (int y = 0; y < p.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < p.width; ++x) p.pixels.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return p;
}

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The share of pixels of the rectangle that match the reference picture.
double Match(const Picture& shown, const Picture& reference, int x0, int y0, int w, int h) {
  int same = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) same += Distance(shown.At(x, y), reference.At(x, y)) <= 24;
  return same / double(w * h);
}

class Game {
 public:
  bool Start(const std::string& tmpdir) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("TMPDIR", tmpdir.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      // In the sanitizer build the session bus and the software OpenGL
      // driver (loaded and unloaded at run time, so its frames have no
      // names) keep blocks until the process ends; the game's own memory is
      // checked by its other tests, so the leak check of this run is off.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(BLASTWICK_PROGRAM, BLASTWICK_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0 || !x_.Open()) return false;
    window_ = x_.FindWindow("Blastwick", 30000);
    return window_ != 0;
  }
  ~Game() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, -1 when it has not ended by the timeout, -2 on a signal.
  int WaitForExit(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      Sleep(20);
    }
    return -1;
  }

  // Waits for the 320 x 240 game screen and gives it the focus.
  bool WaitForGameScreen() {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(x_.Raw(), window_, &a) && a.width == 320 && a.height == 240 &&
          a.map_state == IsViewable) {
        XRaiseWindow(x_.Raw(), window_);
        x_.Focus(window_);
        return true;
      }
      Sleep(50);
    }
    return false;
  }

  Picture Capture() {
    Picture p;
    XSync(x_.Raw(), False);
    XImage* image = XGetImage(x_.Raw(), window_, 0, 0, 320, 240, AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = 320, p.height = 240;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const unsigned long v = XGetPixel(image, x, y);
        p.pixels.push_back({static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                            static_cast<int>(v & 255)});
      }
    XDestroyImage(image);
    return p;
  }

  // Waits until the picture satisfies the test, taking a picture every
  // pauseMs or more; the last capture is kept.
  template <class Test>
  bool WaitFor(Test test, int timeoutMs, Picture* last = nullptr, int pauseMs = 50) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      Picture p = Capture();
      const bool ok = p.width == 320 && test(p);
      if (last) *last = p;
      if (ok) return true;
      Sleep(pauseMs);
    } while (Clock::now() < end);
    return false;
  }

  void Key(KeySym symbol, int holdMs = 120) {
    x_.Focus(window_);
    const KeyCode code = XKeysymToKeycode(x_.Raw(), symbol);
    XTestFakeKeyEvent(x_.Raw(), code, True, CurrentTime);
    XFlush(x_.Raw());
    Sleep(holdMs);
    XTestFakeKeyEvent(x_.Raw(), code, False, CurrentTime);
    XFlush(x_.Raw());
    Sleep(150);
  }

  // Moves the system pointer to (x, y) of the game screen.
  void PointerTo(double x, double y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x_.Raw(), window_, DefaultRootWindow(x_.Raw()), static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)), &rx, &ry, &child);
    XTestFakeMotionEvent(x_.Raw(), DefaultScreen(x_.Raw()), rx, ry, CurrentTime);
    XFlush(x_.Raw());
  }
  void Button(bool down) {
    XTestFakeButtonEvent(x_.Raw(), 1, down ? True : False, CurrentTime);
    XFlush(x_.Raw());
  }

 private:
  XDisplay x_;
  Window window_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// A bomb seen on the play screen: the centre of the pixels in the playfield
// that differ from the empty playfield, and which kind its colour says.
struct SeenBomb {
  double x = 0, y = 0;
  int pixels = 0;
  int kind = -1;
  bool whole = true;  // not cut by the edge of the area looked at
};

double Apart(const SeenBomb& a, const SeenBomb& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where bombs are looked for: the field between the zones and walls, where
// they fly, or inside one zone (0 left, 1 right), where a sorted one stays.
constexpr int kField = -1;

bool InZone(int zone, int x, int y) {
  // The zones' borders as drawn reach a pixel or two beyond their boxes.
  if (zone == 0) return x >= 18 && x <= 102 && y >= 68 && y <= 172;
  return x >= 218 && x <= 302 && y >= 68 && y <= 172;
}
// Well inside: a bomb flying along a zone's edge turns back once its hit box
// is over the edge, by which time its picture may reach some pixels in.
bool InsideZone(int zone, int x, int y) {
  const int left = zone == 0 ? 30 : 230;
  return x >= left && x < left + 60 && y >= 80 && y < 160;
}

// Every bomb in the area, each one blob of changed pixels, in the order the
// scan meets them.
std::vector<SeenBomb> FindBombs(const Picture& shown, const Picture& field, int area = kField) {
  std::vector<char> looked(320 * 240, 0), changed(320 * 240, 0);
  for (int y = 22; y < 218; ++y)
    for (int x = 22; x < 298; ++x) {
      const bool inArea = area == kField ? !InZone(0, x, y) && !InZone(1, x, y) : InsideZone(area, x, y);
      looked[y * 320 + x] = inArea;
      if (inArea && Distance(shown.At(x, y), field.At(x, y)) > 60) changed[y * 320 + x] = 1;
    }
  std::vector<SeenBomb> found;
  for (int start = 0; start < 320 * 240; ++start) {
    if (!changed[start]) continue;
    // Flood the blob.
    std::vector<int> stack{start};
    changed[start] = 0;
    SeenBomb b;
    double sx = 0, sy = 0;
    int blue = 0, red = 0;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % 320, y = i / 320;
      sx += x, sy += y, ++b.pixels;
      const Rgb c = shown.At(x, y);
      blue += c.b > c.r + 60;
      red += c.r > c.b + 60 && c.g < c.r - 60;
      for (int n : {i - 1, i + 1, i - 320, i + 320}) {
        b.whole = b.whole && looked[n];  // the scan never reaches the picture's edge
        if (changed[n]) {
          changed[n] = 0;
          stack.push_back(n);
        }
      }
    }
    if (b.pixels < 60) continue;  // a spark or a stray pixel
    b.x = sx / b.pixels, b.y = sy / b.pixels;
    b.kind = blue > red ? 0 : 1;
    found.push_back(b);
  }
  return found;
}

std::optional<SeenBomb> FindBomb(const Picture& shown, const Picture& field) {
  const std::vector<SeenBomb> found = FindBombs(shown, field);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// A followed bomb's longest step from one picture to the next: well short
// of the 25 px its whole way must reach, so that way takes several steps,
// and shorter than the smallest bomb is wide, so another bomb that is
// apart from it is never within a step of its last place. Bombs fly at
// most 1.5 px a frame at 60 frames a second, about 90 px a second, and
// pictures are taken one straight after the other, so 10 px leaves about a
// ninth of a second between pictures for the fastest bomb and a third of a
// second for the slowest. A machine slower than that loses the bomb and
// follows another, which only costs time.
constexpr double kStep = 10;

// What the next picture shows of a followed bomb.
enum class Follow {
  Same,       // one blob within a step, of its kind and about its first size
  Gone,       // nothing within a step: it flew off, vanished or outran the pictures
  Ambiguous,  // more than one blob within a step: which one it is cannot be told
  Changed,    // one blob within a step, but of another kind or size
};

// The same bomb in a later picture: the only blob within a step of its last
// place, of its kind and about the size it had when first seen. The size is
// held to the first sighting, not the last picture, so a bomb merging with
// others, or exploding, is given up rather than followed into a cluster
// whose centre wanders as bombs join and leave it. A bomb that stands still
// therefore stays where it is: a neighbour that passes over it makes a blob
// of another size, and once apart, neither is within a step of the merged
// blob's centre.
Follow FollowBomb(const SeenBomb& first, const SeenBomb& last, const std::vector<SeenBomb>& seen, SeenBomb* same) {
  const SeenBomb* near = nullptr;
  int count = 0;
  for (const SeenBomb& b : seen)
    if (Apart(b, last) <= kStep) {
      ++count;
      near = &b;
    }
  if (count == 0) return Follow::Gone;
  if (count > 1) return Follow::Ambiguous;
  const double size = near->pixels / double(first.pixels);
  if (near->kind != first.kind || size < 0.75 || size > 1.33) return Follow::Changed;
  *same = *near;
  return Follow::Same;
}

const auto* const kOwnXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);

class BlastwickProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OwnXServer::Ready() || !HaveDisplay()) GTEST_SKIP() << "no X server of our own";
    if (std::string(BLASTWICK_PROGRAM).empty()) GTEST_SKIP() << "no desktop program in this build";
    char pattern[] = "/tmp/blastwick-game-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmpdir_ = std::string(pattern) + "/";
    const std::string resources = std::filesystem::path(BLASTWICK_PROGRAM).parent_path() / "resources";
    for (const char* name : {"home", "dialog", "background", "pause"}) {
      std::optional<Picture> p = LoadPng(resources + "/" + name + ".png");
      ASSERT_TRUE(p && p->width == 320 && p->height == 240) << name;
      pictures_.push_back(*p);
    }
  }
  void TearDown() override {
    if (!tmpdir_.empty()) std::filesystem::remove_all(tmpdir_);
  }
  const Picture& Home() const { return pictures_[0]; }
  const Picture& Dialog() const { return pictures_[1]; }
  const Picture& Field() const { return pictures_[2]; }
  const Picture& Pause() const { return pictures_[3]; }

  std::string tmpdir_;
  std::vector<Picture> pictures_;
};

// The play screen, whatever flies on it: mostly the empty playfield (the
// game-over screen or a menu over it are not).
bool ShowsPlayfield(const Picture& p, const Picture& field) { return Match(p, field, 0, 0, 320, 240) > 0.75; }

// The selected row of a menu is drawn in warm orange, the others in blue.
bool RowLit(const Picture& p, int rowY) {
  const Rgb c = p.At(160, rowY + 20);
  return c.r > 150 && c.b < 100;
}

TEST_F(BlastwickProgram, PlaysFromTheHomeMenuThroughAGameAndEndsOnEscape) {
  Game game;
  ASSERT_TRUE(game.Start(tmpdir_));
  ASSERT_TRUE(game.WaitForGameScreen());
  Picture shown;

  // The home menu: the title of the home picture, row 0 lit.
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return Match(p, Home(), 0, 0, 320, 75) > 0.95 && RowLit(p, 80); },
                           20000, &shown))
      << "no home menu";
  EXPECT_FALSE(RowLit(shown, 200));

  // Cursor down lights row 1's place in grey (not available) and leaves row 0.
  game.Key(XK_Down);
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return !RowLit(p, 80); }, kHangMs));
  game.Key(XK_Up);
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return RowLit(p, 80); }, kHangMs));

  // Tab starts a game: the level screen with its dialog picture and text.
  // (X would start it too, but the level screen takes the same key, so a
  // press of X that is still held there passes it at once.)
  game.Key(XK_Tab);
  ASSERT_TRUE(game.WaitFor(
      [&](const Picture& p) { return Match(p, Dialog(), 0, 60, 100, 100) > 0.95 && Match(p, Dialog(), 60, 25, 200, 20) < 0.9; },
      kHangMs, &shown))
      << "no level screen";

  // X again: the play screen, walls and zones of the playfield.
  game.Key(XK_x);
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return Match(p, Field(), 30, 80, 60, 20) > 0.9 && Match(p, Field(), 230, 80, 60, 20) > 0.9; },
                           kHangMs, &shown))
      << "no play screen";

  // Bombs come in and move: one bomb, seen whole and followed from picture
  // to picture in steps of at most kStep, ends up well away from where it
  // was first seen (the game runs at its own pace; the bound only catches
  // one that stands still). Well away: farther than its picture's own
  // changes (fuse, explosion) could shift its centre, and more than two
  // steps, so no one step decides.
  std::optional<SeenBomb> start, last;
  ASSERT_TRUE(game.WaitFor(
      [&](const Picture& p) {
        for (const SeenBomb& b : FindBombs(p, Field()))
          if (b.whole) return (start = last = b).has_value();
        return false;
      },
      30000))
      << "no bomb came in";
  // A bomb lost from sight (it flew off, exploded, merged with another, or
  // the test was held up while it flew on) is given up, and a new one, seen
  // whole, is followed from where it is first seen: a bomb counts only for
  // its own way.
  double farthest = 0;
  bool following = true;
  int followed = 1, pictures = 0, steps = 0, longestStep = 0;
  int ended[4] = {0, 0, 0, 0};
  const auto followStart = Clock::now();
  EXPECT_TRUE(game.WaitFor(
      [&](const Picture& p) {
        ++pictures;
        const std::vector<SeenBomb> seen = FindBombs(p, Field());
        if (following) {
          SeenBomb same;
          const Follow follow = FollowBomb(*start, *last, seen, &same);
          if (follow == Follow::Same) {
            ++steps;
            longestStep = std::max(longestStep, static_cast<int>(std::ceil(Apart(same, *last))));
            last = same;
            farthest = std::max(farthest, Apart(*start, *last));
            return Apart(*start, *last) > 25;
          }
          ++ended[static_cast<int>(follow)];
          following = false;
        }
        for (const SeenBomb& b : seen)
          if (b.whole) {
            start = last = b;
            following = true;
            ++followed;
            break;
          }
        return false;
      },
      kHangMs, nullptr, 1))
      << "the bomb did not move: " << pictures << " pictures in "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - followStart).count() << " ms, "
      << followed << " bombs followed over " << steps << " steps of at most " << kStep << " px (the longest "
      << longestStep << " px); none came farther than " << farthest
      << " px from where it was first seen (the last from (" << start->x << ", " << start->y << ") to (" << last->x
      << ", " << last->y << ")); follows given up: " << ended[static_cast<int>(Follow::Gone)]
      << " with nothing within a step, " << ended[static_cast<int>(Follow::Ambiguous)] << " with two or more, "
      << ended[static_cast<int>(Follow::Changed)] << " with a blob of another kind or size";

  // A bomb dragged onto its own zone scores (the score digits change) and
  // stays where it was let go, the pointer having carried it there within
  // its hit box. The score alone would not show that the drag moved it: the
  // drop is judged by the pointer's place. The bombs move on while the
  // pointer is brought to one, so a drag may miss; and one whose fuse has
  // run out stands still whatever the pointer does, yet scores when let go
  // on its zone. So a drag is tried again until one sorts a bomb into its
  // zone (the bound only catches a game where none ever does).
  bool sorted = false;
  int tries = 0, scoredElsewhere = 0;
  std::string lastTry = "no bomb to drag";
  const auto giveUp = Clock::now() + std::chrono::seconds(60);
  while (!sorted && Clock::now() < giveUp) {
    const Picture before = game.Capture();
    std::optional<SeenBomb> b;
    if (!game.WaitFor([&](const Picture& p) { return (b = FindBomb(p, Field())).has_value(); }, 20000)) break;
    game.PointerTo(b->x, b->y);
    Sleep(40);
    game.Button(true);
    Sleep(120);
    const int zone = b->kind;
    const double dropX = zone == 0 ? 60 : 260, dropY = 120;
    for (int step = 1; step <= 12; ++step) {
      game.PointerTo(b->x + (dropX - b->x) * step / 12, b->y + (dropY - b->y) * step / 12);
      Sleep(40);
    }
    Sleep(120);
    game.Button(false);
    const bool scored = game.WaitFor(
        [&](const Picture& p) { return Match(p, before, 75, 5, 50, 10) < 0.97 && ShowsPlayfield(p, Field()); }, 1000);
    std::string inZone;
    sorted = scored && game.WaitFor(
                           [&](const Picture& p) {
                             inZone.clear();
                             bool there = false;
                             for (const SeenBomb& s : FindBombs(p, Field(), zone)) {
                               inZone += " (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")";
                               there = there || std::hypot(s.x - dropX, s.y - dropY) < 30;
                             }
                             return there && ShowsPlayfield(p, Field());
                           },
                           1000);
    ++tries;
    scoredElsewhere += scored && !sorted;
    std::ostringstream said;
    said << "the bomb at (" << b->x << ", " << b->y << ") dragged to (" << dropX << ", " << dropY << ") ";
    if (!scored)
      said << "scored nothing";
    else
      said << "scored, but is not there; bombs in the zone:" << (inZone.empty() ? " none" : inZone);
    lastTry = said.str();
  }
  EXPECT_TRUE(sorted) << "no drag sorted a bomb into its zone: of " << tries << " tries, " << scoredElsewhere
                      << " scored with no bomb where the pointer let go; the last try: " << lastTry;

  // The picture of the play screen: the sorted bomb in its zone, the score,
  // and whatever flies meanwhile.
  game.PointerTo(160, 250);
  Sleep(1000);
  Picture picture;
  EXPECT_TRUE(game.WaitFor([&](const Picture& p) { return ShowsPlayfield(p, Field()) && FindBomb(p, Field()).has_value(); }, kHangMs,
                           &picture))
      << "no bomb in the field for the play screen's picture";
  EXPECT_TRUE(picture.Save("play-screen.png"));

  // Enter pauses: the pause picture with the menu, row 0 lit.
  game.Key(XK_Return);
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return Match(p, Pause(), 0, 0, 320, 50) > 0.95 && RowLit(p, 60); },
                           kHangMs))
      << "no pause menu";

  // Enter in the pause menu leaves the game for the home menu.
  game.Key(XK_Return);
  ASSERT_TRUE(game.WaitFor([&](const Picture& p) { return Match(p, Home(), 0, 0, 320, 75) > 0.95 && RowLit(p, 80); },
                           kHangMs))
      << "not back at the home menu";

  // ESC ends the program with status 0.
  game.Key(XK_Escape);
  EXPECT_EQ(game.WaitForExit(kHangMs), 0);
}

}  // namespace
