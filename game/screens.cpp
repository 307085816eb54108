// What the player sees around the bomb rules: text from font strips, the
// head-up display, the play screen, the level and game-over screens, the two
// menus and one game with its pause menu.
//
// Some waits read the keys and the pointer in tight loops without showing a
// frame: ESC does not end the program there, only in loops that show frames.
#include "blastwick.h"
#include "engine_commands.h"
#include "runtime/numbers.h"

using morvane::ToInt;

namespace {

// The last n characters of the text (all of it when it is shorter).
EngineString LastCharacters(const EngineString& text, int n) {
  const int skip = text.Length() > n ? text.Length() - n : 0;
  return EngineString(text.CStr() + skip);
}

double ElapsedSeconds() { return ToInt((GetTimerMs() - StartTime) / 1000); }

struct Menu {
  double slot;
  int rows;
  double firstY;
  int enterRow;  // the row that key 28 chooses
};
constexpr Menu kHomeMenu{kHomeMenuSlot, 5, 80, 4};
constexpr Menu kPauseMenu{kPauseMenuSlot, 3, 60, 1};
constexpr double kMenuX = 70, kMenuRowWidth = 180, kMenuRowHeight = 30;

double DrawMenu(const Menu& menu, double selected) {
  for (int i = 0; i < menu.rows; ++i)
    DrawAnimFrame(menu.slot, 2 * i + (i == selected ? 1 : 0), kMenuX, menu.firstY + kMenuRowHeight * i);
  return 0;
}

double HitTestMenu(const Menu& menu) {
  ReadMouse(MouseX, MouseY, MouseButton1, MouseButton2);
  if (MouseButton1 != 1) return -1;
  double hit = -1;
  // A pointer on the line between two rows picks the lower one.
  for (MenuIndex = 0; MenuIndex <= menu.rows - 1; MenuIndex += 1) {
    if (BoxesOverlap(kMenuX, menu.firstY + kMenuRowHeight * MenuIndex, kMenuRowWidth, kMenuRowHeight, MouseX,
                     MouseY, 0, 0) != 0)
      hit = MenuIndex;
  }
  return hit;
}

// The menu's selection loop: cursor keys move the selection one row per
// press, a touch selects the row first touched and its release confirms it,
// X or Tab confirm, Enter chooses the menu's own row.
double RunMenu(const Menu& menu) {
  double selected = 0;
  bool held = false, latched = false, done = false;
  DrawMenu(menu, 0);
  ShowFrame();
  while (!done) {
    const double hit = HitTestMenu(menu);
    if (!held && hit > -1) {
      selected = hit;
      held = true;
    } else if (held && hit == -1) {
      done = true;
      held = false;
    } else {
      const bool up = ReadKey(kKeyUp) != 0, down = ReadKey(kKeyDown) != 0;
      if (!latched && (up || down)) {
        if (up) selected = std::max(selected - 1, 0.0);
        if (down) selected = std::min(selected + 1, menu.rows - 1.0);
        latched = true;
      } else if (latched && !up && !down) {
        latched = false;
      }
    }
    DrawMenu(menu, selected);
    ShowFrame();
    if (ReadKey(kKeyX) != 0 || ReadKey(kKeyTab) != 0) done = true;
    if (ReadKey(kKeyEnter) != 0) {
      selected = menu.enterRow;
      done = true;
    }
  }
  return selected;
}

void LoadPlayfield() { LoadBackground(EngineString("resources/background.png")); }

}  // namespace

double DrawStripText(const EngineString& text, double x, double y, double anim, double cellWidth,
                     double cellHeight) {
  const int length = text.Length();
  if (x == -1) x = ToInt((320 - length * cellWidth) * 0.5);
  if (y == -1) y = ToInt((240 - cellHeight) * 0.5);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(text.CStr());
  for (int i = 0; i < length; ++i) {
    DrawAnimFrame(anim, c[i] - 32.0, x, y);
    x += cellWidth;
  }
  return 0;
}

double DrawHUD() {
  const EngineString score = "SCORE:" + LastCharacters(EngineString("00000") + Score, 5);
  DrawStripText(score, 15, 5, kFontSlot10, 10, 10);
  const EngineString seconds = "SEC:" + LastCharacters(EngineString("000000") + ElapsedSeconds(), 6);
  DrawStripText(seconds, 305 - seconds.Length() * 10, 5, kFontSlot10, 10, 10);
  for (double i = 0; i <= LeftLives - 1; i += 1) DrawAnimFrame(kLivesSlot, 0, 1 + 15 * i, 222);
  for (double i = 0; i <= RightLives - 1; i += 1) DrawAnimFrame(kLivesSlot, 1, 319 - 15 * (i + 1), 222);
  return 0;
}

