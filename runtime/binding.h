// What the portable runtime asks of the program's platform binding.
//
// The runtime library links neither SDL nor OpenGL. These functions are
// defined by the binding the program is built with (the desktop binding, or
// the small test binding that the runtime's own tests link).
#pragma once

// Ends the program through the one exit path: shuts the engine down, writes
// the end report in debug mode and leaves the process. The exit status is
// ExitStatusForError() of the recorded error code.
[[noreturn]] void ExitProgram();

