// Program control: the program's data statements, ending the program, the
// debugger channel, calling a program routine by name, the command-line text,
// the frame clock and the millisecond clock, sleeping, starting another
// program, the console and the main-window query.
//
// Relies on EngineString, the error record (error_state.h) and the binding's
// hooks (binding.h). Everything here runs on the main thread.
//
// A debugger counts as attached while the process has a tracer (a non-zero
// TracerPid in /proc/self/status). The debugger channel is then the standard
// error stream: the debug texts are written there, unchanged and unbuffered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_string.h"

// ---- Data statements -------------------------------------------------------

// One entry of a data statement: a text entry has text set, a number entry
// has text null and its value in number.
struct DataEntry {
  double number;
  const char* text;
};

// One block of the program's data statements. The blocks belong to the
// program; the runtime only keeps a pointer to the current one.
struct DataBlock {
  const DataEntry* entries;
  int count;
  int readIndex;  // the next entry to read
};

extern DataBlock* CurrentDataBlock;

// Makes the block current and rewinds it; returns the block.
DataBlock* RestoreData(DataBlock* block);
// Fill the caller's variable with the next entry of the current block. With
// no block, or past its end, the program ends with code 20.
void ReadDataText(EngineString& text);
void ReadDataNumber(double& number);

// ---- Ending and debugging --------------------------------------------------

// Records code 0 and ends the program.
[[noreturn]] void EndProgram();

// True while a tracer is attached to this process.
bool DebuggerAttached();
// Sends "TX" followed by the text to an attached debugger; nothing otherwise.
void SendDebuggerText(const char* text);
// Debug text, where the program's binding sends it (SendDebuggerText on the
// desktop).
void DebugOutput(const char* text);
void DebugOutput(const EngineString& text);
// With a debugger attached: hides the main window, sends "BP" and n in
// lower-case hexadecimal (32-bit two's complement), clears the pause and
// refreshes the input. Without one it does nothing.
void DebuggerBreak(double n);

// ---- Call by name ----------------------------------------------------------

using CallByNameRoutine = double (*)();

struct CallByNameEntry {
  CallByNameRoutine routine;
  const char* name;
};

// The program's table, ended by an entry whose routine and name are null.
// Null (the start value) counts as an empty table.
extern const CallByNameEntry* CallByNameTable;

// Runs the first routine whose name equals the given one exactly and returns
// 1; otherwise tells the debugger and returns 0.
double CALLBYNAME(const char* name);
double CALLBYNAME(const EngineString& name);

// ---- Command line ----------------------------------------------------------

// Stored by the program's entry at start-up (lives in static_tables.cpp).
extern EngineString CommandLineText;

// The folder of the program file path: the text before the last '/' or '\'
// found from its end down to its second character; the whole text when
// there is none.
EngineString ProgramFolderOf(const char* programPath);
EngineString GetCommandLineText();

// ---- Clocks ----------------------------------------------------------------

// The current and the previous frame time, in engine-clock milliseconds.
struct FrameClockTimes {
  double current = 0;
  double previous = 0;
};
extern FrameClockTimes FrameClock;
// The engine-clock reading at which GetTimerMs counts 0.
extern double ClockStartOffset;

// The raw engine clock in fractional milliseconds, as the binding keeps it.
double ReadClockMs();
// The system's monotonic clock in fractional milliseconds.
double MonotonicClockMs();
// Sets both frame times and the start offset to the clock now: called at the
// end of start-up, so GetTimerMs counts from there.
void StartEngineClock();
// Previous frame time := current; current := the clock now (once per frame).
void AdvanceFrameClock();

// Current minus previous frame time when positive, else 1.
double GetFrameTime();
// Milliseconds (fractional) since the clock was started.
double GetTimerMs();
// Sleeps for ms truncated toward zero; zero, negative and NaN do not sleep.
void SleepMs(double ms);

// ---- Other programs, console, window ---------------------------------------

// Starts another program the way the program's binding does it
// (PlatformRunProgram); the command text stays as it is.
double RunProgram(const EngineString& command, double wait, double show, double& exitCode);

// Starts the command as a new process, without a shell: the text is split
// into arguments at blanks, with double quotes grouping (see
// SplitCommandLine), and the first argument is looked up on PATH. The new
// process inherits only the standard input, output and error. The show flag
// has no meaning here. exitCode := 0; with wait set, blocks until the process
// has ended and fills exitCode with its status (128 + the signal number when
// a signal ended it). Returns 1 when the process started, else 0.
double RunProgramWithoutShell(const char* command, double wait, double show, double& exitCode);

// Splits a command text into arguments: blanks and tabs separate; a double
// quote starts or ends a quoted part whose blanks belong to the argument;
// 2n backslashes before a quote give n backslashes and the quote acts, 2n+1
// give n backslashes and a literal quote; other backslashes stay as they are.
std::vector<std::string> SplitCommandLine(const char* text);

// Binds the standard input and output streams to the process's terminal
// (/dev/tty), in text mode. Without a terminal the streams stay as they are.
void OpenConsole();

// The main window's handle as a 32-bit integer; 0 when there is none.
uint32_t GetMainWindow();
