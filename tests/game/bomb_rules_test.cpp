// The bomb rules against a scripted clock, random sequence and pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "blastwick.h"
#include "runtime/maths.h"
#include "scripted_engine.h"

namespace {

// Each test starts from a fresh game: the scripted engine is reset, the clock is set to 10000 ms,
// and Initialise runs, so StartTime is 10000 unless a test changes it.
class BombRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptedEngine();
    // Set before Initialise, which takes StartTime from the clock (InitialiseStartsAFreshGame
    // checks this with 123456).
    Engine.clockMs = 10000;
    Initialise();
  }
  // Sizes the bomb array to zero so bombs left by one test are not carried into the next.
  void TearDown() override { Bombs.Dimension(0, 0, 0, 0); }
};

// The bomb count is the extent of the array's first dimension.
int BombCount() { return static_cast<int>(Bombs.GetExtent(0)); }

// A bomb of the given size flying at `angle` with `speed`, its fuse started
// at `fuseStart`.
Bomb MakeBomb(double anim, double x, double y, double angle, double speed, double kind, double fuseStart = 10000,
              double fuseTime = 6000) {
  // Value-initialised, so phase, grabbed, grabX, grabY and spare start at 0, as AddBomb leaves
  // them.
  Bomb b{};
  b.anim = anim;
  // anim picks the strip and so the picture size: 10 is 40 px, 20 is 30 px, anything else 20 px,
  // matching the strips LoadMedia puts in slots 10, 20 and 30.
  b.size = anim == 10 ? 40 : (anim == 20 ? 30 : 20);
  // The hit box sits inside the picture: for anim 10 at (140, 100) it spans x 144..176 and y
  // 106..138.
  b.boxX = anim == 10 ? 4 : (anim == 20 ? 3 : 2);
  b.boxY = anim == 10 ? 6 : (anim == 20 ? 5 : 3);
  b.boxW = b.boxH = anim == 10 ? 32 : (anim == 20 ? 24 : 16);
  b.x = x;
  b.y = y;
  b.angle = angle;
  b.speed = speed;
  // Velocity from the angle with the fast approximations: angle 0 gives dy = -speed (straight up),
  // and angle 90 gives dx = -speed (left), as the wall cases expect.
  b.dx = -FastSineDeg(angle) * speed;
  b.dy = -FastCosineDeg(angle) * speed;
  b.kind = kind;
  b.fuseStart = fuseStart;
  b.fuseTime = fuseTime;
  return b;
}

// Keeps ActiveBombs in step with the array, as AddBomb does, because UpdateBombs lowers
// ActiveBombs when a bomb is dropped or its explosion ends.
void Add(const Bomb& b) {
  Bombs.Append(b);
  ActiveBombs += 1;
}

// Every piece of state is set away from its start value first, so each expectation shows
// Initialise resetting it rather than finding it already there.
TEST_F(BombRules, InitialiseStartsAFreshGame) {
  Add(MakeBomb(10, 100, 100, 0, 1, 0));
  Score = 40, Level = 7, LeftLives = 1, RightLives = 0, Dragging = 1, BombsDropped = 9, MaxBombs = 12;
  Engine.clockMs = 123456;
  Initialise();
  EXPECT_EQ(BombCount(), 0);
  EXPECT_EQ(MaxBombs, 5);
  EXPECT_EQ(LeftLives, 3);
  EXPECT_EQ(RightLives, 3);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(Dragging, 0);
  EXPECT_EQ(ActiveBombs, 0);
  EXPECT_EQ(BombsDropped, 0);
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(StartTime, 123456);
}

// draws are handed out in order by the scripted random sequence; the fields after them are the
// bomb AddBomb must build from those draws.
struct AddBombCase {
  const char* name;
  double level;
  std::vector<double> draws;
  double anim, size, boxX, boxY, boxW, x, y, angle, speed, fuseTime, kind;
};

