// The frame limiter of PresentFrame, on a renderer without a window and a
// clock the test drives: each reading moves time on a little (the polled end
// of the wait must see time pass), a sleep moves it on by the time slept, and
// a test can jump it forward as a slow frame would.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/host_window.h"
#include "opengl_prismel.h"

namespace {

// Microsecond ticks; every counter reading advances time by kStep.
constexpr uint64_t kFrequency = 1000000;
constexpr uint64_t kStep = 10;  // 0.01 ms
uint64_t nowTicks = 0;
uint64_t sleptTicks = 0;
int readings = 0;

uint64_t Counter() {
  ++readings;
  return nowTicks += kStep;
}
void Sleep(uint32_t ms) {
  nowTicks += ms * 1000ull;
  sleptTicks += ms * 1000ull;
}
uint64_t Frequency() { return kFrequency; }
uint32_t Ticks() { return static_cast<uint32_t>(nowTicks / 1000); }

double NowMs() { return static_cast<double>(nowTicks) / 1000.0; }
void JumpTo(double ms) { nowTicks = static_cast<uint64_t>(ms * 1000.0); }

class FrameLimiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nowTicks = sleptTicks = 0;
    host::SetClockSource({Counter, Frequency, Ticks, Sleep});
    renderer = new OpenGLPrismel;
  }
  void TearDown() override {
    delete renderer;
    host::ResetClockSource();
  }
  OpenGLPrismel* renderer = nullptr;
};

TEST_F(FrameLimiterTest, PeriodFollowsTheRateAndTwoMillisecondsForNoRate) {
  struct Case {
    int fps;
    double period;
  } const cases[] = {{60, 1000.0 / 60}, {50, 20.0}, {1000, 1.0}, {1, 1000.0}, {0, 2.0}, {-30, 2.0}};
  for (const Case& c : cases) {
    renderer->NextFrameDue = 123.0;
    renderer->SetFrameRate(c.fps);
    EXPECT_DOUBLE_EQ(renderer->FramePeriod, c.period) << c.fps << " fps";
    EXPECT_EQ(renderer->NextFrameDue, 123.0) << "the due time is left alone";
  }
}

TEST_F(FrameLimiterTest, EachFrameEndsAtItsDueTime) {
  renderer->SetFrameRate(50);
  renderer->NextFrameDue = NowMs();
  double first = renderer->PresentFrame();
  EXPECT_GE(first, 1.0);
  EXPECT_NEAR(renderer->NextFrameDue, 20.0, 0.05);

  for (int frame = 1; frame <= 5; ++frame) {
    double waited = renderer->PresentFrame();
    // The frame ended just after its due time, and the wait is reported
    // (plus 1) in milliseconds.
    EXPECT_NEAR(NowMs(), 20.0 * frame, 0.1) << "frame " << frame;
    EXPECT_NEAR(waited, 20.0 + 1.0, 0.2) << "frame " << frame;
    EXPECT_NEAR(renderer->NextFrameDue, 20.0 * (frame + 1), 0.05);
  }
}

TEST_F(FrameLimiterTest, AWaitIsSleptThroughAndOnlyItsLastMillisecondOrSoIsPolled) {
  renderer->SetFrameRate(60);
  renderer->NextFrameDue = NowMs();
  renderer->PresentFrame();
  for (int frame = 1; frame <= 3; ++frame) {
    sleptTicks = 0;
    readings = 0;
    double start = NowMs();
    renderer->PresentFrame();
    double waited = NowMs() - start;
    double slept = static_cast<double>(sleptTicks) / 1000.0;
    EXPECT_NEAR(NowMs(), 1000.0 / 60 * frame, 0.1) << "still ends at its due time, frame " << frame;
    EXPECT_GT(slept, waited - 2.0) << "frame " << frame;
    EXPECT_LT(readings * kStep / 1000.0, 2.0) << "polled for no more than the end, frame " << frame;
  }
}

TEST_F(FrameLimiterTest, MissedPeriodsAreDroppedAndNeverCaughtUp) {
  renderer->SetFrameRate(50);
  renderer->NextFrameDue = 40.0;
  JumpTo(105.0);  // the frame took until 105 ms: periods at 40, 60, 80, 100 are gone

  double noWait = renderer->PresentFrame();
  EXPECT_LT(noWait, 1.1) << "a late frame does not wait";
  EXPECT_NEAR(renderer->NextFrameDue, 120.0, 1e-6) << "the first due time after now";

  // The next frame waits a whole normal period: no burst of short frames.
  double waited = renderer->PresentFrame();
  EXPECT_NEAR(NowMs(), 120.0, 0.1);
  EXPECT_GT(waited, 14.0);
  EXPECT_NEAR(renderer->NextFrameDue, 140.0, 1e-6);
}

TEST_F(FrameLimiterTest, NoRateGivesTwoMillisecondFrames) {
  renderer->SetFrameRate(0);
  renderer->NextFrameDue = NowMs();
  renderer->PresentFrame();
  double start = NowMs();
  for (int i = 0; i < 10; ++i) renderer->PresentFrame();
  EXPECT_NEAR(NowMs() - start, 20.0, 0.2);
}

TEST_F(FrameLimiterTest, ResultIsAtLeastOneEvenAfterALongStall) {
  renderer->SetFrameRate(60);
  renderer->NextFrameDue = 0.0;
  JumpTo(3600.0 * 1000.0);  // an hour later
  EXPECT_GE(renderer->PresentFrame(), 1.0);
  EXPECT_GT(renderer->NextFrameDue, NowMs());
  EXPECT_LE(renderer->NextFrameDue, NowMs() + 1000.0 / 60);
}

TEST_F(FrameLimiterTest, ClockUsesTheTickCountWithoutACounter) {
  renderer->HasCounter = 0;
  JumpTo(5000.0);
  EXPECT_DOUBLE_EQ(renderer->ClockMs(), 5000.0);
  renderer->HasCounter = 1;
  EXPECT_NEAR(renderer->ClockMs(), 5000.0, 0.05);
}

}  // namespace
