// 3D frames: N keyframed meshes of 1,000 triangles drawn halfway between
// their two keyframes through the 3D commands, against the same triangles
// interpolated the same way and drawn from a plain OpenGL vertex buffer
// with the same matrices, in the same iterations. Before timing, one frame
// of each is read back and compared, so both draw the same pixels. Reports
// both frame rates and the ratio engine / plain.
// Needs a display (Xvfb with Mesa's software OpenGL will do); without one it
// says so and runs nothing.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_screen.h"
#include "gl_entry_points.h"
#include "graphics3d/commands/commands3d.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "service_hooks.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSlot = 1;
constexpr int kColumns = 25, kRows = 20;  // 25 x 20 quads: 1,000 triangles
constexpr float kScale = 0.5f, kWeight = 0.5f;

std::string Folder;

// Where instance i stands.
void InstancePosition(int i, float& x, float& y) {
  x = -8.1f + static_cast<float>(i % 10) * 1.8f;
  y = -5.4f + static_cast<float>((i / 10) % 10) * 1.2f;
}

// A grid of 1,000 triangles in the z = 0 plane, clockwise from the front,
// with a second keyframe that moves it by (0.3, 0.2, -0.5).
void BuildMesh() {
  Renderer3D->BeginObject(kSlot, 0);
  auto corner = [](int c, int r, float& x, float& y) {
    x = -1 + 2.0f * static_cast<float>(c) / kColumns;
    y = -1 + 2.0f * static_cast<float>(r) / kRows;
  };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      float p[4][2];
      corner(c, r, p[0][0], p[0][1]);
      corner(c + 1, r, p[1][0], p[1][1]);
      corner(c + 1, r + 1, p[2][0], p[2][1]);
      corner(c, r + 1, p[3][0], p[3][1]);
      for (int k : {0, 2, 1, 0, 3, 2}) AddObjectVertex(p[k][0], p[k][1], (c + r) % 3 * 0.05, 0, 0, 0xFFFFFF);
    }
  EndObject();
  MeshObjectX& mesh = Renderer3D->Slot(kSlot)->meshes[0];
  mesh.keyframes.Resize(2);
  mesh.keyframes[1].Assign(mesh.keyframes[0]);
  const float shift[3] = {0.3f, 0.2f, -0.5f};
  for (int i = 0; i < 3; ++i) mesh.keyframes[1].offset[i] -= shift[i] / mesh.keyframes[1].scale[i];
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
}

void EngineFrame(int n) {
  glClear(GL_COLOR_BUFFER_BIT);
  Begin3DScene(1, 100, 60);
  SetCamera(0, 0, 12, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    float x, y;
    InstancePosition(i, x, y);
    SetModelPosition(x, y, 0);
    SetModelScale(kScale, kScale, kScale);
    DrawObjectFrames(kSlot, 0, 1, kWeight, 0);
  }
  glFinish();
}

// The plain drawing: the two keyframes' positions, a buffer, the matrices
// the scene set up.
struct PlainScene {
  std::vector<float> start, end, work;
  GLuint buffer = 0;
  float projection[16], view[16];
};

void PlainFrame(PlainScene& s, int n) {
  const GLEntryPointTable& gl = GLEntryPoints;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor4f(1, 1, 1, 1);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, s.buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  const size_t count = s.start.size();
  for (int i = 0; i < n; ++i) {
    for (size_t k = 0; k < count; ++k) s.work[k] = s.start[k] + (s.end[k] - s.start[k]) * kWeight;
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count * sizeof(float)), s.work.data(),
                       GL_STREAM_DRAW_ARB);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    float x, y;
    InstancePosition(i, x, y);
    const float model[16] = {kScale, 0, 0, 0, 0, kScale, 0, 0, 0, 0, kScale, 0, x, y, 0, 1};
    glLoadMatrixf(s.view);
    glMultMatrixf(model);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count / 3));
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glFinish();
}

std::vector<uint8_t> ReadFrame() {
  std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

// Pixels covered (not black) in a frame, and pixels that differ between two.
int Covered(const std::vector<uint8_t>& f) {
  int n = 0;
  for (size_t i = 0; i < f.size(); i += 4) n += (f[i] | f[i + 1] | f[i + 2]) != 0;
  return n;
}
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

void MeshFrames(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  PlainScene plain;
  const MeshObjectX& mesh = Renderer3D->Slot(kSlot)->meshes[0];
  for (int k = 0; k < mesh.keyframes[0].triangles.Count(); ++k)
    for (int c = 0; c < 3; ++c) {
      plain.start.push_back(mesh.keyframes[0].triangles[k].position[c]);
      plain.end.push_back(mesh.keyframes[1].triangles[k].position[c]);
    }
  plain.work.resize(plain.start.size());
  GLEntryPoints.glGenBuffersARB(1, &plain.buffer);

  // The engine's frame once: its matrices for the plain drawing, its
  // pixels to compare with.
  EngineFrame(n);
  glGetFloatv(GL_PROJECTION_MATRIX, plain.projection);
  for (int i = 0; i < 16; ++i) plain.view[i] = Renderer3D->cameraMatrix[i];
  const std::vector<uint8_t> engineFrame = ReadFrame();
  PlainFrame(plain, n);
  const std::vector<uint8_t> plainFrame = ReadFrame();
  const int covered = Covered(engineFrame), differing = Differing(engineFrame, plainFrame);
  if (covered == 0 || differing > covered / 1000) {
    state.SkipWithError("the plain drawing does not draw the engine's pixels");
    return;
  }

  double engineSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    EngineFrame(n);
    auto t1 = Clock::now();
    PlainFrame(plain, n);
    auto t2 = Clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    engineSeconds += e;
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  GLEntryPoints.glDeleteBuffersARB(1, &plain.buffer);
  state.counters["covered_pixels"] = covered;
  state.counters["differing_pixels"] = differing;
  bench_support::ReportFrameRates(state, engineSeconds, plainSeconds);
}

bool SetUpScene() {
  if (!bench_support::OpenBenchScreen("3d-bench", kWidth, kHeight, Folder)) return false;
  if (!GLEntryPoints.glGenBuffersARB || !GLEntryPoints.glBufferDataARB) return false;
  CreateRenderer3D();
  BuildMesh();
  return true;
}

}  // namespace

BENCHMARK(MeshFrames)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (SetUpScene()) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    std::puts("desktop3d: no display with vertex buffers to draw on; skipped");
  }
  benchmark::Shutdown();
  delete Renderer3D;
  Renderer3D = nullptr;
  bench_support::CloseBenchScreen(Folder);
  return 0;
}
