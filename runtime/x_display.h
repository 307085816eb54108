// What can be told about an X display before a video layer tries it: both
// programs name why a display that no server serves cannot be opened, in the
// same words.
//
// Relies on POSIX only.
#pragma once

#include <string>

namespace morvane {

// Why a local X display (":N", ":N.S", "unix:N") cannot be reached: the
// system's answer to a connection to its socket, as "no X server at
// /tmp/.X11-unix/XN: <reason>". Empty for other displays, and when the
// socket takes the connection (the server is there, though it may still
// refuse the program).
std::string LocalDisplayProblem(const std::string& display);

}  // namespace morvane