double DrawPlayScreen() {
  const int count = ToInt(Bombs.GetExtent(0));
  for (int i = 0; i < count; ++i) {
    const Bomb& b = Bombs.At(i);
    DrawAnimFrame(b.anim, b.kind * 6 + b.phase, b.x, b.y);
  }
  DrawHUD();
  ShowFrame();
  return 0;
}

double ShowLevelScreen() {
  LoadBackground(EngineString("resources/dialog.png"));
  DrawStripText(EngineString("NEXT LEVEL"), -1, 25, kFontSlot20, 20, 20);
  DrawStripText(EngineString(Level), -1, 115, kFontSlot30, 40, 40);
  DrawStripText(EngineString("TOUCH THE SCREEN OR PRESS B"), -1, 225, kFontSlot10, 10, 10);
  ShowFrame();
  do {
    ReadMouse(MouseX, MouseY, DialogButton1, DialogButton2);
  } while (!(DialogButton1 != 0 || ReadKey(kKeyX) != 0));
  do {
    ReadMouse(MouseX, MouseY, DialogButton1, DialogButton2);
  } while (DialogButton1 == 1 || ReadKey(kKeyX) != 0);
  return 0;
}

double ShowGameOver() {
  LoadBackground(EngineString("resources/gameover.png"));
  DrawStripText(EngineString("YOUR SCORE"), -1, 110, kFontSlot15, 15, 15);
  DrawStripText(EngineString(Score), -1, 130, kFontSlot15, 15, 15);
  DrawStripText(EngineString("YOUR TIME"), -1, 155, kFontSlot15, 15, 15);
  DrawStripText(EngineString(ElapsedSeconds()), -1, 175, kFontSlot15, 15, 15);
  DrawStripText(EngineString("TOUCH THE SCREEN OR PRESS HOME"), -1, 220, kFontSlot10, 10, 10);
  ShowFrame();
  double x = 0, y = 0, b1 = 0, b2 = 0;
  do {
    ReadMouse(x, y, b1, b2);
  } while (!(ReadKey(kKeyEnter) != 0 || b1 != 0));
  do {
    ReadMouse(x, y, b1, b2);
  } while (ReadKey(kKeyEnter) != 0 || b1 == 1);
  return 0;
}

double DrawHomeMenu(double selected) { return DrawMenu(kHomeMenu, selected); }
double DrawPauseMenu(double selected) { return DrawMenu(kPauseMenu, selected); }
double HitTestHomeMenu() { return HitTestMenu(kHomeMenu); }
double HitTestPauseMenu() { return HitTestMenu(kPauseMenu); }
double RunHomeMenu() { return RunMenu(kHomeMenu); }

double ShowPauseMenu() {
  const double t0 = GetTimerMs();
  LoadBackground(EngineString("resources/pause.png"));
  const double selected = RunMenu(kPauseMenu);
  double x = 0, y = 0, b1 = 0, b2 = 0;
  do {
    ReadMouse(x, y, b1, b2);
  } while (ReadKey(kKeyTab) != 0 || ReadKey(kKeyEnter) != 0 || ReadKey(kKeyX) != 0 || b1 == 1);
  ShiftTimers(t0);
  return selected;
}

double PlayGame() {
  Initialise();
  double lost = 0;
  bool quit = false;
  const double t0 = GetTimerMs();
  ShowLevelScreen();
  ShiftTimers(t0);
  LoadPlayfield();
  while (!quit) {
    if (ReadKey(kKeyEnter) == 0) {
      if (BombsDropped > 10) {
        LevelUp();
        LoadPlayfield();
      }
      ApplySpawnRule();
      UpdateBombs();
      DrawPlayScreen();
    }
    if (ReadKey(kKeyEnter) != 0) {
      while (ReadKey(kKeyEnter) != 0) {
      }
      const double choice = ShowPauseMenu();
      if (choice == 0) {
        LoadPlayfield();
      } else if (choice == 1) {
        quit = true;
      } else if (choice == 2) {
        Initialise();
        ShowLevelScreen();
        LoadPlayfield();
      }
    }
    if (LeftLives <= 0 || RightLives <= 0) {
      lost = 1;
      quit = true;
    }
  }
  Bombs.Dimension(0, 0, 0, 0);
  return lost;
}