TEST_F(BombRules, AddBombDrawsItsNumbersInOrder) {
  // The draws are read as: strip, side (0 top with y 0, 1 below with y 240), angle offset, turn,
  // two speed draws, extra fuse time, and kind. The bomb is centred at x = 160 - size / 2, e.g.
  // 150 for 20 px. From the top the angle is 180 + offset or 180 - offset (45 with turn 0 gives
  // 225); from below it is offset or 360 - offset (20 gives 340). The fuse is 3000 + the draw
  // (4321 gives 7321).
  const AddBombCase cases[] = {
      {"small from the top, turned left of down, fast", 1, {2, 0, 30, 1, 1, 0, 4321, 1},
       30, 20, 2, 3, 16, 150, 0, 150, 1.5, 7321, 1},
      {"large from the top, turned right of down, slow", 1, {0, 0, 45, 0, 0, 1, 0, 0},
       10, 40, 4, 6, 32, 140, 0, 225, 0.5, 3000, 0},
      {"large from below, straight up (360 becomes 0)", 1, {0, 1, 0, 1, 0, 0, 0, 0},
       10, 40, 4, 6, 32, 140, 240, 0, 0.5, 3000, 0},
      {"medium from below, up and left", 1, {1, 1, 20, 0, 1, 1, 6000, 0},
       20, 30, 3, 5, 24, 145, 240, 20, 1.0, 9000, 0},
      {"medium from below, up and right", 1, {1, 1, 20, 1, 1, 0, 10, 1},
       20, 30, 3, 5, 24, 145, 240, 340, 1.5, 3010, 1},
      {"level 11 doubles the speed", 11, {1, 1, 20, 1, 1, 0, 10, 1},
       20, 30, 3, 5, 24, 145, 240, 340, 3.0, 3010, 1},
      {"level 11, slowest draw", 11, {1, 1, 20, 1, 0, 0, 10, 1},
       20, 30, 3, 5, 24, 145, 240, 340, 1.0, 3010, 1},
  };
  for (const AddBombCase& c : cases) {
    SCOPED_TRACE(c.name);
    Initialise();
    Level = c.level;
    Engine.randoms.assign(c.draws.begin(), c.draws.end());
    // Cleared so only this AddBomb's draw bounds are compared.
    Engine.randomArguments.clear();
    // This clock reading becomes the bomb's fuseStart.
    Engine.clockMs = 777;
    AddBomb();
    ASSERT_EQ(BombCount(), 1);
    EXPECT_EQ(ActiveBombs, 1);
    // Eight draws are made in this order with these bounds, whatever the case.
    EXPECT_EQ(Engine.randomArguments, (std::vector<double>{2, 1, 45, 1, 1, 1, 6000, 1}));
    const Bomb& b = Bombs.At(0);
    EXPECT_EQ(b.anim, c.anim);
    EXPECT_EQ(b.size, c.size);
    EXPECT_EQ(b.boxX, c.boxX);
    EXPECT_EQ(b.boxY, c.boxY);
    EXPECT_EQ(b.boxW, c.boxW);
    // The hit box is square, so boxH is held to the same expected width.
    EXPECT_EQ(b.boxH, c.boxW);
    EXPECT_EQ(b.x, c.x);
    EXPECT_EQ(b.y, c.y);
    EXPECT_EQ(b.angle, c.angle);
    EXPECT_DOUBLE_EQ(b.speed, c.speed);
    EXPECT_EQ(b.fuseTime, c.fuseTime);
    EXPECT_EQ(b.kind, c.kind);
    EXPECT_EQ(b.phase, 0);
    EXPECT_EQ(b.fuseStart, 777);
    EXPECT_EQ(b.spare, 0);
    EXPECT_EQ(b.grabbed, 0);
    EXPECT_EQ(b.grabX, 0);
    EXPECT_EQ(b.grabY, 0);
    // The fast approximations, not the exact sine and cosine.
    EXPECT_EQ(b.dx, -FastSineDeg(c.angle) * b.speed);
    EXPECT_EQ(b.dy, -FastCosineDeg(c.angle) * b.speed);
  }
}

