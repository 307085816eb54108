// The program's error record and its setter.
//
// Runtime checks record a numeric code with SetErrorCode; the fatal ones then
// call ExitProgram (see binding.h). Codes: 0 end of program, 3 file read or
// write failed, 7 bad channel / line number / failed allocation, 8 refused
// element removal or append, 9 index outside an array, 20 data exhausted.
#pragma once

struct ErrorState {
  double code = 0;
  double errorLine = 0;
  double sourcePosition = 0;
  double sourceLine = 0;
};

extern ErrorState Errors;

// Records the code and copies the current line into the line at the error.
double SetErrorCode(double code);
// Writes the current source position and line (nothing in the game calls it).
void SetSourcePosition(double position, double line);

// The process exit status for the recorded code: 0 for code 0, else the code
// truncated into 1..255 so a failure never looks like success.
int ExitStatusForError();

// Records the code and ends the program: the pattern of every fatal check.
[[noreturn]] void FailWithError(double code);
