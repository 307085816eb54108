// Blastwick: bombs fly into a 320 x 240 playfield and the player drags each
// one into the drop zone of its own kind before its fuse burns down.
//
// The game's global state, the bomb record and its routines. Every routine
// takes and returns doubles the way the engine's commands do, and every
// access to the bomb array goes through its index-checked element access.
// Relies on the engine commands of engine_commands.h.
#pragma once

#include "runtime/engine_array.h"
#include "runtime/engine_string.h"
#include "runtime/program_control.h"

// One bomb: 20 doubles in this order (stored whole in an EngineArray).
struct Bomb {
  double anim;       // animation slot of its size: 10 (40 px), 20 (30 px), 30 (20 px)
  double x, y;       // top-left corner of its cell on the screen
  double size;       // 40, 30 or 20
  double spare;      // always 0
  double boxX, boxY, boxW, boxH;  // hit box, relative to x and y
  double dx, dy;     // movement per frame
  double grabX, grabY;  // pointer position at the last frame while held
  double angle;      // flight direction in degrees: 0 up, 90 left, 180 down, 270 right
  double speed;      // pixels per frame
  double grabbed;    // 1 while held by the pointer
  double kind;       // 0: belongs to the left zone, 1: the right zone
  double phase;      // 0..2 fuse stages, 3 and 4 explosion frames, 5 sorted
  double fuseStart;  // engine-clock time at which the fuse started
  double fuseTime;   // fuse length in milliseconds, 3000..9000
};
static_assert(sizeof(Bomb) == 20 * sizeof(double));

// ---- Global state ----------------------------------------------------------
extern EngineArray<Bomb> Bombs;
extern double Score;
extern double Level;
extern double LeftLives, RightLives;
extern double BombsDropped;
extern double MaxBombs;
extern double ActiveBombs;
extern double Dragging;
extern double StartTime;
extern double MouseX, MouseY, MouseButton1, MouseButton2;
extern double MenuIndex;
extern double DialogButton1, DialogButton2;
extern EngineString DeviceName;

// Animation slots of the game's images.
constexpr double kFontSlot10 = 0, kFontSlot15 = 1, kFontSlot20 = 2, kFontSlot25 = 3, kFontSlot30 = 4;
constexpr double kHomeMenuSlot = 5, kPauseMenuSlot = 6, kLivesSlot = 7;

// Scan codes of the keys the game reads.
constexpr double kKeyEnter = 28, kKeyX = 45, kKeyTab = 15, kKeyUp = 200, kKeyDown = 208;

// ---- State and bomb rules --------------------------------------------------
double LoadMedia();
double Initialise();
double ShiftTimers(double start);
double AddBomb();
double UpdateBombs();
double LevelUp();
// The random draw of every play frame that may let a new bomb in.
double ApplySpawnRule();
// Appends a changed score to the file BLASTWICK_SCORE_TRACE names, if any.
double TraceScore();

// ---- Screens, menus and the main program -----------------------------------
double DrawStripText(const EngineString& text, double x, double y, double anim, double cellWidth,
                     double cellHeight);
double DrawHUD();
double DrawPlayScreen();
double ShowLevelScreen();
double ShowGameOver();
double DrawHomeMenu(double selected);
double DrawPauseMenu(double selected);
double HitTestHomeMenu();
double HitTestPauseMenu();
double RunHomeMenu();
double ShowPauseMenu();
double PlayGame();
double RunMainProgram();

// The game's routines by name, sorted, ended by an empty entry.
extern const CallByNameEntry GameRoutines[];