TEST_F(BombRules, SpawnRuleDrawsEveryFrameAndAddsOnlyOnTheTopNumber) {
  // The bounds fit 100 - 3.75 × (level - 1) rounded down, held at 25 from level 21 on; for level 5
  // that is 100 - 15 = 85.
  const double expectedN[] = {100, 96, 92, 88, 85, 81, 77, 73, 70, 66, 62, 58, 55, 51,
                              47,  43, 40, 36, 32, 28, 25, 25, 25, 25, 25, 25, 25, 25};
  for (int level = 1; level <= 28; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Initialise();
    Level = level;
    const double n = expectedN[level - 1];
    Engine.randomArguments.clear();
    // One below the top number: the draw is made but no bomb is added.
    Engine.randoms = {n - 1};
    ApplySpawnRule();
    EXPECT_EQ(BombCount(), 0);
    ASSERT_EQ(Engine.randomArguments.size(), 1u);
    EXPECT_EQ(Engine.randomArguments[0], n);
    // The top number spawns; the eight zeros after it feed AddBomb's draws.
    Engine.randoms = {n, 0, 0, 0, 0, 0, 0, 0, 0};
    ApplySpawnRule();
    EXPECT_EQ(BombCount(), 1);
  }
}

TEST_F(BombRules, SpawnRuleKeepsToTheLimitOfBombsInPlay) {
  MaxBombs = 5;
  ActiveBombs = 5;
  // 100 is level 1's top number, so only the limit keeps the bomb out here.
  Engine.randoms = {100};
  ApplySpawnRule();
  EXPECT_EQ(BombCount(), 0);
  EXPECT_EQ(Engine.randomArguments.size(), 1u);  // drawn all the same
  // One below the limit, the top draw adds a bomb and ActiveBombs reaches the limit.
  ActiveBombs = 4;
  Engine.randoms = {100, 0, 0, 0, 0, 0, 0, 0, 0};
  ApplySpawnRule();
  EXPECT_EQ(BombCount(), 1);
  EXPECT_EQ(ActiveBombs, 5);
}

TEST_F(BombRules, ShiftTimersMovesTheGameClockAndEveryFuse) {
  StartTime = 1000;
  Add(MakeBomb(10, 100, 100, 0, 1, 0, 2000));
  Add(MakeBomb(20, 100, 100, 0, 1, 1, 2500));
  Engine.clockMs = 9000;
  // Everything moves forward by the clock minus the argument, 9000 - 7500 = 1500: StartTime goes
  // from 1000 to 2500, and the fuses from 2000 to 3500 and from 2500 to 4000.
  ShiftTimers(7500);
  EXPECT_EQ(StartTime, 2500);
  EXPECT_EQ(Bombs.At(0).fuseStart, 3500);
  EXPECT_EQ(Bombs.At(1).fuseStart, 4000);
}

// ---- Flight and walls -------------------------------------------------------

struct WallCase {
  const char* name;
  // turned is the angle expected after one frame.
  double anim, x, y, angle, speed, turned;
};

