// The score as a scripted run sees it: with BLASTWICK_SCORE_TRACE naming a
// file, every new score value is appended there as one line, so the games
// two programs play from one script and seed can be compared. Each line is
// written and the file closed at once: the handheld's process can end
// without running any clean-up.
#include <cstdio>
#include <cstdlib>

#include "blastwick.h"

double TraceScore() {
  static const char* const path = std::getenv("BLASTWICK_SCORE_TRACE");
  static bool written = false;
  static double last = 0;
  if (!path || !*path || (written && Score == last)) return 0;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%.17g\n", Score);
    std::fclose(f);
  }
  written = true;
  last = Score;
  return 0;
}
