// Draws every image of the game's "resources" folder into the folder named
// on the command line: the font strips, the menus, the life icons, the
// bombs in three sizes and the five backgrounds. Usage: make_resources <dir>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas.h"

namespace {

const Rgb kWhite{255, 255, 255};
const Rgb kInk{18, 12, 30};
const Rgb kGold{255, 214, 90};
const Rgb kOrange{255, 132, 28};
const Rgb kPaleYellow{255, 248, 200};

// The two kinds: the left zone's blue and the right zone's red.
const Rgb kKindColour[2] = {{46, 132, 255}, {232, 44, 52}};
const Rgb kKindLight[2] = {{150, 200, 255}, {255, 150, 150}};
const Rgb kKindDark[2] = {{16, 44, 110}, {100, 14, 20}};

std::string g_dir;
int g_failures = 0;

void Save(const Canvas& c, const char* name) {
  const std::string path = g_dir + "/" + name;
  if (!c.SavePng(path)) {
    std::fprintf(stderr, "make_resources: cannot write %s\n", path.c_str());
    ++g_failures;
  }
}

// ---- Fonts -----------------------------------------------------------------

// The HUD's 10-px glyphs: the five glyph columns widened to 2, 1, 2, 1, 2
// pixels (8 in all) so a line of them reads as words rather than dots, with
// a one-pixel outline all round: 10 x 8 in the 10 x 10 cell.
void SmallGlyph(Canvas& c, int x0, int y0, unsigned char code) {
  static const int kStart[5] = {0, 2, 3, 5, 6}, kWidth[5] = {2, 1, 2, 1, 2};
  bool lit[10][10] = {};
  for (int col = 0; col < 5; ++col)
    for (int row = 0; row < 6; ++row)
      if (GlyphPixel(code, col, row))
        for (int k = 0; k < kWidth[col]; ++k) lit[row + 1][kStart[col] + k + 1] = true;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      if (lit[y][x]) {
        c.Set(x0 + x, y0 + y, Mix(kWhite, Rgb{255, 226, 130}, (y - 1) / 5.0));
        continue;
      }
      bool near = false;
      for (int v = -1; v <= 1; ++v)
        for (int u = -1; u <= 1; ++u) {
          const int yy = y + v, xx = x + u;
          if (yy >= 0 && yy < 10 && xx >= 0 && xx < 10 && lit[yy][xx]) near = true;
        }
      if (near) c.Set(x0 + x, y0 + y, kInk);
    }
}

// A strip of 16 x 6 cells for the codes 32..127, each glyph as large as the
// cell allows with its outline, centred in its cell.
void MakeFont(int cell) {
  const int scale = std::max(1, (cell - 2) / 6);
  const int outline = (6 * scale + 4 <= cell && scale >= 3) ? 2 : 1;
  Canvas strip(16 * cell, 6 * cell, kKey);
  const int gw = 5 * scale + 2 * outline, gh = 6 * scale + 2 * outline;
  for (int code = 32; code < 128; ++code) {
    const int cx = (code - 32) % 16 * cell, cy = (code - 32) / 16 * cell;
    if (cell == 10) {
      SmallGlyph(strip, cx, cy + 1, static_cast<unsigned char>(code));
      continue;
    }
    const std::string one(1, static_cast<char>(code));
    const Rgb top = cell <= 10 ? kWhite : kPaleYellow;
    const Rgb bottom = cell <= 10 ? Rgb{255, 236, 150} : kOrange;
    strip.Text(one, cx + (cell - gw) / 2, cy + (cell - gh + 1) / 2, scale, outline, top, bottom, kInk, 6 * scale);
  }
  char name[32];
  std::snprintf(name, sizeof name, "font-%dpx.png", cell);
  Save(strip, name);
}

// ---- Menus -----------------------------------------------------------------