TEST_F(BombRules, FlyingBombsTurnOnTheFirstWallTheyTouch) {
  // Walls that stand up mirror the angle as 360 - angle (90 becomes 270). Walls that lie flat give
  // 180 - angle, taken modulo 360 (300 becomes 240, 200 becomes 340). A top wall leaves a bomb
  // that already flies down unchanged.
  const WallCase cases[] = {
      {"left wall, flying left", 30, 18.5, 190, 90, 1, 270},
      {"top wall, up and left", 30, 150, 18, 45, 2, 135},
      {"top wall, straight up", 30, 150, 18, 0, 2, 180},
      {"top wall, up and right", 30, 150, 17, 300, 2, 240},
      {"top wall, already downward", 30, 150, 16, 200, 1, 200},
      {"bottom wall, straight down", 30, 150, 202, 180, 1, 0},
      {"bottom wall, down and left", 30, 150, 202, 135, 1, 45},
      {"bottom wall, down and right", 30, 150, 202, 200, 1, 340},
      {"right wall, flying right", 30, 283, 190, 270, 1, 90},
      {"lower edge of the left zone, from below", 30, 50, 167, 10, 1, 170},
      {"upper edge of the left zone, from above", 30, 50, 52, 170, 1, 10},
      {"lower edge of the right zone, from below", 30, 250, 167, 350, 1, 190},
      {"upper edge of the right zone, from above", 30, 250, 52, 190, 1, 350},
      {"right edge of the left zone, flying left", 30, 99, 110, 80, 1, 280},
      {"left edge of the right zone, flying right", 30, 203, 110, 260, 1, 100},
      // The top-left corner touches the top wall and the left wall: only the
      // first in order turns the bomb.
      {"corner: the top wall wins", 30, 17, 17, 45, 1, 135},
      // The right zone's top edge starts at x 221: a box whose right side
      // stands at x 220 meets the zone's left edge instead.
      {"zone corner: the left edge, not the top edge", 30, 202, 51, 200, 1, 160},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.name);
    Initialise();
    // Pointer at the origin with the button up, so no grab can interfere with the flight.
    Engine.mouseX = 0, Engine.mouseY = 0, Engine.button1 = 0;
    const Bomb before = MakeBomb(c.anim, c.x, c.y, c.angle, c.speed, 0);
    Add(before);
    UpdateBombs();
    const Bomb& b = Bombs.At(0);
    EXPECT_EQ(b.x, before.x + before.dx);  // the old velocity moves it this frame
    EXPECT_EQ(b.y, before.y + before.dy);
    EXPECT_EQ(b.angle, c.turned);
    EXPECT_EQ(b.dx, -FastSineDeg(c.turned) * c.speed);
    EXPECT_EQ(b.dy, -FastCosineDeg(c.turned) * c.speed);
  }
}

TEST_F(BombRules, ABombInOpenSpaceKeepsItsCourse) {
  Bomb before = MakeBomb(10, 140, 100, 30, 1.5, 1);
  // UpdateBombs moves the bomb by the stored dx and dy and recomputes them only on a turn, so an
  // altered dx shows that the angle is not reapplied.
  before.dx = 0.25;  // a velocity that differs from the angle's is kept
  Add(before);
  UpdateBombs();
  const Bomb& b = Bombs.At(0);
  EXPECT_EQ(b.x, 140.25);
  EXPECT_EQ(b.y, 100 + before.dy);
  EXPECT_EQ(b.dx, 0.25);
  EXPECT_EQ(b.angle, 30);
}

// ---- Fuse and explosion -----------------------------------------------------

TEST_F(BombRules, FuseStagesFollowTheClock) {
  struct {
    double elapsed, phase;
  } cases[] = {{0, 0},    {999, 0},  {1000, 1}, {1999, 1}, {2000, 2}, {2999, 2}, {3000, 3},
               {3099, 3}, {3100, 4}, {3200, 3}, {4249, 3}, {4150, 4}};
  for (auto c : cases) {
    SCOPED_TRACE("elapsed " + std::to_string(c.elapsed));
    Initialise();
    Add(MakeBomb(10, 140, 100, 0, 1, 0, 5000, 3000));
    Engine.clockMs = 5000 + c.elapsed;
    UpdateBombs();
    ASSERT_EQ(BombCount(), 1);
    const Bomb& b = Bombs.At(0);
    EXPECT_EQ(b.phase, c.phase);
    // An exploding bomb is stopped; a burning one keeps its speed of 1.
    if (c.phase >= 3) {
      EXPECT_EQ(b.speed, 0);
      EXPECT_EQ(b.dx, 0);
      EXPECT_EQ(b.dy, 0);
    } else {
      EXPECT_EQ(b.speed, 1);
    }
  }
}

TEST_F(BombRules, AClockBeforeTheFuseStartLeavesThePhase) {
  Bomb b = MakeBomb(10, 140, 100, 0, 1, 0, 5000, 3000);
  b.phase = 2;
  Add(b);
  // The elapsed time is negative, and the stored phase 2 is kept rather than recomputed as 0.
  Engine.clockMs = 4999;
  UpdateBombs();
  EXPECT_EQ(Bombs.At(0).phase, 2);
}

