// The score as a scripted run sees it: with BLASTWICK_SCORE_TRACE naming a
// file, every new score value is appended there as one line, so the games
// two programs play from one script and seed can be compared. A relative
// name counts from the folder the program was started in. Each line is
// written and the file closed at once: the handheld's process can end
// without running any clean-up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blastwick.h"
#include "runtime/host_paths.h"
#include "runtime/setting_paths.h"

double TraceScore() {
  static bool written = false;
  static double last = 0;
  // The trace a score could not be opened or written for: said once, and no
  // later score goes there, since a trace with a gap would read as another
  // game.
  static std::string lost;
  std::string unplaced;
  const std::string path = morvane::SettingPath("BLASTWICK_SCORE_TRACE", &unplaced);
  if ((path.empty() && unplaced.empty()) || (written && Score == last)) return 0;
  written = true;
  last = Score;
  // A relative name whose start folder is gone is known by the name as given.
  const std::string trace = unplaced.empty() ? path : std::getenv("BLASTWICK_SCORE_TRACE");
  if (trace == lost) return 0;
  char line[40];
  std::snprintf(line, sizeof line, "%.17g\n", Score);
  std::string why = unplaced;
  const morvane::LineAppend appended =
      unplaced.empty() ? morvane::AppendLine(path, line, &why) : morvane::LineAppend::kNotOpened;
  if (appended == morvane::LineAppend::kAppended) return 0;
  lost = trace;
  if (appended == morvane::LineAppend::kNotOpened)
    std::fprintf(stderr, "BLASTWICK_SCORE_TRACE=%s: cannot be opened (%s); the scores are not traced\n", trace.c_str(),
                 why.c_str());
  else
    std::fprintf(stderr, "cannot write the score trace %s (%s); no further scores are written\n", trace.c_str(),
                 why.c_str());
  return 0;
}
