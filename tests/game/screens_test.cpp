// The game's screens, menus and main program against a scripted engine:
// what is drawn where, how the menus answer keys and the pointer, and how a
// game flows from the home menu through play, pause and the end.
#include <gtest/gtest.h>

#include <string>

#include "blastwick.h"
#include "scripted_engine.h"

namespace {

// Key codes handed to Press and Release; ReadKey answers 1 for a code while it sits in
// Engine.keysDown and 0 otherwise.
constexpr int kEnter = 28, kX = 45, kTab = 15, kUp = 200, kDown = 208;

class Screens : public ::testing::Test {
 protected:
  // The engine is reset before Initialise so its records start empty, and the clock is moved to
  // 1000 first so GetTimerMs answers 1000, not 0, during Initialise.
  void SetUp() override {
    ResetScriptedEngine();
    Engine.clockMs = 1000;
    Initialise();
  }
  void TearDown() override {
    // A started script's onInput points at an InputScript of the finished test, which no longer
    // exists, so the hook is cleared; Bombs is global, so it is dimensioned back to 0 here rather
    // than carried into the next test.
    Engine.onInput = nullptr;
    Bombs.Dimension(0, 0, 0, 0);
  }
};

// The cells a text of single-character draws stands for, as a string.
std::string TextOf(const std::vector<DrawCall>& draws) {
  std::string s;
  // Each cell's frame is its character's code less 32, so adding 32 gives the character back:
  // frame 33 is 'A' and frame 17 is '1'.
  for (const DrawCall& d : draws) s += static_cast<char>(d.frame + 32);
  return s;
}

// Keeps the draws of one slot on one row; y is compared exactly because the texts tested here all
// sit on whole-number rows.
std::vector<DrawCall> DrawsAtY(const std::vector<DrawCall>& frame, int slot, double y) {
  std::vector<DrawCall> out;
  for (const DrawCall& d : DrawsOfSlot(frame, slot))
    if (d.y == y) out.push_back(d);
  return out;
}

TEST_F(Screens, StripTextIsCentredAndTruncated) {
  // An x or y of -1 asks for centring on the 320 by 240 screen: two cells 10 wide start at (320 -
  // 2 x 10) / 2 = 150, the height 10 gives (240 - 10) / 2 = 115, and each next cell moves right by
  // the width.
  DrawStripText(EngineString("AB"), -1, -1, 0, 10, 10);
  EXPECT_EQ(Engine.draws, (std::vector<DrawCall>{{0, 33, 150, 115}, {0, 34, 160, 115}}));
  Engine.draws.clear();
  // An odd width: (320 - 3 x 15) / 2 = 137.5 becomes 137.
  DrawStripText(EngineString("A:1"), -1, 40, 1, 15, 15);
  EXPECT_EQ(Engine.draws, (std::vector<DrawCall>{{1, 33, 137, 40}, {1, 26, 152, 40}, {1, 17, 167, 40}}));
  Engine.draws.clear();
  // A given x of 5 is kept as it is while y alone is centred, (240 - 40) / 2 = 100; the digit 7 is
  // frame 23.
  DrawStripText(EngineString("7"), 5, -1, 4, 40, 40);
  EXPECT_EQ(Engine.draws, (std::vector<DrawCall>{{4, 23, 5, 100}}));
}

struct HudCase {
  double score, elapsedMs;
  const char* scoreText;
  const char* secondsText;
};

TEST_F(Screens, HeadUpDisplayShowsScoreSecondsAndLives) {
  // The score shows five digits and the seconds six, padded with zeros and keeping only the lowest
  // digits: 123456 shows as 23456, and 1234567000 ms is 1234567 s, shown as 234567. Seconds are
  // whole, so 999 ms shows 0 and 75900 ms shows 75.
  const HudCase cases[] = {
      {57, 75900, "SCORE:00057", "SEC:000075"},
      {0, 999, "SCORE:00000", "SEC:000000"},
      {123456, 1234567000, "SCORE:23456", "SEC:234567"},
  };
  for (const HudCase& c : cases) {
    SCOPED_TRACE(c.scoreText);
    Engine.draws.clear();
    Score = c.score;
    // The elapsed time is measured from StartTime, so the clock is set that far past it.
    StartTime = 1000;
    Engine.clockMs = 1000 + c.elapsedMs;
    DrawHUD();
    // Both texts share row 5 of slot 0: eleven score cells then ten seconds cells, 21 in all.
    const std::vector<DrawCall> scoreCells = DrawsAtY(Engine.draws, 0, 5);
    ASSERT_EQ(scoreCells.size(), 21u);
    EXPECT_EQ(TextOf({scoreCells.begin(), scoreCells.begin() + 11}), c.scoreText);
    EXPECT_EQ(TextOf({scoreCells.begin() + 11, scoreCells.end()}), c.secondsText);
    // Cells stand 10 apart: the score runs from x 15 to 115 and the seconds from 205 to 295.
    EXPECT_EQ(scoreCells[0].x, 15);
    EXPECT_EQ(scoreCells[10].x, 115);
    EXPECT_EQ(scoreCells[11].x, 205);
    EXPECT_EQ(scoreCells[20].x, 295);
  }
}

TEST_F(Screens, LifeIconsStandAtBothEnds) {
  // Left lives are frame 0 of slot 7 from x 1 rightward in steps of 15, right lives are frame 1
  // from x 304 leftward, all on row 222: one icon per life and none for a side at 0.
  struct {
    double left, right;
    std::vector<DrawCall> icons;
  } cases[] = {
      {3, 3, {{7, 0, 1, 222}, {7, 0, 16, 222}, {7, 0, 31, 222}, {7, 1, 304, 222}, {7, 1, 289, 222}, {7, 1, 274, 222}}},
      {1, 0, {{7, 0, 1, 222}}},
      {0, 2, {{7, 1, 304, 222}, {7, 1, 289, 222}}},
  };
  for (const auto& c : cases) {
    Engine.draws.clear();
    LeftLives = c.left;
    RightLives = c.right;
    DrawHUD();
    EXPECT_EQ(DrawsOfSlot(Engine.draws, 7), c.icons);
  }
}

TEST_F(Screens, PlayScreenDrawsEveryBombByKindAndPhaseThenTheHud) {
  Bomb a{};
  // The cell's frame comes out as kind x 6 + phase, 1 x 6 + 2 = 8 here and 0 x 6 + 5 = 5 for the
  // second bomb, drawn in the slot named by anim at the bomb's unrounded position.
  a.anim = 10, a.x = 12.5, a.y = 40, a.kind = 1, a.phase = 2;
  Bomb b{};
  b.anim = 30, b.x = 60, b.y = 100, b.kind = 0, b.phase = 5;
  Bombs.Append(a);
  Bombs.Append(b);
  DrawPlayScreen();
  // DrawPlayScreen shows exactly one frame, with the bombs drawn first in the order they were
  // appended.
  ASSERT_EQ(Engine.shownFrames.size(), 1u);
  const std::vector<DrawCall>& frame = Engine.shownFrames[0];
  ASSERT_GE(frame.size(), 2u);
  EXPECT_EQ(frame[0], (DrawCall{10, 8, 12.5, 40}));
  EXPECT_EQ(frame[1], (DrawCall{30, 5, 60, 100}));
  EXPECT_EQ(DrawsOfSlot(frame, 7).size(), 6u);
}

TEST_F(Screens, LevelScreenShowsTheLevelAndWaitsForARelease) {
  Level = 12;
  InputScript script;
  // The key is held for ten reads and then lifted; Finished proves the screen was still reading
  // when it was lifted.
  script.Reads(10).Press(kX).Reads(10).Release(kX);
  script.Start();
  ShowLevelScreen();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/dialog.png"});
  ASSERT_EQ(Engine.frames, 1);  // the waits show no frame
  const std::vector<DrawCall>& frame = Engine.shownFrames[0];
  // The ten characters of NEXT LEVEL in slot 2 start at x 60, so each is (320 - 2 x 60) / 10 = 20
  // wide.
  const std::vector<DrawCall> title = DrawsAtY(frame, 2, 25);
  EXPECT_EQ(TextOf(title), "NEXT LEVEL");
  EXPECT_EQ(title[0].x, 60);
  const std::vector<DrawCall> number = DrawsAtY(frame, 4, 115);
  // Level 12 appears as the digits 1 and 2 (frames 17 and 18), centred with cells 40 wide: (320 -
  // 2 x 40) / 2 = 120.
  EXPECT_EQ(number, (std::vector<DrawCall>{{4, 17, 120, 115}, {4, 18, 160, 115}}));
  EXPECT_EQ(TextOf(DrawsAtY(frame, 0, 225)), "TOUCH THE SCREEN OR PRESS B");
}

TEST_F(Screens, LevelScreenEndsOnATouchOnlyWhenItIsLifted) {
  InputScript script;
  bool lifted = false;
  // The Do step runs in the same read as the lift, so lifted becomes true only if the screen is
  // still reading after the 20 reads of holding.
  script.Reads(4).Pointer(30, 30, 1).Reads(20).Pointer(30, 30, 0).Do([&] { lifted = true; });
  script.Start();
  ShowLevelScreen();
  EXPECT_TRUE(lifted);
  // The screen returns having read the button up, with the pointer's position copied into MouseX.
  EXPECT_EQ(DialogButton1, 0);
  EXPECT_EQ(MouseX, 30);
}

TEST_F(Screens, GameOverShowsScoreAndTimeAndWaitsForEnter) {
  Score = 345;
  StartTime = 1000;
  // 61500 ms past StartTime shows as 61 whole seconds.
  Engine.clockMs = 1000 + 61500;
  InputScript script;
  script.Reads(3).Press(kEnter).Reads(6).Release(kEnter);
  script.Start();
  ShowGameOver();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/gameover.png"});
  ASSERT_EQ(Engine.frames, 1);
  const std::vector<DrawCall>& frame = Engine.shownFrames[0];
  EXPECT_EQ(TextOf(DrawsAtY(frame, 1, 110)), "YOUR SCORE");
  // YOUR SCORE is ten cells starting at 85, so cells of slot 1 are (320 - 2 x 85) / 10 = 15 wide.
  EXPECT_EQ(DrawsAtY(frame, 1, 110)[0].x, 85);
  EXPECT_EQ(TextOf(DrawsAtY(frame, 1, 130)), "345");
  EXPECT_EQ(TextOf(DrawsAtY(frame, 1, 155)), "YOUR TIME");
  EXPECT_EQ(TextOf(DrawsAtY(frame, 1, 175)), "61");
  EXPECT_EQ(TextOf(DrawsAtY(frame, 0, 220)), "TOUCH THE SCREEN OR PRESS HOME");
}

// ---- Menus ------------------------------------------------------------------

TEST_F(Screens, MenuHitTestsFindTheRowUnderAPressedPointer) {
  // Home rows start at y 80 and pause rows at y 60, 30 apart and beginning at x 70; a row spans
  // its top to the next row's top inclusive, so y 110 lies on both home rows 0 and 1 and row 1 is
  // answered, while 231 is past the bottom of home row 4 at 80 + 5 x 30 = 230.
  struct {
    bool home;
    double x, y, button, row;
  } cases[] = {
      {true, 70, 80, 1, 0},    {true, 250, 95, 1, 0},   {true, 160, 110, 1, 1},  // the lower row wins on a line
      {true, 160, 230, 1, 4},  {true, 160, 231, 1, -1}, {true, 69, 100, 1, -1},
      {true, 160, 100, 0, -1}, {true, 160, 100, 2, -1},                          // only button value 1 counts
      {false, 160, 60, 1, 0},  {false, 160, 125, 1, 2}, {false, 160, 150, 1, 2},
      {false, 160, 151, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Engine.mouseX = c.x, Engine.mouseY = c.y, Engine.button1 = c.button;
    EXPECT_EQ(c.home ? HitTestHomeMenu() : HitTestPauseMenu(), c.row);
    // The hit test copies the pointer it read into MouseX and MouseButton1 whether or not a row
    // was hit.
    EXPECT_EQ(MouseX, c.x);
    EXPECT_EQ(MouseButton1, c.button);
  }
}

TEST_F(Screens, MenusDrawTheSelectedRowLit) {
  // Row r is drawn as frame 2r and lit as 2r + 1: the selected home row 3 is frame 7 and the
  // selected pause row 0 is frame 1.
  DrawHomeMenu(3);
  EXPECT_EQ(Engine.draws, (std::vector<DrawCall>{{5, 0, 70, 80}, {5, 2, 70, 110}, {5, 4, 70, 140},
                                                 {5, 7, 70, 170}, {5, 8, 70, 200}}));
  Engine.draws.clear();
  DrawPauseMenu(0);
  EXPECT_EQ(Engine.draws, (std::vector<DrawCall>{{6, 1, 70, 60}, {6, 2, 70, 90}, {6, 4, 70, 120}}));
}

// The selected row as the last shown frame draws it.
int SelectedRowShown(int slot) {
  // Lit frames are odd, and halving one gives its row, as 7 / 2 = 3.
  for (const DrawCall& d : DrawsOfSlot(Engine.shownFrames.back(), slot))
    if (d.frame % 2 == 1) return d.frame / 2;
  return -1;
}

struct MenuCase {
  const char* name;
  std::function<void(InputScript&)> play;
  double chosen;
};

TEST_F(Screens, HomeMenuSelection) {
  // Enter answers 4 with the cursor left on row 0, X and Tab confirm the selected row, and a held
  // key moves the cursor once, so only a press after a release moves it again. A touch at (100,
  // 150) selects row (150 - 80) / 30 = 2.33, that is 2, on the press, and its release confirms.
  const MenuCase cases[] = {
      {"enter ends", [](InputScript& s) { s.Frames(2).Press(kEnter); }, 4},
      {"X on the first row", [](InputScript& s) { s.Frames(2).Press(kX); }, 0},
      {"tab confirms", [](InputScript& s) { s.Frames(1).Press(kDown).Frames(2).Release(kDown).Frames(1).Press(kTab); },
       1},
      {"held cursor down moves one row only",
       [](InputScript& s) { s.Frames(1).Press(kDown).Frames(10).Press(kX); }, 1},
      {"cursor down again after release",
       [](InputScript& s) {
         // Five separate presses from row 0 would reach row 5, but the cursor stops at the last
         // row, 4.
         s.Frames(1).Press(kDown).Frames(2).Release(kDown).Frames(2).Press(kDown).Frames(2).Release(kDown);
         s.Frames(2).Press(kDown).Frames(2).Release(kDown).Frames(2).Press(kDown).Frames(2).Release(kDown);
         s.Frames(2).Press(kDown).Frames(2).Release(kDown).Frames(2).Press(kX);
       },
       4},
      {"up stops at the first row",
       [](InputScript& s) { s.Frames(1).Press(kUp).Frames(2).Release(kUp).Frames(2).Press(kX); }, 0},
      {"a touch and its release choose the row",
       [](InputScript& s) { s.Frames(2).Pointer(100, 150, 1).Frames(3).Pointer(100, 150, 0); }, 2},
      {"the row first touched is chosen, wherever the release is",
       [](InputScript& s) {
         // The press at y 120 selects row 1; dragging to y 210 while held and lifting at (5, 5),
         // off every row, still chooses row 1.
         s.Frames(2).Pointer(100, 120, 1).Frames(2).Pointer(100, 210, 1).Frames(2).Pointer(5, 5, 0);
       },
       1},
      {"cursor keys still move while the pointer is held",
       [](InputScript& s) {
         // The touch at y 90 selects row 0 and the cursor key moves it to row 1 while the pointer
         // is still down, so the release chooses row 1.
         s.Frames(2).Pointer(100, 90, 1).Frames(2).Press(kDown).Frames(2).Release(kDown).Frames(1).Pointer(100, 90, 0);
       },
       1},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh engine so frame and read counts, keys and pointer of the
    // previous case do not carry over.
    ResetScriptedEngine();
    InputScript script;
    c.play(script);
    script.Start();
    EXPECT_EQ(RunHomeMenu(), c.chosen);
    // Each script ends on the step that chooses: a menu that chose earlier
    // left the rest unplayed.
    EXPECT_TRUE(script.Finished()) << "the menu chose before the script's last step";
    // The lit row is the chosen one, except for Enter, which returns 4 while row 0 is still lit.
    EXPECT_EQ(SelectedRowShown(5), c.chosen == 4 && std::string(c.name) == "enter ends" ? 0 : c.chosen);
    // The script ends with this iteration, so its hook is cleared before the next case.
    Engine.onInput = nullptr;
  }
}

TEST_F(Screens, PauseMenuStopsTheClocksAndWaitsForEverythingToBeLetGo) {
  Bomb b{};
  b.fuseStart = 900;
  Bombs.Append(b);
  StartTime = 500;
  Engine.clockMs = 2000;
  // Every shown frame moves the clock 100 ms, so the time spent in the menu includes its frames as
  // well as the 5000 ms jump below.
  Engine.frameStepMs = 100;
  InputScript script;
  // Tab and Down go down together and stay held across the jump; the menu still answers 0, and
  // Finished shows it was reading until both keys went up.
  script.Frames(3).Press(kTab).Press(kDown).Reads(20).Do([] { Engine.clockMs += 5000; });
  script.Reads(20).Release(kTab).Release(kDown);
  script.Start();
  EXPECT_EQ(ShowPauseMenu(), 0);
  EXPECT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/pause.png"});
  const double spent = Engine.clockMs - 2000;
  EXPECT_GT(spent, 5000);
  // StartTime and each bomb's fuseStart are pushed forward by the whole time spent paused, so
  // neither the game's time nor the fuse advanced.
  EXPECT_EQ(StartTime, 500 + spent);
  EXPECT_EQ(Bombs.At(0).fuseStart, 900 + spent);
  EXPECT_TRUE(Engine.keysDown.empty());
  EXPECT_TRUE(script.Finished());
}

TEST_F(Screens, PauseMenuEnterLeavesTheGame) {
  InputScript script;
  script.Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  EXPECT_EQ(ShowPauseMenu(), 1);
}

// ---- A game -----------------------------------------------------------------

// Answers the level screen's wait with a press and release of X.
void PassLevelScreen(InputScript& s) {
  // Until is checked only on input reads, so the press waits for the first read after the level
  // screen's background is loaded.
  s.Until([] { return !Engine.backgrounds.empty() && Engine.backgrounds.back() == "resources/dialog.png"; });
  s.Reads(2).Press(kX).Reads(2).Release(kX);
}

TEST_F(Screens, PlayGameLeftFromThePauseMenuIsNotLost) {
  InputScript script;
  PassLevelScreen(script);
  // Enter during play opens the pause menu, which waits for the key to be lifted; a second Enter
  // there leaves the game, and PlayGame answers 0, not lost.
  script.Frames(5).Press(kEnter).Reads(20).Release(kEnter).Frames(2).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  // With no queued randoms every GetRandomInt answers 0.
  Engine.randoms.clear();
  EXPECT_EQ(PlayGame(), 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Engine.backgrounds, (std::vector<std::string>{"resources/dialog.png", "resources/background.png",
                                                          "resources/pause.png"}));
  EXPECT_EQ(Bombs.GetExtent(0), 0);
}

TEST_F(Screens, PlayGameSpawnsAndMovesBombsEveryFrame) {
  InputScript script;
  PassLevelScreen(script);
  // Four play frames run before Enter pauses the game.
  script.Frames(4).Press(kEnter).Reads(10).Release(kEnter).Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  // First frame: the spawn draw hits (100) and the bomb's own draws follow.
  Engine.randoms = {100, 1, 0, 0, 1, 0, 0, 2000, 1};
  PlayGame();
  // Every play frame drew once for the spawn rule: 1 + 8 for the bomb.
  EXPECT_EQ(Engine.randomArguments.size(), 4u + 8u);
  // The bomb entered at the top and moved one step per frame.
  bool sawBomb = false;
  double lastY = -1;
  // Frame 0 is the level screen, so play frames start at index 1; the bomb is drawn in slot 20 and
  // its y must rise each frame it appears.
  for (size_t f = 1; f < Engine.shownFrames.size(); ++f) {
    for (const DrawCall& d : DrawsOfSlot(Engine.shownFrames[f], 20)) {
      EXPECT_EQ(d.frame, 6);  // kind 1, phase 0
      EXPECT_GT(d.y, lastY);
      lastY = d.y;
      sawBomb = true;
    }
  }
  EXPECT_TRUE(sawBomb);
}

TEST_F(Screens, TheFirstLevelScreenDoesNotCountButARestartsDoes) {
  // Every input read takes 10 ms of the clock; frames take none.
  Engine.clockMs = 50000;
  double startAfterFirst = -1, clockAfterFirst = -1, startAfterRestart = -1, clockAtRestart = -1;
  InputScript script;
  PassLevelScreen(script);
  // This Until passes on the read after the play background is loaded; that read has already added
  // its 10 ms, so a StartTime taken just before it sits 10 ms behind the recorded clock.
  script.Until([] { return Engine.backgrounds.size() == 2; }).Do([&] {
    startAfterFirst = StartTime;
    clockAfterFirst = Engine.clockMs;
  });
  script.Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  // "Restart": down twice and Tab.
  script.Frames(1).Press(kDown).Frames(1).Release(kDown).Frames(1).Press(kDown).Frames(1).Release(kDown);
  script.Frames(1).Press(kTab).Reads(10).Release(kTab);
  // The fourth background is the restart's level screen.
  script.Until([] { return Engine.backgrounds.size() == 4; }).Do([&] { clockAtRestart = Engine.clockMs; });
  PassLevelScreen(script);
  script.Until([] { return Engine.backgrounds.size() == 5; }).Do([&] { startAfterRestart = StartTime; });
  script.Frames(1).Press(kEnter).Reads(10).Release(kEnter).Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  Engine.onFrame = nullptr;
  // The script's own hook is wrapped so every read first adds 10 ms to the clock and then advances
  // the script.
  auto tick = Engine.onInput;
  Engine.onInput = [tick] {
    Engine.clockMs += 10;
    tick();
  };
  PlayGame();
  // The first level screen's reads were shifted out of the game's time.
  EXPECT_EQ(startAfterFirst, clockAfterFirst - 10);
  // After the restart the game's clock starts before its level screen.
  EXPECT_GT(clockAtRestart, 0);
  // The restart's StartTime equals the clock 10 ms before the read that saw its level screen
  // loaded, so that screen's reads count toward the game's time.
  EXPECT_EQ(startAfterRestart, clockAtRestart - 10);
  EXPECT_EQ(Engine.backgrounds[3], "resources/dialog.png");
}

TEST_F(Screens, PlayGameEndsLostWhenASideHasNoLivesLeft) {
  InputScript script;
  PassLevelScreen(script);
  script.Start();
  // A bomb whose fuse has long run out costs the left side its last life.
  Engine.onFrame = [](int) {
    // Frame 3 is the second play frame, after the level screen's one frame.
    if (Engine.frames == 3) {
      LeftLives = 1;
      Bomb b{};
      // 5000 ms have passed since the fuse began, more than its fuseTime of 3000 ms.
      b.anim = 10, b.fuseTime = 3000, b.fuseStart = Engine.clockMs - 5000;
      Bombs.Append(b);
    }
  };
  // A side at 0 lives ends the game lost, answered 1, with the bombs cleared.
  EXPECT_EQ(PlayGame(), 1);
  EXPECT_EQ(LeftLives, 0);
  EXPECT_EQ(Bombs.GetExtent(0), 0);
  Engine.onFrame = nullptr;
}

TEST_F(Screens, PlayGameGoesUpALevelAfterTheEleventhDrop) {
  InputScript script;
  PassLevelScreen(script);
  // BombsDropped at 10 leaves the level at 1; raising it to 11 brings a second level screen and
  // level 2.
  script.Do([] { BombsDropped = 10; }).Frames(3).Do([] { BombsDropped = 11; });
  PassLevelScreen(script);
  script.Frames(3).Press(kEnter).Reads(10).Release(kEnter).Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  int levelAtTen = 0;
  // Records the level on every frame while BombsDropped is 10.
  Engine.onFrame = [&](int) {
    if (BombsDropped == 10) levelAtTen = static_cast<int>(Level);
  };
  PlayGame();
  Engine.onFrame = nullptr;
  EXPECT_EQ(levelAtTen, 1);
  EXPECT_EQ(Level, 2);
  EXPECT_EQ(MaxBombs, 10);
  EXPECT_EQ(Engine.backgrounds,
            (std::vector<std::string>{"resources/dialog.png", "resources/background.png", "resources/dialog.png",
                                      "resources/background.png", "resources/pause.png"}));
}

TEST_F(Screens, PauseMenuRestartStartsAgainAtLevelOne) {
  InputScript script;
  PassLevelScreen(script);
  // Level, score and left lives are altered mid-game so the restart can be seen resetting them.
  script.Frames(2).Do([] {
    Level = 4, Score = 99, LeftLives = 1;
  });
  script.Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  // In the pause menu: down twice, then X on "restart".
  script.Frames(1).Press(kDown).Frames(1).Release(kDown).Frames(1).Press(kDown).Frames(1).Release(kDown);
  script.Frames(1).Press(kX).Reads(10).Release(kX);
  PassLevelScreen(script);
  script.Frames(2).Press(kEnter).Reads(10).Release(kEnter).Frames(1).Press(kEnter).Reads(10).Release(kEnter);
  script.Start();
  double levelAfterRestart = -1, scoreAfterRestart = -1, livesAfterRestart = -1;
  // Records the values on the first frame after the fourth background, the restart's level screen,
  // so they must already be reset when that screen is shown.
  Engine.onFrame = [&](int) {
    if (Engine.backgrounds.size() == 4 && levelAfterRestart < 0) {
      levelAfterRestart = Level, scoreAfterRestart = Score, livesAfterRestart = LeftLives;
    }
  };
  EXPECT_EQ(PlayGame(), 0);
  Engine.onFrame = nullptr;
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(levelAfterRestart, 1);
  EXPECT_EQ(scoreAfterRestart, 0);
  EXPECT_EQ(livesAfterRestart, 3);
  EXPECT_EQ(Engine.backgrounds,
            (std::vector<std::string>{"resources/dialog.png", "resources/background.png", "resources/pause.png",
                                      "resources/dialog.png", "resources/background.png", "resources/pause.png"}));
}

// ---- The main program -------------------------------------------------------

TEST_F(Screens, MainProgramSetsUpAndEndsOnEnter) {
  // PC and F100 keep the pointer shown and F200 and POCKETPC hide it; every other setting is the
  // same for each device.
  struct {
    const char* device;
    const char* pointer;
  } cases[] = {{"PC", "pointer 1"}, {"F100", "pointer 1"}, {"F200", "pointer 0"}, {"POCKETPC", "pointer 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    ResetScriptedEngine();
    Engine.deviceName = c.device;
    InputScript script;
    // Enter on the home menu ends the program, and EndProgram throws ProgramEnded, which the test
    // expects.
    script.Frames(2).Press(kEnter);
    script.Start();
    EXPECT_THROW(RunMainProgram(), ProgramEnded);
    EXPECT_EQ(Engine.settings,
              (std::vector<std::string>{"mode 320x240 0", "fps 60", "escape 1", c.pointer}));
    EXPECT_STREQ(DeviceName.CStr(), c.device);
    EXPECT_EQ(Engine.animationsLoaded.size(), 11u);
    EXPECT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/home.png"});
    // The program installs GameRoutines as the call-by-name table, a global that is set back to
    // nullptr after the cases.
    EXPECT_EQ(CallByNameTable, GameRoutines);
    Engine.onInput = nullptr;
  }
  CallByNameTable = nullptr;
}

TEST_F(Screens, MainProgramShowsTheMenuAgainForRowsThatDoNothing) {
  InputScript script;
  script.Frames(2).Pointer(100, 150, 1).Frames(2).Pointer(100, 150, 0);  // row 2
  // After row 2 returns, the menu starts again with row 0 selected, so three downs reach row 3.
  script.Frames(3).Press(kDown).Frames(1).Release(kDown).Frames(1).Press(kDown).Frames(1).Release(kDown);
  script.Frames(1).Press(kDown).Frames(1).Release(kDown).Frames(1).Press(kX);  // row 3
  script.Reads(10).Release(kX).Frames(3).Press(kEnter);
  script.Start();
  EXPECT_THROW(RunMainProgram(), ProgramEnded);
  EXPECT_TRUE(script.Finished());
  // Showing the menu again after rows 2 and 3 does not reload its background.
  EXPECT_EQ(Engine.backgrounds, std::vector<std::string>{"resources/home.png"});
  CallByNameTable = nullptr;
}

TEST_F(Screens, MainProgramPlaysAGameAndShowsGameOverWhenLost) {
  InputScript script;
  // X on the row selected at the start, row 0, begins a game.
  script.Frames(2).Press(kX).Frames(1).Release(kX);  // start
  PassLevelScreen(script);
  // Taking the right side's lives ends the game lost, which brings the game over screen; Enter
  // there leads back to the home menu, whose background is loaded again.
  script.Frames(3).Do([] { RightLives = 0; });
  script.Reads(4).Press(kEnter).Reads(4).Release(kEnter);  // game over
  script.Frames(3).Press(kEnter);                           // end
  script.Start();
  EXPECT_THROW(RunMainProgram(), ProgramEnded);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Engine.backgrounds,
            (std::vector<std::string>{"resources/home.png", "resources/dialog.png", "resources/background.png",
                                      "resources/gameover.png", "resources/home.png"}));
  CallByNameTable = nullptr;
}

}  // namespace