TEST_F(BombRules, AnExplosionThatEndsCostsItsSideALifeAndTheNextBombIsStillUpdated) {
  // The explosion ends at fuseStart + fuseTime + 1250 = 1000 + 3000 + 1250.
  Add(MakeBomb(10, 140, 100, 0, 0, 0, 1000, 3000));  // ends at 5250
  Add(MakeBomb(10, 140, 100, 0, 0, 1, 1000, 3000));
  Add(MakeBomb(20, 140, 100, 0, 0, 1, 4000, 3000));  // burning, phase 0
  Engine.clockMs = 5250;
  // Both ended explosions are removed in one pass; kind 0 costs a left life and kind 1 a right
  // life.
  UpdateBombs();
  EXPECT_EQ(BombCount(), 1);
  EXPECT_EQ(LeftLives, 2);
  EXPECT_EQ(RightLives, 2);
  EXPECT_EQ(ActiveBombs, 1);
  EXPECT_EQ(Bombs.At(0).anim, 20);
  // At 5250 the third bomb is 1250 ms into its fuse, so phase 1 shows it was updated after the two
  // removals before it.
  EXPECT_EQ(Bombs.At(0).phase, 1);
  Engine.clockMs = 4000 + 4249;  // one millisecond before its explosion ends
  UpdateBombs();
  EXPECT_EQ(BombCount(), 1);
  EXPECT_EQ(Bombs.At(0).phase, 3);
}

// ---- Pointer: grabbing, dragging, dropping ---------------------------------

void PointerAt(double x, double y, double button) {
  // Sets the scripted pointer that UpdateBombs reads.
  Engine.mouseX = x;
  Engine.mouseY = y;
  Engine.button1 = button;
}

// A bomb that moves exactly one pixel up per frame.
Bomb Climbing(double kind) {
  Bomb b = MakeBomb(10, 140, 100, 0, 1, kind);  // hit box 144..176 x 106..138
  // dx and dy are set exactly, so each frame lowers y by exactly 1.
  b.dx = 0;
  b.dy = -1;
  return b;
}

TEST_F(BombRules, ThePointerGrabsOnlyTheFirstBombUnderIt) {
  Add(Climbing(0));
  Add(Climbing(1));
  // Inside both bombs' hit boxes, so only the order in the array decides which one is grabbed.
  PointerAt(150, 120, 0);
  UpdateBombs();  // no button: nothing is grabbed, both fly
  EXPECT_EQ(Dragging, 0);
  EXPECT_EQ(Bombs.At(0).y, 99);
  PointerAt(150, 120, 1);
  UpdateBombs();
  EXPECT_EQ(Dragging, 1);
  EXPECT_EQ(Bombs.At(0).grabbed, 1);
  EXPECT_EQ(Bombs.At(0).y, 99);  // held: it did not fly
  // The grab point is kept so that later pointer moves can be applied as offsets.
  EXPECT_EQ(Bombs.At(0).grabX, 150);
  EXPECT_EQ(Bombs.At(0).grabY, 120);
  EXPECT_EQ(Bombs.At(1).grabbed, 0);
  EXPECT_EQ(Bombs.At(1).y, 98);
}

TEST_F(BombRules, AHeldBombFollowsThePointerInsideTheWalls) {
  Add(MakeBomb(10, 140, 100, 0, 1, 0));
  PointerAt(150, 120, 1);
  UpdateBombs();
  PointerAt(160, 110, 1);
  UpdateBombs();
  // The pointer moved by (+10, -10) since the grab, and the bomb moved by the same amount.
  EXPECT_EQ(Bombs.At(0).x, 150);
  EXPECT_EQ(Bombs.At(0).y, 90);
  PointerAt(-500, -500, 1);  // far out: held at the top-left bound
  UpdateBombs();
  // The bomb's own corner is held at 20, not its hit box.
  EXPECT_EQ(Bombs.At(0).x, 20);
  EXPECT_EQ(Bombs.At(0).y, 20);
  PointerAt(900, 900, 1);  // 300 - (4 + 32), 220 - (6 + 32)
  UpdateBombs();
  EXPECT_EQ(Bombs.At(0).x, 264);
  EXPECT_EQ(Bombs.At(0).y, 182);
  // grabX keeps the raw pointer even while the bomb is held at the bound.
  EXPECT_EQ(Bombs.At(0).grabX, 900);
}

