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
  // The trace whose file could not be opened: said once, not at every score.
  static std::string reported;
  // The trace a score could not be written to: said once, and no later
  // score goes there, since a trace with a gap would read as another game.
  static std::string lost;
  const std::string path = morvane::SettingPath("BLASTWICK_SCORE_TRACE");
  if (path.empty() || (written && Score == last)) return 0;
  written = true;
  last = Score;
  if (path == lost) return 0;
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    if (reported != path) {
      reported = path;
      std::fprintf(stderr, "BLASTWICK_SCORE_TRACE=%s: cannot be opened (%s); the scores are not traced\n",
                   path.c_str(), std::strerror(errno));
    }
    return 0;
  }
  const bool printed = std::fprintf(f, "%.17g\n", Score) >= 0;
  const int printError = errno;
  // The line reaches the file only as it is closed (a full disk says so then).
  const bool closed = std::fclose(f) == 0;
  if (!printed || !closed) {
    lost = path;
    std::fprintf(stderr, "cannot write the score trace %s (%s); no further scores are written\n", path.c_str(),
                 std::strerror(printed ? errno : printError));
  }
  return 0;
}
