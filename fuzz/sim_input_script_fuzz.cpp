// The simulated GP2X's input script and capture list on any bytes: a script
// either parses into steps in time order with known buttons and bounded
// positions, or is refused with a line number; a capture list either gives
// ordered ranges or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/sim_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<gp2x::sim::ScriptStep> steps;
  std::string error;
  if (gp2x::sim::ParseScript(text, &steps, &error)) {
    for (size_t i = 0; i < steps.size(); i++) {
      const gp2x::sim::ScriptStep& s = steps[i];
      if (!(s.atMs >= 0) || (i > 0 && s.atMs < steps[i - 1].atMs)) std::abort();
      if (s.buttons >> 19) std::abort();
      if (s.x < -100000 || s.x > 100000 || s.y < -100000 || s.y > 100000) std::abort();
    }
  } else if (error.rfind("line ", 0) != 0) {
    std::abort();
  }
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  if (gp2x::sim::ParseCaptureList(text, &ranges))
    for (const auto& [first, last] : ranges)
      if (first > last) std::abort();
  return 0;
}
