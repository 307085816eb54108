// The game's state, its images, new bombs, the per-frame bomb rules and the
// level change.
#include <algorithm>

#include "blastwick.h"
#include "engine_commands.h"
#include "runtime/numbers.h"

using morvane::ToInt;

EngineArray<Bomb> Bombs;
double Score = 0;
double Level = 0;
double LeftLives = 0, RightLives = 0;
double BombsDropped = 0;
double MaxBombs = 0;
double ActiveBombs = 0;
double Dragging = 0;
double StartTime = 0;
double MouseX = 0, MouseY = 0, MouseButton1 = 0, MouseButton2 = 0;
double MenuIndex = 0;
double DialogButton1 = 0, DialogButton2 = 0;
EngineString DeviceName;

namespace {

struct Box {
  double x, y, w, h;
};

// The playfield's drop zones: the left one takes kind 0, the right kind 1.
constexpr Box kZones[2] = {{20, 70, 80, 100}, {220, 70, 80, 100}};

// How long an explosion shows before the bomb is gone and costs a life.
constexpr double kExplosionMs = 1250;

enum class Turn { Down, Up, Sideways };

struct Wall {
  double x, y, w, h;
  Turn turn;
};

// Tested in this order; only the first that the hit box touches acts. The
// zones' horizontal edges are one pixel short of the zones' own width.
constexpr Wall kWalls[] = {
    {0, 0, 320, 20, Turn::Down},        // top wall
    {20, 169, 79, 1, Turn::Down},       // lower edge of the left zone
    {221, 169, 79, 1, Turn::Down},      // lower edge of the right zone
    {0, 220, 320, 240, Turn::Up},       // bottom wall
    {20, 70, 79, 1, Turn::Up},          // upper edge of the left zone
    {221, 70, 79, 1, Turn::Up},         // upper edge of the right zone
    {0, 0, 20, 240, Turn::Sideways},    // left wall
    {100, 70, 1, 100, Turn::Sideways},  // right edge of the left zone
    {300, 0, 320, 240, Turn::Sideways}, // right wall
    {220, 70, 1, 100, Turn::Sideways},  // left edge of the right zone
};

double TurnedAngle(double a, Turn turn) {
  switch (turn) {
    case Turn::Down:
      if (a == 0 || a == 360) return 180;
      if (a > 0 && a < 90) return 180 - a;
      if (a > 270 && a < 360) return 540 - a;
      return a;
    case Turn::Up:
      if (a == 180) return 0;
      if (a > 90 && a < 180) return 180 - a;
      if (a > 180 && a < 270) return 540 - a;
      return a;
    case Turn::Sideways:
      return 360 - a;
  }
  return a;
}

void SetVelocity(Bomb& b) {
  b.dx = -FastSineDeg(b.angle) * b.speed;
  b.dy = -FastCosineDeg(b.angle) * b.speed;
}

// True when a flying bomb's hit box touches a wall; the first such wall
// turns it.
bool HitWall(Bomb& b) {
  for (const Wall& w : kWalls) {
    if (BoxesOverlap(w.x, w.y, w.w, w.h, b.x + b.boxX, b.y + b.boxY, b.boxW, b.boxH) != 0) {
      b.angle = TurnedAngle(b.angle, w.turn);
      return true;
    }
  }
  return false;
}


// The bomb let go at (mx, my): sorted on its own zone, set off on the other.
void DropBomb(Bomb& b, double mx, double my) {
  for (int zoneKind = 0; zoneKind < 2; ++zoneKind) {
    const Box& zone = kZones[zoneKind];
    if (BoxesOverlap(zone.x, zone.y, zone.w, zone.h, mx, my, 1, 1) == 0) continue;
    if (b.kind == zoneKind) {
      b.phase = 5;
      Score += ToInt(b.speed) + b.anim * 2 / 10;
    } else {
      b.fuseStart = GetTimerMs() - b.fuseTime;
    }
    b.speed = 0;
    BombsDropped += 1;
    ActiveBombs -= 1;
  }
}

}  // namespace

double LoadMedia() {
  struct Strip {
    const char* file;
    double slot, cellWidth, cellHeight;
  };
  static const Strip kStrips[] = {
      {"resources/font-10px.png", 0, 10, 10},
      {"resources/font-15px.png", 1, 15, 15},
      {"resources/font-20px.png", 2, 20, 20},
      {"resources/font-25px.png", 3, 25, 25},
      {"resources/font-30px.png", 4, 30, 30},
      {"resources/home-menu-noalpha.png", 5, 180, 30},
      {"resources/pause-menu-noalpha.png", 6, 180, 30},
      {"resources/lifes.png", 7, 15, 15},
      {"resources/bombs-noalpha-40px.png", 10, 40, 40},
      {"resources/bombs-noalpha-30px.png", 20, 30, 30},
      {"resources/bombs-noalpha-20px.png", 30, 20, 20},
  };
  for (const Strip& s : kStrips) LoadAnimation(EngineString(s.file), s.slot, s.cellWidth, s.cellHeight);
  return 0;
}