// One menu button of 180 x 30 into the canvas at (x, y).
void Button(Canvas& c, int x, int y, const std::string& label, bool selected, bool available) {
  const Rgb rim = selected ? (available ? kGold : Rgb{170, 170, 180}) : Rgb{90, 110, 170};
  const Rgb top = selected ? (available ? Rgb{255, 170, 60} : Rgb{110, 110, 120}) : Rgb{40, 56, 120};
  const Rgb bottom = selected ? (available ? Rgb{200, 70, 20} : Rgb{70, 70, 80}) : Rgb{18, 24, 64};
  c.FillRoundRect(x + 2, y + 2, 176, 26, 8, kInk);
  c.FillRoundRect(x + 3, y + 3, 174, 24, 7, rim);
  Canvas face(170, 20, kKey);
  face.FillRoundRect(0, 0, 170, 20, 6, kWhite);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 170; ++i)
      if (face.Get(i, j).r == 255 && face.Get(i, j).g == 255) face.Set(i, j, Mix(top, bottom, j / 19.0));
  c.Paste(face, x + 5, y + 5);
  c.FillRect(x + 14, y + 6, 152, 2, Mix(top, kWhite, 0.35));  // gloss
  if (available) {
    const Rgb ink = selected ? kWhite : Rgb{220, 228, 255};
    c.TextCentred(label, x + 90, y + 8, 2, 1, ink, selected ? kPaleYellow : Rgb{170, 190, 255}, kInk);
    if (selected) {  // pointers on both sides
      for (int k = 0; k < 5; ++k) {
        c.FillRect(x + 12 + k, y + 10 + k, 1, 10 - 2 * k, kWhite);
        c.FillRect(x + 167 - k, y + 10 + k, 1, 10 - 2 * k, kWhite);
      }
    }
  } else {
    // Not available yet: greyed label with a "SOON" tag.
    const Rgb ink = selected ? Rgb{200, 200, 205} : Rgb{120, 126, 150};
    c.Text(label, x + 14, y + 8, 2, 1, ink, Scale(ink, 0.8), kInk);
    c.FillRoundRect(x + 136, y + 9, 34, 12, 4, selected ? Rgb{90, 90, 96} : Rgb{30, 36, 70});
    c.Text("SOON", x + 141, y + 12, 1, 0, Rgb{240, 210, 130}, Rgb{220, 180, 90}, kInk);
  }
}

void MakeMenu(const char* file, const std::string* labels, const bool* available, int rows) {
  Canvas menu(360, 30 * rows, kKey);
  for (int i = 0; i < rows; ++i) {
    Button(menu, 0, 30 * i, labels[i], false, available[i]);
    Button(menu, 180, 30 * i, labels[i], true, available[i]);
  }
  Save(menu, file);
}

// ---- Life icons and bombs --------------------------------------------------

void Heart(Canvas& c, int x, int y, int kind) {
  c.FillCircle(x + 4.5, y + 5, 4.2, kInk);
  c.FillCircle(x + 10.5, y + 5, 4.2, kInk);
  for (int j = 0; j < 8; ++j) c.FillRect(x + 1 + j, y + 6 + j, 13 - 2 * j, 1, kInk);
  c.FillCircle(x + 4.5, y + 5, 3.2, kKindColour[kind]);
  c.FillCircle(x + 10.5, y + 5, 3.2, kKindColour[kind]);
  for (int j = 0; j < 6; ++j) c.FillRect(x + 2 + j, y + 6 + j, 11 - 2 * j, 1, kKindColour[kind]);
  c.FillCircle(x + 4, y + 4, 1.2, kKindLight[kind]);
}

void MakeLives() {
  Canvas lives(30, 15, kKey);
  Heart(lives, 0, 0, 0);
  Heart(lives, 15, 0, 1);
  Save(lives, "lifes.png");
}

// One bomb cell of the given size: phases 0..2 burn the fuse down, 3 and 4
// are the explosion, 5 is a sorted (defused) bomb.
void BombCell(Canvas& c, int x0, int y0, int size, int kind, int phase) {
  // The ball fills the hit box: 40 px cells (4, 6, 32), 30 px (3, 5, 24), 20 px (2, 3, 16).
  const double box = size * 0.8, bx = size * 0.1, by = size == 20 ? 3 : (size == 30 ? 5 : 6);
  const double cx = x0 + bx + box / 2, cy = y0 + by + box / 2, r = box / 2;
  const double u = size / 40.0;
  if (phase <= 2) {
    Rgb body = kKindColour[kind];
    if (phase == 2) body = Mix(body, kWhite, 0.15);
    c.ShadedBall(cx, cy, r, body);
    // Cap and fuse: the fuse is shorter at every stage.
    c.FillRect(static_cast<int>(cx + 2 * u), static_cast<int>(cy - r - 2 * u), static_cast<int>(6 * u + 1),
               static_cast<int>(4 * u + 1), Rgb{90, 90, 100});
    const double fx0 = cx + 5 * u, fy0 = cy - r - 2 * u;
    const double len = phase == 0 ? 1.0 : (phase == 1 ? 0.55 : 0.15);
    const double fx1 = fx0 + 10 * u * len, fy1 = fy0 - (fy0 - y0 - 1) * len;
    c.Line(fx0, fy0, fx1, fy1, std::max(1.0, 2 * u), Rgb{214, 190, 140});
    const double spark = (1.5 + phase) * u + 1;
    c.FillStar(fx1, fy1, spark * 0.45, spark * 1.3, 6, phase * 20.0, kOrange);
    c.FillCircle(fx1, fy1, spark * 0.45, kPaleYellow);
    if (phase == 2) {  // the last third: a glowing ring of warning around the spark
      c.FillCircle(fx1, fy1, spark * 0.25, kWhite);
    }
  } else if (phase <= 4) {
    const double turn = phase == 3 ? 0 : 22.5;
    const double big = phase == 3 ? size * 0.5 : size * 0.46;
    c.FillStar(x0 + size / 2.0, y0 + size / 2.0, big * 0.55, big, 8, turn, kInk);
    c.FillStar(x0 + size / 2.0, y0 + size / 2.0, big * 0.5, big * 0.9, 8, turn, phase == 3 ? Rgb{255, 80, 20} : kOrange);
    c.FillStar(x0 + size / 2.0, y0 + size / 2.0, big * 0.35, big * 0.65, 8, turn + 22.5, kGold);
    c.FillCircle(x0 + size / 2.0, y0 + size / 2.0, big * 0.3, phase == 3 ? kPaleYellow : kWhite);
    c.FillCircle(x0 + size / 2.0, y0 + size / 2.0, big * 0.14, kKindColour[kind]);
  } else {
    // Sorted: a darker, fuseless ball with a white tick.
    c.ShadedBall(cx, cy, r, Mix(kKindColour[kind], kKindDark[kind], 0.45));
    const double t = std::max(1.5, 3 * u);
    c.Line(cx - r * 0.45, cy, cx - r * 0.1, cy + r * 0.35, t + 1.5, kInk);
    c.Line(cx - r * 0.1, cy + r * 0.35, cx + r * 0.5, cy - r * 0.35, t + 1.5, kInk);
    c.Line(cx - r * 0.45, cy, cx - r * 0.1, cy + r * 0.35, t, Rgb{170, 255, 170});
    c.Line(cx - r * 0.1, cy + r * 0.35, cx + r * 0.5, cy - r * 0.35, t, Rgb{170, 255, 170});
  }
}