TEST_F(BombRules, AnExplodingBombStaysWhereItIsWhileDragged) {
  Add(MakeBomb(10, 140, 100, 0, 1, 0, 1000, 3000));
  // 3100 ms into a 3000 ms fuse, so the bomb is exploding (phase 4).
  Engine.clockMs = 4100;
  PointerAt(150, 120, 1);
  UpdateBombs();
  ASSERT_EQ(Bombs.At(0).grabbed, 1);
  EXPECT_EQ(Bombs.At(0).phase, 4);
  PointerAt(190, 60, 1);
  UpdateBombs();
  EXPECT_EQ(Bombs.At(0).x, 140);
  EXPECT_EQ(Bombs.At(0).y, 100);
  EXPECT_EQ(Bombs.At(0).grabX, 190);
}

struct DropCase {
  const char* name;
  // score and phase are the expected values after release; dropped means the release used the bomb
  // up, either sorted (phase 5) or set off (phase 3).
  double anim, speed, kind, releaseX, releaseY;
  double score, phase;
  bool dropped;
};

TEST_F(BombRules, DroppingABomb) {
  const DropCase cases[] = {
      {"own zone, left, 20 px at 1.5", 30, 1.5, 0, 60, 120, 7, 5, true},
      {"own zone, right, 40 px at 0.5", 10, 0.5, 1, 260, 120, 2, 5, true},
      {"own zone, 30 px at 3.0", 20, 3.0, 1, 299, 169, 7, 5, true},
      {"left zone's edge counts: x 19", 30, 1, 0, 19, 100, 7, 5, true},
      {"just beside the left zone: x 101", 30, 1, 0, 101, 100, 0, 0, false},
      {"wrong zone explodes at once", 10, 1, 1, 60, 120, 0, 3, true},
      {"outside both zones flies on", 10, 1, 1, 160, 120, 0, 0, false},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    Initialise();
    Engine.clockMs = 20000;
    Add(MakeBomb(c.anim, 140, 100, 90, c.speed, c.kind, 19000, 6000));
    Bomb& held = Bombs.At(0);
    held.grabbed = 1;
    held.grabX = c.releaseX;
    held.grabY = c.releaseY;
    Dragging = 1;
    PointerAt(c.releaseX, c.releaseY, 0);
    UpdateBombs();
    const Bomb& b = Bombs.At(0);
    EXPECT_EQ(Dragging, 0);
    EXPECT_EQ(b.grabbed, 0);
    EXPECT_EQ(Score, c.score);
    EXPECT_EQ(b.phase, c.phase);
    EXPECT_EQ(BombsDropped, c.dropped ? 1 : 0);
    EXPECT_EQ(ActiveBombs, c.dropped ? 0 : 1);
    EXPECT_EQ(b.speed, c.dropped ? 0 : c.speed);
    EXPECT_EQ(b.angle, 90);
    EXPECT_EQ(b.x, 140);  // released this frame: it does not move yet
    EXPECT_EQ(b.dx, -FastSineDeg(90) * b.speed);
    // A wrong drop burns the fuse down at once; any other keeps it.
    EXPECT_EQ(b.fuseStart, c.phase == 3 ? 20000 - 6000 : 19000);
  }
}

