// The score as a scripted run sees it: with BLASTWICK_SCORE_TRACE naming a
// file, every new score value is appended there as one line, so the games
// two programs play from one script and seed can be compared. A relative
// name counts from the folder the program was started in. Each line is
// written and the file closed at once: the handheld's process can end
// without running any clean-up.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "blastwick.h"
#include "runtime/setting_paths.h"

double TraceScore() {
  static bool written = false;
  static double last = 0;
  // The value whose file could not be opened: said once, not at every score.
  static std::string reported;
  const std::string path = morvane::SettingPath("BLASTWICK_SCORE_TRACE");
  if (path.empty() || (written && Score == last)) return 0;
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%.17g\n", Score);
    std::fclose(f);
  } else if (reported != path) {
    reported = path;
    std::fprintf(stderr, "BLASTWICK_SCORE_TRACE=%s: cannot be opened (%s); the scores are not traced\n",
                 path.c_str(), std::strerror(errno));
  }
  written = true;
  last = Score;
  return 0;
}
