// Golden pictures kept in the source tree are written anew only when
// MORVANE_UPDATE_GOLDEN is exactly "1". Any other value (0, an empty one,
// "yes", "10") compares as an unset one does, so a run meant to check can
// never pass by overwriting what it should have been checked against.
//
// A test that wrote a golden has compared nothing: it reports itself
// skipped, naming the file it wrote (GTEST_SKIP() << GoldenWritten(path)),
// never passed.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace test_support {

inline bool UpdatingGoldens(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

inline bool UpdatingGoldens() { return UpdatingGoldens(std::getenv("MORVANE_UPDATE_GOLDEN")); }

inline std::string GoldenWritten(const std::string& path) {
  return "MORVANE_UPDATE_GOLDEN=1: wrote the golden " + path + "; nothing was compared";
}

}  // namespace test_support
