// The game's kind of frame, scaled up: a 320 x 240 background layer and N
// animation cells of 40 x 40, drawn through the 2D commands and presented
// with the frame limiter off; against the same textured quads drawn with
// plain OpenGL immediate mode and presented the same way, in the same
// iterations. Reports both frame rates and the ratio engine / plain. Before
// timing, both pictures are drawn once and compared pixel by pixel, so the
// baseline is known to draw the same textured picture.
// Needs a display (Xvfb with Mesa's software OpenGL will do); without one
// it says so and runs nothing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_screen.h"
#include "opengl_prismel.h"
#include "png_glue.h"
#include "runtime/graphics/graphics_commands.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kCell = 40, kFrames = 4;
constexpr int32_t kStripSlot = 10;

std::string Folder;
// Set when the baseline was found to draw another picture: the run fails.
bool baselineDiffers = false;

// The pattern of both pictures, so nothing is a flat colour: red, green,
// blue of pixel (x, y), opaque, so no pixel is keyed away.
uint8_t PatternRed(int x, int) { return uint8_t(x * 5); }
uint8_t PatternGreen(int, int y) { return uint8_t(y * 3); }
uint8_t PatternBlue(int x, int y) { return uint8_t((x ^ y) * 7); }

// The picture written through the engine's own PNG writer, which takes its
// pixels as blue, green, red, alpha.
void WritePicture(const std::string& path, int w, int h) {
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.insert(pixels.end(), {PatternBlue(x, y), PatternGreen(x, y), PatternRed(x, y), 255});
  SavePngFile(path.c_str(), pixels.data(), w, h);
}

// Where cell i of a frame goes, and which frame of the strip it shows.
float CellX(int i) { return static_cast<float>((i * 37) % (kWidth - kCell)); }
float CellY(int i) { return static_cast<float>((i * 53) % (kHeight - kCell)); }
int CellFrame(int i) { return i % kFrames; }

void DrawEngineCells(int n) {
  Renderer->DrawBackground(0);
  for (int i = 0; i < n; ++i) DrawAnimFrame(kStripSlot, CellFrame(i), CellX(i), CellY(i));
}

void EngineFrame(int n) {
  DrawEngineCells(n);
  Renderer->PresentFrame();
  glFinish();
}

// The same picture with plain OpenGL: one texture per image, one quad per
// cell between glBegin and glEnd.
struct PlainScene {
  GLuint background = 0, strip = 0;
  float bgS = 0, bgT = 0, cellS = 0, stripT = 0;
};

GLuint PlainTexture(int w, int h, int tw, int th) {
  std::vector<uint8_t> texels(static_cast<size_t>(tw) * th * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* t = &texels[(static_cast<size_t>(y) * tw + x) * 4];
      t[0] = PatternRed(x, y);
      t[1] = PatternGreen(x, y);
      t[2] = PatternBlue(x, y);
      t[3] = 255;
    }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return name;
}

void DrawPlainCells(const PlainScene& s, int n) {
  // The viewport set-up leaves texturing off; the engine's quads are
  // textured, so these must be too.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, s.background);
  glBegin(GL_QUADS);
  glTexCoord2f(s.bgS, 0);
  glVertex2f(kWidth, 0);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(0, s.bgT);
  glVertex2f(0, kHeight);
  glTexCoord2f(s.bgS, s.bgT);
  glVertex2f(kWidth, kHeight);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, s.strip);
  for (int i = 0; i < n; ++i) {
    const float x = CellX(i), y = CellY(i), u = s.cellS * CellFrame(i);
    glBegin(GL_QUADS);
    glTexCoord2f(u + s.cellS, 0);
    glVertex2f(x + kCell, y);
    glTexCoord2f(u, 0);
    glVertex2f(x, y);
    glTexCoord2f(u, s.stripT);
    glVertex2f(x, y + kCell);
    glTexCoord2f(u + s.cellS, s.stripT);
    glVertex2f(x + kCell, y + kCell);
    glEnd();
  }
}

void PlainFrame(const PlainScene& s, int n) {
  DrawPlainCells(s, n);
  Renderer->PresentFrame();
  glFinish();
}

std::vector<uint8_t> ReadBackBuffer() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

// The baseline only means something when it draws the engine's picture:
// both draw the same cells once, unpresented, and the pictures are compared.
// Returns an empty text when they match, else what differs.
std::string CompareOnce(const PlainScene& s, int n) {
  Renderer->SetViewport(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawEngineCells(n);
  const std::vector<uint8_t> engine = ReadBackBuffer();
  Renderer->SetViewport(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawPlainCells(s, n);
  const std::vector<uint8_t> plain = ReadBackBuffer();
  Renderer->SetViewport(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  // The last cell drawn lies on top: its middle shows the strip's texels.
  const int cx = static_cast<int>(CellX(n - 1)) + kCell / 2, cy = kHeight - 1 - (static_cast<int>(CellY(n - 1)) + kCell / 2);
  const uint8_t* middle = &plain[(static_cast<size_t>(cy) * kWidth + cx) * 4];
  if (middle[0] == 255 && middle[1] == 255 && middle[2] == 255) return "the plain cells are drawn untextured (white)";
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < engine.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) {
      int d = std::abs(int{engine[i + c]} - int{plain[i + c]});
      if (d > worst) worst = d;
      if (d > 2) {
        ++differing;
        break;
      }
    }
  if (differing == 0) return "";
  return std::to_string(differing) + " pixels differ, by up to " + std::to_string(worst);
}

void SpriteFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  PlainScene plain;
  plain.background = PlainTexture(kWidth, kHeight, 512, 256);
  plain.bgS = kWidth / 512.0f;
  plain.bgT = kHeight / 256.0f;
  plain.strip = PlainTexture(kCell * kFrames, kCell, 256, 64);
  plain.cellS = kCell / 256.0f;
  plain.stripT = kCell / 64.0f;

  const std::string mismatch = CompareOnce(plain, n);
  if (!mismatch.empty()) {
    baselineDiffers = true;
    state.SkipWithError(("the plain baseline does not draw the engine's picture: " + mismatch).c_str());
    glDeleteTextures(1, &plain.background);
    glDeleteTextures(1, &plain.strip);
    return;
  }

  double engineSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    EngineFrame(n);
    auto t1 = Clock::now();
    Renderer->SetViewport(0, 0, 0, 0);
    PlainFrame(plain, n);
    auto t2 = Clock::now();
    Renderer->SetViewport(0, 0, 0, 0);
    const double e = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += e;
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  glDeleteTextures(1, &plain.background);
  glDeleteTextures(1, &plain.strip);
  bench_support::ReportFrameRates(state, engineSeconds, plainSeconds);
}

bool SetUpScene() {
  if (!bench_support::OpenBenchScreen("sprite-bench", kWidth, kHeight, Folder)) return false;
  WritePicture(Folder + "/back.png", kWidth, kHeight);
  WritePicture(Folder + "/strip.png", kCell * kFrames, kCell);
  if (!Renderer->LoadBackground(0, (Folder + "/back.png").c_str())) return false;
  if (!Renderer->LoadSprite(kStripSlot, (Folder + "/strip.png").c_str(), Renderer->TransparentColour, false))
    return false;
  Renderer->SetAnimCellSize(kStripSlot, kCell, kCell);
  return true;
}

}  // namespace

BENCHMARK(SpriteFrame)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ready = SetUpScene();
  if (ready) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    std::puts("sprite_frame: no display to draw on; skipped");
  }
  benchmark::Shutdown();
  bench_support::CloseBenchScreen(Folder);
  return baselineDiffers ? 1 : 0;
}
