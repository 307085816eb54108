// What the desktop drawing benchmarks share: a screen of their own with the
// frame limiter off, on software OpenGL unless the caller chose otherwise, a
// private temporary folder for their pictures (and for the engine's own
// files), and the frame-rate counters of an engine run against its plain
// baseline.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "opengl_prismel.h"

namespace bench_support {

// Opens the renderer's screen; false without a display or a screen. The
// folder is made in any case it can be, so the caller always removes it.
inline bool OpenBenchScreen(const char* name, int width, int height, std::string& folder) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  std::string pattern = std::string("/tmp/morvane-") + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  folder = pattern;
  setenv("TMPDIR", (folder + "/").c_str(), 1);
  // Software OpenGL asked for, so the renderer does not stop on its modal
  // warning box on a machine without a GPU (or under Xvfb), where nobody
  // would click it away. A value already set is kept: 0 measures a GPU.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  Renderer = new OpenGLPrismel;
  if (!Renderer->CreateScreen(nullptr, width, height, 0, 60, 0)) return false;
  // The limiter off: every frame is due at once.
  Renderer->FramePeriod = 0;
  Renderer->Alpha = 1.0f;
  return true;
}

inline void CloseBenchScreen(const std::string& folder) {
  delete Renderer;
  Renderer = nullptr;
  if (!folder.empty()) std::filesystem::remove_all(folder);
}

inline void ReportFrameRates(benchmark::State& state, double engineSeconds, double plainSeconds) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["engine_fps"] = iterations / engineSeconds;
  state.counters["plain_fps"] = iterations / plainSeconds;
  state.counters["fps_ratio"] = plainSeconds / engineSeconds;
}

}  // namespace bench_support
