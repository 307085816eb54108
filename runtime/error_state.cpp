/*
 * Keeps the single program-wide error record: SetErrorCode stamps a code with the current source
 * line, and ExitStatusForError turns that code into a process exit status.
 */
#include "error_state.h"

#include "binding.h"
#include "numbers.h"

ErrorState Errors;

double SetErrorCode(double code) {
  Errors.code = code;
  Errors.errorLine = Errors.sourceLine;
  return code;
}

void SetSourcePosition(double position, double line) {
  Errors.sourcePosition = position;
  Errors.sourceLine = line;
}

int ExitStatusForError() {
  if (Errors.code == 0) return 0;
  int c = morvane::ToInt(Errors.code);
  if (c >= 1 && c <= 255) return c;
  return 1;
}

void FailWithError(double code) {
  SetErrorCode(code);
  ExitProgram();
}
