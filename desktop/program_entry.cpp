// The desktop program's process entry: the command tail (the arguments after
// the program's name, joined by blanks as they were typed) and the normal
// show state go to WinMain.
#include <string>

#include "engine_lifecycle.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  const int kShowNormal = 1;
  return WinMain(nullptr, nullptr, tail.c_str(), kShowNormal);
}