TEST_F(BombRules, ASortedBombStandsStillAndCannotBeGrabbed) {
  Bomb b = MakeBomb(30, 50, 100, 90, 0, 0, 1000, 3000);
  b.phase = 5;
  Add(b);
  // 100000 is far past 1000 + 3000 + 1250, the time its explosion would have ended.
  Engine.clockMs = 100000;  // far past its fuse: sorted bombs never explode
  PointerAt(60, 110, 1);
  UpdateBombs();
  EXPECT_EQ(Dragging, 0);
  EXPECT_EQ(Bombs.At(0).grabbed, 0);
  EXPECT_EQ(Bombs.At(0).phase, 5);
  EXPECT_EQ(BombCount(), 1);
  EXPECT_EQ(LeftLives, 3);
}

TEST_F(BombRules, AnExplodingBombDroppedOnItsOwnZoneIsSortedAndScoresItsSize) {
  Add(MakeBomb(20, 140, 100, 0, 1.5, 1, 1000, 3000));
  // 3000 ms into the fuse: phase 3, so the bomb scores with speed 0.
  Engine.clockMs = 4000;  // exploding: speed 0 from now on
  PointerAt(150, 110, 1);
  UpdateBombs();
  ASSERT_GE(Bombs.At(0).phase, 3);
  Engine.clockMs = 5249;
  PointerAt(250, 100, 0);
  UpdateBombs();
  EXPECT_EQ(Bombs.At(0).phase, 5);
  EXPECT_EQ(Score, 4);
  // Past 5250, when a phase-3 bomb would end, it is still there and no life is lost.
  Engine.clockMs = 9000;
  UpdateBombs();
  EXPECT_EQ(BombCount(), 1);
  EXPECT_EQ(RightLives, 3);
}

TEST_F(BombRules, AWrongDropCountsTheBombOutTwice) {
  Add(MakeBomb(10, 140, 100, 0, 1, 0, 1000, 6000));
  PointerAt(150, 120, 1);
  Engine.clockMs = 2000;
  UpdateBombs();
  // The drop lowers ActiveBombs from 1 to 0, and the end of the explosion lowers it again, from 0
  // to -1.
  PointerAt(260, 120, 0);  // kind 0 on the right zone
  UpdateBombs();
  EXPECT_EQ(ActiveBombs, 0);
  EXPECT_EQ(Bombs.At(0).phase, 3);
  // fuseStart is now 2000 - 6000, so the explosion ends 1250 ms after the drop.
  Engine.clockMs = 2000 + 1250;
  UpdateBombs();
  EXPECT_EQ(BombCount(), 0);
  EXPECT_EQ(ActiveBombs, -1);
  EXPECT_EQ(LeftLives, 2);
  EXPECT_EQ(RightLives, 3);
}

TEST_F(BombRules, WhenTheHeldBombIsGoneThePointerGrabsTheNextAtOnce) {
  Add(MakeBomb(10, 140, 100, 0, 0, 0, 1000, 3000));
  Add(MakeBomb(10, 140, 100, 0, 0, 1, 9000, 3000));
  Engine.clockMs = 4000;
  PointerAt(150, 120, 1);
  UpdateBombs();
  ASSERT_EQ(Bombs.At(0).grabbed, 1);
  // The first bomb's explosion ends and it is removed; the button is still down over the second,
  // which is grabbed in the same frame, so Dragging never drops to 0.
  Engine.clockMs = 5250;
  UpdateBombs();
  ASSERT_EQ(BombCount(), 1);
  EXPECT_EQ(Bombs.At(0).kind, 1);
  EXPECT_EQ(Bombs.At(0).grabbed, 1);
  EXPECT_EQ(Dragging, 1);
}

// ---- Levels -----------------------------------------------------------------

