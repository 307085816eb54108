// The simulated buttons and touch screen: the input script, its timing on
// the virtual clock, and touches that the calibration maps back to the
// pixel they were made at.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace {

using SimInput = SimDevice;

// Each case pairs a script with the start of the error LoadScript must give; only that start is
// compared (rfind at 0), so a message may carry more after it.
TEST_F(SimInput, BadScriptLinesAreReportedWithTheirLineNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"soon press A", "line 1: \"soon\" is not a time"},
      {"# fine\n10", "line 2: a step is missing"},
      {"10 press\n", "line 1: press names no button"},
      {"10 press A Q", "line 1: no button is called \"Q\""},
      {"10 touch 5", "line 1: touch takes a pixel position"},
      {"10 touch 5 6 7", "line 1: touch takes a pixel position"},
      {"10 lift now", "line 1: lift takes nothing more"},
      {"10 jump", "line 1: \"jump\" is not press"},
      {"-5 lift", "line 1: \"-5\" is not a time"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    // A refused script must also fill the error string, which the next check reads.
    EXPECT_FALSE(gp2x::sim::LoadScript(text, &error)) << text;
    EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave " << error;
  }
  std::string error;
  // Comment-only and blank lines are skipped, step and button names match in any case, one press
  // or release may name several buttons, and a trailing # comment is allowed.
  EXPECT_TRUE(gp2x::sim::LoadScript("  # comment only\n\n5 PRESS start select # both\n6 release Start Select\n",
                                    &error))
      << error;
}

