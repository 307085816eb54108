// The bookkeeping of the one exit path that both programs' life cycles
// share: the engine is shut down and the debug-mode end report written at
// most once per process, whether the program leaves through ExitProgram,
// through exit() from elsewhere (the handler start-up registers) or both;
// and a process already inside exit() only leaves.
//
// The report ("-End On Line", then the error code, the error line - 1, the
// current line and the source position) goes where the program's messages
// go. Relies on the binding's ShutdownEngine and debug-mode answer, and on
// its input and sound objects for the shared shutdown steps.
#pragma once

// The binding's shutdown of every service.
void ShutdownEngine();

namespace exit_path {

// Registers the handler to run at process exit (once per process) and
// clears the finished mark, as every start-up does.
void Begin(void (*atProcessExit)());
// The engine has been shut down on the way out (or is being shut down).
bool Finished();
// The process is inside exit(): static destructors and exit handlers run.
bool Exiting();
void MarkExiting();
// Shuts the engine down and writes the end report, unless done already.
void FinishOnce();
// Shuts the engine down without a report, unless done already.
void ShutdownOnce();
// Ends the process with the status; inside exit() already, only leaves.
[[noreturn]] void EndProcess(int status);

// The shutdown steps after the renderer, in their order: the input object
// (closed and deleted), the sound objects, the network session and the media
// archives. Every pointer ends null; what does not exist is skipped.
void ReleaseServicesAfterRenderer();

}  // namespace exit_path