TEST_F(BombRules, LevelUpShowsTheLevelScreenAndStartsTheNextLevel) {
  struct {
    double from, maxBombs;
  } cases[] = {{1, 10}, {10, 10}, {11, 11}, {12, 11}, {13, 12}, {30, 20}};
  for (auto c : cases) {
    SCOPED_TRACE("from level " + std::to_string(c.from));
    ResetScriptedEngine();
    Engine.clockMs = 10000;
    Initialise();
    Level = c.from;
    Add(MakeBomb(10, 140, 100, 0, 1, 0));
    Dragging = 1, BombsDropped = 11, Score = 30, StartTime = 4000;
    // The level screen: X pressed and released while the clock runs on.
    Engine.onInput = [] {
      // Each input read advances the clock by 100 ms; key 45 is held from the third read until the
      // ninth.
      Engine.clockMs += 100;
      // Pressed at the third read and let go at the ninth, so the screen waits for both.
      if (Engine.inputReads == 3) Engine.keysDown = {45};
      if (Engine.inputReads == 9) Engine.keysDown.clear();
    };
    LevelUp();
    EXPECT_EQ(Level, c.from + 1);
    EXPECT_EQ(MaxBombs, c.maxBombs);
    EXPECT_EQ(BombCount(), 0);
    EXPECT_EQ(Dragging, 0);
    EXPECT_EQ(ActiveBombs, 0);
    EXPECT_EQ(BombsDropped, 0);
    EXPECT_EQ(Score, 30);
    EXPECT_EQ(StartTime, 4000 + (Engine.clockMs - 10000));  // the screen's time does not count
    ASSERT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/dialog.png"});
    EXPECT_EQ(Engine.frames, 1);
  }
}

// ---- The call-by-name table ------------------------------------------------

TEST(GameRoutineTable, IsSortedEndedAndCallable) {
  // Expected in strcmp order; the table ends with an entry whose name and routine are both null,
  // at index 9.
  const char* names[] = {"AddBomb", "DrawHUD", "DrawPlayScreen", "Initialise", "LevelUp", "LoadMedia",
                         "ShowGameOver", "ShowLevelScreen", "UpdateBombs"};
  const CallByNameRoutine routines[] = {AddBomb, DrawHUD, DrawPlayScreen, Initialise, LevelUp,
                                        LoadMedia, ShowGameOver, ShowLevelScreen, UpdateBombs};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(GameRoutines[i].name, names[i]);
    EXPECT_EQ(GameRoutines[i].routine, routines[i]);
    if (i > 0) {
      EXPECT_LT(std::strcmp(GameRoutines[i - 1].name, GameRoutines[i].name), 0);
    }
  }
  EXPECT_EQ(GameRoutines[9].routine, nullptr);
  EXPECT_EQ(GameRoutines[9].name, nullptr);

  ResetScriptedEngine();
  CallByNameTable = GameRoutines;
  Engine.clockMs = 4242;
  Level = 9;
  // CALLBYNAME gives 1 for a listed name and runs it; it matches case exactly, so "initialise"
  // gives 0.
  EXPECT_EQ(CALLBYNAME("Initialise"), 1);
  EXPECT_EQ(Level, 1);
  EXPECT_EQ(StartTime, 4242);
  EXPECT_EQ(CALLBYNAME("LoadMedia"), 1);
  EXPECT_EQ(Engine.animationsLoaded.size(), 11u);
  EXPECT_EQ(CALLBYNAME("initialise"), 0);
  // Reset so later tests do not find this table installed.
  CallByNameTable = nullptr;
}

TEST(GameMedia, LoadMediaLoadsEveryStripIntoItsSlot) {
  ResetScriptedEngine();
  LoadMedia();
  // Each line reads as path, slot, frame width and frame height. The bomb strips take slots 10, 20
  // and 30, the anim values a bomb carries.
  EXPECT_EQ(Engine.animationsLoaded, (std::vector<std::string>{
                                         "resources/font-10px.png 0 10 10",
                                         "resources/font-15px.png 1 15 15",
                                         "resources/font-20px.png 2 20 20",
                                         "resources/font-25px.png 3 25 25",
                                         "resources/font-30px.png 4 30 30",
                                         "resources/home-menu-noalpha.png 5 180 30",
                                         "resources/pause-menu-noalpha.png 6 180 30",
                                         "resources/lifes.png 7 15 15",
                                         "resources/bombs-noalpha-40px.png 10 40 40",
                                         "resources/bombs-noalpha-30px.png 20 30 30",
                                         "resources/bombs-noalpha-20px.png 30 20 20",
                                     }));
}

}  // namespace
