// The handheld program's process entry: every argument, the program's own
// path included, each followed by one blank, goes to WinMain.
#include <string>

#include "engine_lifecycle.h"

int main(int argc, char** argv) {
  std::string line = HandheldCommandLine(argc, argv);
  return WinMain(nullptr, nullptr, line.c_str(), 0);
}