// A script that cannot be used is refused in one line with the reason; one
// without steps (empty, or comments and blank lines only) is said in one
// line and used: the device starts without scripted input.
TEST(SimInputScript, AScriptThatCannotBeUsedIsRefusedWithTheReason) {
  test_support::TempFolder dir;
  test_support::WriteBytes(dir / "good.txt", "100 press A\n200 release A\n");
  test_support::WriteBytes(dir / "typo.txt", "100 press A\n200 relase A\n");
  test_support::WriteBytes(dir / "empty.txt", "");
  test_support::WriteBytes(dir / "comments.txt", "# nothing yet\n\n   \n  # 100 press A\n");
  mkdir((dir / "folder").c_str(), 0700);
  // The named pipe must exist for its case to mean anything, so a failed mkfifo stops the test
  // here.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string cannotRead = "gp2x-sim: cannot read the input script ";
  struct Case {
    std::string path;
    bool usable;
    std::string said;
    // The good script presses A at 100 ms and releases it at 200 ms, so at 150 ms the word is
    // kButtonA; refused and step-less scripts hold nothing, so 0.
    uint32_t heldAt150;  // the buttons the script holds at 150 ms
  } cases[] = {
      {dir / "good.txt", true, "", gp2x::kButtonA},
      {dir / "empty.txt", true, "gp2x-sim: input script " + dir / "empty.txt" + " has no steps\n", 0},
      {dir / "comments.txt", true, "gp2x-sim: input script " + dir / "comments.txt" + " has no steps\n", 0},
      {dir / "typo.txt", false,
       "gp2x-sim: input script " + dir / "typo.txt" + ": line 2: \"relase\" is not press, release, touch or lift\n",
       0},
      {dir / "missing.txt", false, cannotRead + dir / "missing.txt" + " (" + std::strerror(ENOENT) + ")\n", 0},
      // A folder opens, but there is no script to read in it.
      {dir / "folder", false, cannotRead + dir / "folder" + " (" + std::strerror(EISDIR) + ")\n", 0},
      // Files that never end are refused before a byte is read.
      {"/dev/zero", false, cannotRead + "/dev/zero (not a regular file)\n", 0},
      {dir / "pipe", false, cannotRead + dir / "pipe" + " (not a regular file)\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    gp2x::sim::Settings settings;
    settings.headless = settings.virtualClock = true;
    settings.scriptPath = c.path;
    testing::internal::CaptureStderr();
    // Only a refused script makes Configure return false; a script with no steps is said but still
    // used.
    EXPECT_EQ(gp2x::sim::Configure(settings), c.usable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    // The buttons open even after a refused script: the device runs on without scripted input.
    ASSERT_TRUE(gp2x::OpenButtons());
    gp2x::sim::AdvanceClock(150);
    // The 0xDEAD seed makes a read that left the word untouched fail the check, even where 0 is
    // expected.
    uint32_t word = 0xDEAD;
    ASSERT_TRUE(gp2x::ReadButtons(&word));
    EXPECT_EQ(word, c.heldAt150);
  }
}

TEST_F(SimInput, ScriptedButtonsChangeAtTheirTimes) {
  ASSERT_TRUE(gp2x::sim::LoadScript("100 press START\n200 release START\n50 press A UPRIGHT\n300 release a upright\n",
                                    nullptr));
  ASSERT_TRUE(gp2x::OpenButtons());
  std::vector<std::pair<double, uint32_t>> changes;
  uint32_t last = 0;
  // Each NowMs call moves the virtual clock on, so this loop reaches 400 ms without sleeping.
  while (gp2x::NowMs() < 400) {
    uint32_t word = 0xDEAD;
    ASSERT_TRUE(gp2x::ReadButtons(&word));
    if (word != last) changes.push_back({gp2x::NowMs(), word});
    last = word;
  }
  // The script's lines are not in time order (50 comes after 200), so the expected changes show
  // steps applied by their times; the lower-case release at 300 clears both buttons.
  const uint32_t a = gp2x::kButtonA | gp2x::kStickUpRight;
  const std::vector<std::pair<double, uint32_t>> expected = {
      {50, a}, {100, a | gp2x::kStart}, {200, a}, {300, 0}};
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    // A change is only seen at a poll, and every poll moves the clock, so times are matched within
    // 0.05 ms.
    EXPECT_NEAR(changes[i].first, expected[i].first, 0.05) << i;
    EXPECT_EQ(changes[i].second, expected[i].second) << i;
  }
}

TEST_F(SimInput, ClosedDevicesReadNothing) {
  uint32_t word = 7;
  // Buttons set before the device is opened are not read (the word is zeroed from 7), yet are
  // there once it opens.
  gp2x::sim::SetButtons(gp2x::kStart);
  EXPECT_FALSE(gp2x::ReadButtons(&word));
  EXPECT_EQ(word, 0u);
  gp2x::TouchEvent event{};
  gp2x::sim::Touch(10, 10);
  EXPECT_FALSE(gp2x::ReadTouch(&event));
  ASSERT_TRUE(gp2x::OpenButtons());
  EXPECT_TRUE(gp2x::ReadButtons(&word));
  EXPECT_EQ(word, uint32_t{gp2x::kStart});
  gp2x::CloseButtons();
  EXPECT_FALSE(gp2x::ReadButtons(&word));
}

// The input layer's conversion of a raw point.
std::pair<int64_t, int64_t> Calibrated(const gp2x::TouchEvent& e, const int32_t c[7]) {
  // Rounds toward negative infinity, unlike C++ division: -1 gives -((1 + 65535) / 65536) = -1
  // where -1 / 65536 is 0. Only c[0], c[2], c[4] and c[5] are used.
  auto floorDiv = [](int64_t a) { return a >= 0 ? a / 65536 : -((-a + 65535) / 65536); };
  return {floorDiv(int64_t{c[0]} * e.x + c[2]), floorDiv(int64_t{c[4]} * e.y + c[5])};
}

TEST_F(SimInput, TouchesCalibrateBackToTheirPixel) {
  // With the defaults, raw x 243 gives (6203 * 243 - 1501397) / 65536 = 5932 / 65536, floored to
  // pixel 0; the second set flips both signs, so the simulated raw values must invert either
  // direction.
  const int32_t defaults[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
  const int32_t other[7] = {-5000, 0, 21000000, 0, 3900, -1200000, 65536};
  ASSERT_TRUE(gp2x::OpenTouch());
  for (const int32_t* c : {defaults, other}) {
    gp2x::SetTouchCalibration(c);
    // Both corners, the centre and points one pixel in from the edges, where rounding off by one
    // would show.
    for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {160, 120}, {1, 238}, {318, 1}}) {
      gp2x::sim::Touch(x, y);
      gp2x::TouchEvent event{};
      ASSERT_TRUE(gp2x::ReadTouch(&event));
      EXPECT_GT(event.pressure, 0);
      EXPECT_EQ(Calibrated(event, c), (std::pair<int64_t, int64_t>{x, y})) << x << "," << y;
    }
  }
  // Held, the panel keeps delivering; lifted, one release record, then none.
  gp2x::TouchEvent event{};
  // No new Touch is made, yet the held panel still gives a record.
  EXPECT_TRUE(gp2x::ReadTouch(&event));
  gp2x::sim::Lift();
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(event.pressure, 0);
  // Exactly one pressure-0 record follows Lift; after it the panel is silent.
  EXPECT_FALSE(gp2x::ReadTouch(&event));
}

TEST_F(SimInput, ScriptedTouchFollowsTheScript) {
  ASSERT_TRUE(gp2x::sim::LoadScript("10 touch 20 30\n20 touch 40 50\n30 lift\n", nullptr));
  ASSERT_TRUE(gp2x::OpenTouch());
  const int32_t defaults[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
  gp2x::TouchEvent event{};
  // Before 10 ms the script has touched nothing; each AdvanceClock then reaches the next step's
  // time.
  EXPECT_FALSE(gp2x::ReadTouch(&event));
  gp2x::sim::AdvanceClock(10);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(Calibrated(event, defaults), (std::pair<int64_t, int64_t>{20, 30}));
  gp2x::sim::AdvanceClock(10);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(Calibrated(event, defaults), (std::pair<int64_t, int64_t>{40, 50}));
  gp2x::sim::AdvanceClock(10);
  ASSERT_TRUE(gp2x::ReadTouch(&event));
  EXPECT_EQ(event.pressure, 0);
  EXPECT_FALSE(gp2x::ReadTouch(&event));
}

}  // namespace
