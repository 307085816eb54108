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

// ---- Window, input and OpenGL questions of the system commands ----
#include <cstdint>

// The main window as a 32-bit handle; 0 when there is no window.
uint32_t PlatformMainWindowHandle();
// Hides the main window, if there is one (a debugger break; the next frame in
// debug mode shows it again).
void PlatformHideMainWindow();
// Clears the window's pause flag, so the program runs on after a break.
void PlatformClearPause();
// Refreshes the keyboard state and makes the next mouse read take a fresh
// reading, as every frame does.
void PlatformRefreshInput();
// True when the OpenGL driver offers the entry point of that exact name.
bool PlatformHasGLEntryPoint(const char* name);

// ---- Debug mode and the file requester of the file commands ----
#include <functional>
#include <string>

// True when the project runs in debug mode (its settings' debug-mode flag).
bool PlatformDebugMode();
// Shows the open (openMode true) or save file dialog, starting in
// initialFolder, offering the filter's "description|pattern|..." pairs; full
// screen is left for the dialog and the project's screen mode restored after
// it. Answers the chosen path, or "NO_FILE" when nothing was chosen.
std::string PlatformFileRequester(bool openMode, const char* filter, const char* initialFolder);

// ---- Answers that differ between the programs ----
// The runtime and the game never ask which program they are in; where the
// two differ, the runtime asks the binding.

// The host path for a caller's file name (already checked for length):
// the program's own lookup rule for names that do not exist as written,
// applied without a word (deleting a file, changing to a folder, telling
// whether two names are one file).
std::string PlatformResolveFileName(const std::string& name);
// The host path to open a caller's file for reading (the name already
// checked for length), by the program's lookup rule; the handheld tells on
// standard output how its lookup went. Empty when nothing is found.
std::string PlatformFindFileForReading(const std::string& name);
// Opens a caller's file for writing (the name already checked for length).
// create(path) is the runtime's own open of one host path, its checks
// included (-1 when it fails); the binding chooses which paths to give it
// and reports the way its program does. Answers what create answered last,
// or -1 when it gave no path.
int PlatformOpenForWriting(const std::string& name, const std::function<int(const std::string& path)>& create);
// Writes one message line (start-up messages, warnings, loader errors) where
// the program keeps them: a log file or standard output.
void PlatformLogMessage(const char* text);
// The folder (ending in '/') that extracted archive members are written to.
std::string PlatformExtractFolder();
// The text of a finite number before the engine's common clean-up (".0"
// becomes "0", a final '.' is dropped); out holds at least 32 bytes.
void PlatformNumberText(double value, char* out);
// True when the program's characters are unsigned: bytes 128..255 read as
// 128..255 rather than as negative values.
bool PlatformCharsUnsigned();
// The engine clock in milliseconds: only its differences matter, and it
// never runs backwards.
double PlatformClockMs();
// A media name found neither as a file nor in the archive, and why: 0 the
// archive is switched off, 1 it cannot be opened, 2 none is named, 3 the
// name is not in it (or its directory cannot be read). The handheld reports
// it on standard output.
void PlatformMediaNotFound(int reason, const char* name);
// True when the program's system library opens a folder for reading as it
// opens a file (the handheld's does; the reads then fail). An archive named
// by a folder then "opens", so its trailer cannot be read.
bool PlatformFoldersOpenForReading();
// Told after the program tried to change its working folder (the handheld
// reports each change on standard output).
void PlatformFolderChanged(const char* path, bool changed);
// The short sleep of the key and mouse waits between two checks: through the
// platform's own clock, so a program whose time is simulated waits in it.
void PlatformWaitNap(int ms);
// Sends debug text where the program's debug output goes.
void PlatformDebugOutput(const char* text);
// A sprite whose image name was found neither as a file nor in the archive
// (the handheld says so on standard output).
void PlatformSpriteNotFound(const char* name);
// Starts another program as the program's RunProgram command does it: the
// command text (never changed), the wait and show flags, out: the status.
// Answers the command's result.
double PlatformRunProgram(const char* command, double wait, double show, double& status);
// Platform queries: the platform word (empty key), the device name, the
// machine identifier and the battery level in percent.
std::string PlatformWord();
std::string PlatformDeviceName();
std::string PlatformMachineId();
double PlatformBatteryPercent();
// Opens the file that receives a download's body, empty, for writing (the
// name already checked for length): a descriptor for the runtime's host
// file helpers, or -1 when no file could be opened (the transfer then runs
// without writing). Neither program opens it through a link.
int PlatformOpenDownloadFile(const char* name);
// Opens the file an archive member is extracted to (its old file already
// deleted) for writing: a descriptor, or -1 when none could be opened. The
// desktop creates exactly that path afresh; the handheld first looks for the
// name without case, and says on standard output how the open went. Neither
// opens it through a link.
int PlatformOpenExtractFile(const char* path);
