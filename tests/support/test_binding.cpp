// The platform binding that the portable libraries' tests link in place of a
// real program's: the exit path leaves the process with the status of the
// recorded error code, running the static destructors as a program's does.
#include <cstdlib>

#include "binding.h"
#include "error_state.h"

void ExitProgram() { std::exit(ExitStatusForError()); }