double Initialise() {
  Bombs.Dimension(0, 0, 0, 0);
  MaxBombs = 5;
  RightLives = 3;
  LeftLives = 3;
  Score = 0;
  Dragging = 0;
  ActiveBombs = 0;
  BombsDropped = 0;
  Level = 1;
  StartTime = GetTimerMs();
  TraceScore();
  return 0;
}

double ShiftTimers(double start) {
  const double e = GetTimerMs() - start;
  StartTime += e;
  const int count = ToInt(Bombs.GetExtent(0));
  for (int i = 0; i < count; ++i) Bombs.At(i).fuseStart += e;
  return 0;
}

double AddBomb() {
  Bomb b{};
  b.anim = (GetRandomInt(2) + 1) * 10;
  if (b.anim == 10) {
    b.size = 40, b.boxX = 4, b.boxY = 6, b.boxW = 32, b.boxH = 32;
  } else if (b.anim == 20) {
    b.size = 30, b.boxX = 3, b.boxY = 5, b.boxW = 24, b.boxH = 24;
  } else {
    b.size = 20, b.boxX = 2, b.boxY = 3, b.boxW = 16, b.boxH = 16;
  }

  if (GetRandomInt(1) == 0) {  // from the top, downward
    b.x = 160 - b.size * 0.5;
    b.y = 0;
    const double o = GetRandomInt(45);
    b.angle = GetRandomInt(1) != 0 ? 180 - o : 180 + o;
  } else {  // from below the screen, upward
    b.x = 160 - b.size * 0.5;
    b.y = 240;
    const double o = GetRandomInt(45);
    b.angle = GetRandomInt(1) == 0 ? o : 360 - o;
    if (b.angle == 360) b.angle = 0;
  }

  const double r1 = GetRandomInt(1);
  const double r2 = GetRandomInt(1);
  b.speed = (r1 / (r2 + 1) + 0.5) * ((Level - 1) * 0.1 + 1);
  b.fuseTime = GetRandomInt(6000) + 3000;
  SetVelocity(b);
  b.kind = GetRandomInt(1);
  b.phase = 0;
  b.fuseStart = GetTimerMs();
  Bombs.Append(b);
  ActiveBombs += 1;
  return 0;
}

double UpdateBombs() {
  double mx = 0, my = 0, b1 = 0, b2 = 0;
  ReadMouse(mx, my, b1, b2);

  for (int i = 0; i < ToInt(Bombs.GetExtent(0)); ++i) {
    Bomb& b = Bombs.At(i);
    if (b.phase == 5) continue;

    bool recompute = false;
    if (Dragging != 0 && b1 != 0 && b.grabbed != 0) {
      // Held: a burning bomb follows the pointer inside the walls; an
      // exploding one stays where it is.
      if (b.phase <= 2) {
        b.x = std::min(std::max(b.x + (mx - b.grabX), 20.0), 300 - (b.boxX + b.boxW));
        b.y = std::min(std::max(b.y + (my - b.grabY), 20.0), 220 - (b.boxY + b.boxH));
      }
    } else if (Dragging != 0 && b1 == 0 && b.grabbed != 0) {
      DropBomb(b, mx, my);
      b.grabbed = 0;
      Dragging = 0;
      recompute = true;
    } else {
      if (Dragging == 0) {
        b.grabbed = (b1 != 0 && BoxesOverlap(b.x + b.boxX, b.y + b.boxY, b.boxW, b.boxH, mx, my, 0, 0) != 0) ? 1 : 0;
        if (b.grabbed == 1) Dragging = 1;
      }
      if (b.grabbed == 0) {
        b.x += b.dx;
        b.y += b.dy;
        recompute = HitWall(b);
      }
    }
    if (recompute) SetVelocity(b);
    if (b.grabbed != 0) {
      b.grabX = mx;
      b.grabY = my;
    }
    if (b.phase == 5) continue;

    const double e = GetTimerMs() - b.fuseStart;
    const double ft = b.fuseTime;
    if (e >= ft + kExplosionMs) {
      if (b.kind == 0) {
        LeftLives -= 1;
      } else {
        RightLives -= 1;
      }
      ActiveBombs -= 1;
      if (b.grabbed != 0) Dragging = 0;
      Bombs.RemoveAt(i);
      --i;  // the next bomb has moved into this place
    } else if (ft <= e) {
      b.speed = 0;
      b.dx = 0;
      b.dy = 0;
      b.phase = 3 + (ToInt((e - ft) / 100) % 2);
    } else if (2 * ft / 3 <= e) {
      b.phase = 2;
    } else if (ft / 3 <= e) {
      b.phase = 1;
    } else if (0 <= e) {
      b.phase = 0;
    }
  }
  TraceScore();
  return 0;
}

double LevelUp() {
  const double t0 = GetTimerMs();
  Level += 1;
  Bombs.Dimension(0, 0, 0, 0);
  Dragging = 0;
  ActiveBombs = 0;
  BombsDropped = 0;
  MaxBombs = std::max<double>(ToInt(Level * 0.5) + 5, 10);
  ShowLevelScreen();
  ShiftTimers(t0);
  return 0;
}

double ApplySpawnRule() {
  const double n = ToInt(std::max(25.0, (1 - (Level - 1) * 0.0375) * 100));
  if (GetRandomInt(n) == n && ActiveBombs < MaxBombs) AddBomb();
  return 0;
}