void MakeBombs(int size) {
  Canvas strip(6 * size, 2 * size, kKey);
  for (int kind = 0; kind < 2; ++kind)
    for (int phase = 0; phase < 6; ++phase) {
      Canvas cell(size, size, kKey);
      BombCell(cell, 0, 0, size, kind, phase);
      strip.Paste(cell, phase * size, kind * size);
    }
  char name[40];
  std::snprintf(name, sizeof name, "bombs-noalpha-%dpx.png", size);
  Save(strip, name);
}

// ---- Backgrounds -----------------------------------------------------------

// A night sky with a fixed scatter of stars.
void Sky(Canvas& c, Rgb top, Rgb bottom) {
  c.VerticalGradient(0, 0, c.Width(), c.Height(), top, bottom);
  uint32_t seed = 12345;
  for (int k = 0; k < 90; ++k) {
    seed = seed * 1103515245u + 12345u;
    const int x = (seed >> 8) % c.Width();
    seed = seed * 1103515245u + 12345u;
    const int y = (seed >> 8) % c.Height();
    c.Set(x, y, Mix(c.Get(x, y), kWhite, 0.3 + (k % 5) * 0.12));
  }
}

void Panel(Canvas& c, int x, int y, int w, int h) {
  c.FillRoundRect(x, y, w, h, 10, kInk);
  c.FillRoundRect(x + 2, y + 2, w - 4, h - 4, 9, Rgb{96, 120, 200});
  c.FillRoundRect(x + 4, y + 4, w - 8, h - 8, 8, Rgb{24, 30, 72});
}

void Title(Canvas& c, const std::string& text, int y, int scale) {
  c.TextCentred(text, 160 + 2, y + 3, scale, 2, kInk, kInk, kInk);  // drop shadow
  c.TextCentred(text, 160, y, scale, 2, kPaleYellow, kOrange, Rgb{60, 16, 8});
}

void DecorBomb(Canvas& c, double cx, double cy, double r, int kind) {
  c.ShadedBall(cx, cy, r, kKindColour[kind]);
  c.Line(cx + r * 0.3, cy - r, cx + r * 0.8, cy - r * 1.5, std::max(1.0, r / 6), Rgb{214, 190, 140});
  c.FillStar(cx + r * 0.8, cy - r * 1.5, r * 0.15, r * 0.45, 6, 10, kOrange);
}

void MakeHome() {
  Canvas c(320, 240, kInk);
  Sky(c, Rgb{10, 8, 40}, Rgb{60, 20, 70});
  Title(c, "BLASTWICK", 16, 5);
  c.TextCentred("SORT THE BOMBS BEFORE THEY BLOW", 160, 60, 1, 1, Rgb{200, 210, 255}, Rgb{160, 170, 230}, kInk);
  DecorBomb(c, 34, 150, 18, 0);
  DecorBomb(c, 286, 150, 18, 1);
  DecorBomb(c, 40, 205, 10, 1);
  DecorBomb(c, 280, 205, 10, 0);
  Save(c, "home.png");
}

