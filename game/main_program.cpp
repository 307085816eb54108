// The main program: the 320 x 240 screen, the images, and the home menu
// that starts games until the player quits.
#include "blastwick.h"
#include "engine_commands.h"

const CallByNameEntry GameRoutines[] = {
    {AddBomb, "AddBomb"},
    {DrawHUD, "DrawHUD"},
    {DrawPlayScreen, "DrawPlayScreen"},
    {Initialise, "Initialise"},
    {LevelUp, "LevelUp"},
    {LoadMedia, "LoadMedia"},
    {ShowGameOver, "ShowGameOver"},
    {ShowLevelScreen, "ShowLevelScreen"},
    {UpdateBombs, "UpdateBombs"},
    {nullptr, nullptr},
};

double RunMainProgram() {
  CallByNameTable = GameRoutines;
  SetScreenMode(320, 240, 0);
  SetFrameRate(60);
  SetEscapeEnds(1);

  EngineString key("DEVICE");
  DeviceName = QueryPlatformInfo(key);
  // The touch screens have no system pointer to show.
  ShowPointer((DeviceName == "POCKETPC") != 0 || (DeviceName == "F200") != 0 ? 0 : 1);

  LoadMedia();
  LoadBackground(EngineString("resources/home.png"));
  for (;;) {
    while (ReadKey(kKeyX) != 0) {
    }
    const double row = RunHomeMenu();
    if (row == 0) {
      if (PlayGame() == 1) ShowGameOver();
      LoadBackground(EngineString("resources/home.png"));
    } else if (row == 4) {
      EndProgram();
    }
  }
}
