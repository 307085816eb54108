// The rules the two programs' bindings choose from: the handheld's number
// text and its file-name lookup (only the last component without case). The
// desktop's are covered with the strings and host paths.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine_string.h"
#include "host_paths.h"
#include "temp_folder.h"

using namespace morvane;

TEST(HandheldNumberText, FollowsTheFormatterAtTenDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {5, "5"},          {0.5, ".5"},     {12.25, "12.25"},    {0, ".0"},
      {-0.5, "-.5"},     {100, "100"},    {-0.0, "-"},         {-0.25, "-.25"},
      {1e10, "1.000000000e+10"},          {1e-5, "1.000000000e-05"},
      {1234567890123.0, "1.234567890e+12"}, {0.1, ".1"},       {2.0 / 3.0, ".6666666667"},
      {-1e300, "-1.000000000e+300"},
  };
  for (const Case& c : cases) {
    char out[32];
    FormatNumberText(c.value, 10, out);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

TEST(HandheldNumberText, NeverWritesPastThirtyTwoBytes) {
  char out[40];
  std::memset(out, 'x', sizeof out);
  FormatNumberText(-1.2345678901234567e-300, 17, out);
  EXPECT_LT(std::strlen(out), 32u);
  EXPECT_EQ(out[39], 'x');
}

TEST(HandheldFileNames, OnlyTheLastComponentIsFoundWithoutCase) {
  test_support::TempFolder<> dir;
  std::filesystem::create_directories(dir / "res");
  test_support::WriteBytes(dir / "res/Font.PNG", "x");
  test_support::WriteBytes(dir / "title.png", "x");
  const std::string root = dir.Path() + "/";
  struct Case {
    std::string asked, found;
  } cases[] = {
      {root + "res/font.png", root + "res/Font.PNG"},
      // Folders must match exactly.
      {root + "Res/font.png", root + "Res/font.png"},
      {root + "TITLE.PNG", root + "title.png"},
      {root + "res/../TITLE.png", root + "res/../title.png"},
      // Not there at all: kept as written, for a file about to be made.
      {root + "res/new.png", root + "res/new.png"},
      // '\' is an ordinary character of a name here.
      {root + "res\\font.png", root + "res\\font.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveLastComponentNoCase(c.asked), c.found) << c.asked;
}