void MakeDialog() {
  Canvas c(320, 240, kInk);
  Sky(c, Rgb{16, 10, 48}, Rgb{40, 14, 60});
  Panel(c, 30, 14, 260, 40);   // behind "NEXT LEVEL"
  Panel(c, 110, 72, 100, 124);  // behind the level number
  c.FillStar(160, 131, 30, 54, 12, 0, Rgb{50, 40, 110});
  Save(c, "dialog.png");
}

void MakePlayfield() {
  Canvas c(320, 240, kInk);
  // Floor: a dark tiled plate.
  c.VerticalGradient(0, 0, 320, 240, Rgb{34, 38, 58}, Rgb{22, 24, 40});
  for (int y = 20; y < 220; y += 20) c.FillRect(20, y, 280, 1, Rgb{44, 50, 76});
  for (int x = 20; x < 300; x += 20) c.FillRect(x, 20, 1, 200, Rgb{44, 50, 76});
  // Walls: metal bands with rivets, the HUD and the lives sit on them.
  const Rgb wall{70, 72, 92}, wallLight{120, 124, 150}, wallDark{36, 36, 50};
  c.VerticalGradient(0, 0, 320, 20, wallLight, wall);
  c.VerticalGradient(0, 220, 320, 20, wall, wallDark);
  c.FillRect(0, 20, 20, 200, wall);
  c.FillRect(300, 20, 20, 200, wall);
  c.FillRect(0, 19, 320, 1, wallDark);
  c.FillRect(0, 220, 320, 1, wallLight);
  c.FillRect(19, 20, 1, 200, wallDark);
  c.FillRect(300, 20, 1, 200, wallLight);
  for (int y = 30; y < 220; y += 20) {
    c.FillCircle(10, y, 1.6, wallLight);
    c.FillCircle(310, y, 1.6, wallLight);
  }
  // Warning stripes on the walls' inner edges.
  for (int x = 20; x < 300; x += 8) {
    c.FillRect(x, 16, 4, 3, kGold);
    c.FillRect(x + 4, 221, 4, 3, kGold);
  }
  // The two drop zones in their kinds' colours.
  const int zoneX[2] = {20, 220};
  for (int kind = 0; kind < 2; ++kind) {
    const int x = zoneX[kind];
    c.FillRect(x, 70, 81, 101, kKindColour[kind]);
    c.VerticalGradient(x + 3, 73, 75, 95, kKindDark[kind], Mix(kKindDark[kind], kInk, 0.5));
    for (int k = -100; k < 80; k += 10)  // hatching
      for (int j = 0; j < 95; ++j) {
        const int i = k + j;
        if (i >= 0 && i < 75 && (j % 1) == 0) c.Set(x + 3 + i, 73 + j, Mix(c.Get(x + 3 + i, 73 + j), kKindColour[kind], 0.18));
      }
    c.FrameRect(x, 70, 81, 101, 1, kKindLight[kind]);
    DecorBomb(c, x + 40, 112, 11, kind);
    c.TextCentred("DROP", x + 40, 138, 2, 1, kKindLight[kind], kKindColour[kind], kInk);
  }
  Save(c, "background.png");
}

void MakePause() {
  Canvas c(320, 240, kInk);
  Sky(c, Rgb{8, 16, 40}, Rgb{20, 40, 70});
  Title(c, "PAUSED", 14, 5);
  Panel(c, 60, 52, 200, 106);
  c.TextCentred("THE CLOCK STANDS STILL", 160, 178, 1, 1, Rgb{200, 210, 255}, Rgb{150, 160, 220}, kInk);
  Save(c, "pause.png");
}

void MakeGameOver() {
  Canvas c(320, 240, kInk);
  Sky(c, Rgb{40, 6, 10}, Rgb{12, 4, 20});
  c.FillStar(160, 48, 40, 90, 14, 0, Rgb{70, 16, 18});
  Title(c, "GAME OVER", 26, 5);
  Panel(c, 60, 100, 200, 100);
  Save(c, "gameover.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_resources <folder>\n");
    return 2;
  }
  g_dir = argv[1];
  for (int cell : {10, 15, 20, 25, 30}) MakeFont(cell);

  const std::string home[5] = {"START GAME", "SCORES", "OPTIONS", "HELP", "QUIT"};
  const bool homeAvailable[5] = {true, false, false, false, true};
  MakeMenu("home-menu-noalpha.png", home, homeAvailable, 5);
  const std::string pause[3] = {"RESUME", "QUIT TO MENU", "RESTART"};
  const bool pauseAvailable[3] = {true, true, true};
  MakeMenu("pause-menu-noalpha.png", pause, pauseAvailable, 3);

  MakeLives();
  for (int size : {40, 30, 20}) MakeBombs(size);

  MakeHome();
  MakeDialog();
  MakePlayfield();
  MakePause();
  MakeGameOver();
  return g_failures == 0 ? 0 : 1;
}
