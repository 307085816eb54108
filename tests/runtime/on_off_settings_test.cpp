/*
 * Checks how on/off settings are read from the environment. ParseOnOff sorts a text into unset,
 * on, off or unusable. OnOffSetting looks a variable up and returns its value or the given
 * default, reporting unusable text on standard error.
 */
#include "on_off_settings.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(OnOffSettings, WordsForOnAndOffInAnyCase) {
  const struct {
    const char* text;
    OnOffValue value;
  } cases[] = {
      {nullptr, OnOffValue::kUnset}, {"", OnOffValue::kUnset},     {"1", OnOffValue::kOn},
      {"yes", OnOffValue::kOn},      {"TRUE", OnOffValue::kOn},    {"On", OnOffValue::kOn},
      {"0", OnOffValue::kOff},       {"no", OnOffValue::kOff},     {"False", OnOffValue::kOff},
      {"OFF", OnOffValue::kOff},     {"maybe", OnOffValue::kUnusable}, {"2", OnOffValue::kUnusable},
      {" 1", OnOffValue::kUnusable}, {"1 ", OnOffValue::kUnusable},    {"yess", OnOffValue::kUnusable},
      {"00", OnOffValue::kUnusable},
  };
  // Only the exact words 1, yes, true, on and 0, no, false, off count, in any letter case; spaces,
  // doubled digits or extra letters make a value unusable.
  for (const auto& c : cases) EXPECT_EQ(ParseOnOff(c.text), c.value) << (c.text ? c.text : "(unset)");
}

// A value that is neither keeps the default, whichever it is, and says so
// once, naming the setting and its value.
TEST(OnOffSettings, AnUnusableValueKeepsTheDefaultAndIsSaid) {
  const char* name = "MORVANE_TEST_ON_OFF_SETTING";
  const struct {
    const char* value;
    bool byDefault, result;
    std::string said;
  } cases[] = {
      {nullptr, true, true, ""},
      {"", false, false, ""},
      {"false", true, false, ""},
      {"yes", false, true, ""},
      {"maybe", false, false, "tester: MORVANE_TEST_ON_OFF_SETTING=maybe: not on or off "},
      {"maybe", true, true, "tester: MORVANE_TEST_ON_OFF_SETTING=maybe: not on or off "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv(name, c.value, 1);
    else
      unsetenv(name);
    testing::internal::CaptureStderr();
    // An unset or empty variable quietly gives the default. Only unusable text is reported, in a
    // single line ending with the default's word.
    EXPECT_EQ(OnOffSetting("tester", name, c.byDefault), c.result);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.said.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
      EXPECT_NE(err.find(c.byDefault ? "taken as on\n" : "taken as off\n"), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
  }
  // Cleared so the variable does not outlast the test.
  unsetenv(name);
}

}  // namespace
