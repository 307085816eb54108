// The one rule every golden test follows: only MORVANE_UPDATE_GOLDEN=1
// rewrites the pictures in the source tree; any other value compares.
#include "golden_update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each case calls the overload that takes the value directly, so the environment is untouched;
// strcmp needs an exact match, so a padded " 1" or "1 " compares rather than rewrites.
TEST(GoldenUpdate, OnlyTheValueOneRewrites) {
  struct Case {
    const char* value;
    bool rewrites;
  };
  const Case cases[] = {
      {nullptr, false}, {"", false},   {"0", false},    {"yes", false}, {"true", false},
      {"10", false},    {" 1", false}, {"1 ", false},   {"1", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test_support::UpdatingGoldens(c.value), c.rewrites) << (c.value ? c.value : "(unset)");
}

TEST(GoldenUpdate, TheEnvironmentIsReadAsTheValueIs) {
  const char* before = std::getenv("MORVANE_UPDATE_GOLDEN");
  // Copied because setenv may overwrite the storage that the getenv pointer refers to; the copy
  // lets the end of the test restore the variable.
  const std::string saved = before ? before : "";
  setenv("MORVANE_UPDATE_GOLDEN", "0", 1);
  EXPECT_FALSE(test_support::UpdatingGoldens());
  setenv("MORVANE_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(test_support::UpdatingGoldens());
  unsetenv("MORVANE_UPDATE_GOLDEN");
  EXPECT_FALSE(test_support::UpdatingGoldens());
  // If the variable was unset before, the unsetenv call above has already restored that state.
  if (before) setenv("MORVANE_UPDATE_GOLDEN", saved.c_str(), 1);
}

}  // namespace
