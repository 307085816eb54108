// The score as a scripted run sees it: with BLASTWICK_SCORE_TRACE naming a
// file, every new score value is appended there as one line, so the games
// two programs play from one script and seed can be compared. Each line is
// written and the file closed at once: the handheld's process can end
// without running any clean-up.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blastwick.h"

double TraceScore() {
  static bool written = false;
  static double last = 0;
  // The value whose file could not be opened: said once, not at every score.
  static std::string reported;
  const char* path = std::getenv("BLASTWICK_SCORE_TRACE");
  if (!path || !*path || (written && Score == last)) return 0;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%.17g\n", Score);
    std::fclose(f);
  } else if (reported != path) {
    reported = path;
    std::fprintf(stderr, "BLASTWICK_SCORE_TRACE=%s: cannot be opened (%s); the scores are not traced\n", path,
                 std::strerror(errno));
  }
  written = true;
  last = Score;
  return 0;
}
