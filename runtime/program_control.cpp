/*
 * Services the generated program calls at run time. It reads data entries, ends the program, talks
 * to a debugger over standard error, calls routines by name, keeps the frame clock, sleeps, and
 * runs other programs. Data reads advance the read index of CurrentDataBlock, which RestoreData
 * resets; reading past the last entry raises error 20. The frame clock holds the last two platform
 * clock readings, advanced once per frame, and the timer counts from the offset StartEngineClock
 * sets. Commands run without a shell are split by quoting rules and started with posix_spawnp.
 */
#include "program_control.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "binding.h"
#include "error_state.h"
#include "numbers.h"

extern char** environ;

DataBlock* CurrentDataBlock = nullptr;
const CallByNameEntry* CallByNameTable = nullptr;
FrameClockTimes FrameClock;
double ClockStartOffset = 0;

namespace {

// The error raised when a read finds no entry left.
const int kDataExhausted = 20;

// The next entry of the current block, or the end of the program.
const DataEntry& NextDataEntry() {
  DataBlock* block = CurrentDataBlock;
  // A missing block, a null entry list and an index out of range all raise error 20.
  if (!block || !block->entries || block->readIndex < 0 || block->readIndex >= block->count)
    FailWithError(kDataExhausted);
  return block->entries[block->readIndex++];
}

// Writes the whole text to the standard error stream (the debugger channel).
void SendToDebugger(const char* text, size_t n) {
  while (n > 0) {
    // write may take only part of the text. The loop goes on after partial writes and interrupted
    // calls, and gives up silently on any other error.
    ssize_t w = write(STDERR_FILENO, text, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

DataBlock* RestoreData(DataBlock* block) {
  CurrentDataBlock = block;
  // The read position goes back to the first entry; a null block makes the next read raise error
  // 20.
  if (block) block->readIndex = 0;
  return block;
}

void ReadDataText(EngineString& text) {
  const DataEntry& e = NextDataEntry();
  // An entry with text gives its text; otherwise its number is assigned to the string.
  if (e.text)
    text = e.text;
  else
    text = e.number;
}

void ReadDataNumber(double& number) {
  const DataEntry& e = NextDataEntry();
  // A text entry is converted with TextToNumber.
  number = e.text ? TextToNumber(e.text) : e.number;
}

void EndProgram() {
  SetErrorCode(0);
  ExitProgram();
}

bool DebuggerAttached() {
  // The file is small; a plain read keeps this free of stdio buffering.
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  size_t used = 0;
  for (;;) {
    // At most 4095 bytes are read, leaving room for the terminator.
    ssize_t r = read(fd, buf + used, sizeof buf - 1 - used);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    used += static_cast<size_t>(r);
    if (used == sizeof buf - 1) break;
  }
  close(fd);
  buf[used] = 0;
  // The leading newline matches the field only at the start of a line. A TracerPid of 0 means no
  // tracer, and any other leading digit means one.
  const char* p = std::strstr(buf, "\nTracerPid:");
  if (!p) return false;
  p += std::strlen("\nTracerPid:");
  while (*p == ' ' || *p == '\t') ++p;
  return *p >= '1' && *p <= '9';
}

void SendDebuggerText(const char* text) {
  if (!DebuggerAttached()) return;
  // Text messages start with "TX"; breakpoints share the same stream with "BP".
  EngineString message("TX");
  message += text ? text : "";
  SendToDebugger(message.CStr(), static_cast<size_t>(message.Length()));
}

void DebugOutput(const char* text) { PlatformDebugOutput(text ? text : ""); }

void DebugOutput(const EngineString& text) { DebugOutput(text.CStr()); }

void DebuggerBreak(double n) {
  if (!DebuggerAttached()) return;
  char message[16];
  // n is converted to int and printed in hexadecimal, so 255 gives "BPff".
  std::snprintf(message, sizeof message, "BP%x", static_cast<unsigned>(morvane::ToInt(n)));
  PlatformHideMainWindow();
  SendToDebugger(message, std::strlen(message));
  PlatformClearPause();
  PlatformRefreshInput();
}

double CALLBYNAME(const char* name) {
  if (!name) name = "";
  // The table ends at the first entry with neither routine nor name, and entries missing either
  // one are skipped. The first exact, case-sensitive match runs.
  for (const CallByNameEntry* e = CallByNameTable; e && (e->routine || e->name); ++e) {
    if (e->name && e->routine && std::strcmp(e->name, name) == 0) {
      e->routine();
      return 1;
    }
  }
  EngineString message("CALLBYNAME \"");
  message += name;
  message += "\" *** failed ***\n";
  DebugOutput(message);
  return 0;
}

double CALLBYNAME(const EngineString& name) { return CALLBYNAME(name.CStr()); }

EngineString GetCommandLineText() { return CommandLineText; }

EngineString ProgramFolderOf(const char* programPath) {
  EngineString folder(programPath ? programPath : "");
  // The loop stops at index 1, so a separator at index 0 is kept: "/prog" stays "/prog", and
  // "/usr/bin/prog" gives "/usr/bin".
  for (int i = folder.Length() - 1; i >= 1; --i) {
    int c = folder.CharAt(i);
    if (c == '/' || c == '\\') {
      folder.Truncate(i);
      break;
    }
  }
  return folder;
}

double ReadClockMs() { return PlatformClockMs(); }

double MonotonicClockMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // A monotonic reading, unaffected by changes to the wall clock.
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void StartEngineClock() {
  double now = ReadClockMs();
  FrameClock.current = now;
  FrameClock.previous = now;
  ClockStartOffset = now;
}

void AdvanceFrameClock() {
  FrameClock.previous = FrameClock.current;
  FrameClock.current = ReadClockMs();
}

double GetFrameTime() {
  double d = FrameClock.current - FrameClock.previous;
  // A zero or negative interval, such as two frames in the same clock tick, answers 1 ms, so
  // callers dividing by it never divide by zero.
  return d > 0 ? d : 1;
}

double GetTimerMs() { return ReadClockMs() - ClockStartOffset; }

void SleepMs(double ms) {
  int n = morvane::ToInt(ms);
  if (n <= 0) return;
  // The time left is written back into left, so an interrupted sleep resumes with only what
  // remains: 1500 gives 1 s and 500000000 ns.
  timespec left{n / 1000, static_cast<long>(n % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Blanks split arguments except inside quotes, and quotes themselves are dropped: x "a b" c gives
// x, a b, c. Backslashes are literal except before a quote, where each pair gives one backslash
// and an odd one escapes the quote, so three backslashes and a quote give \".
std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> args;
  if (!text) return args;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t slashes = 0;
        while (*p == '\\') ++slashes, ++p;
        if (*p == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (*p == '"') {
        quoted = !quoted;
        ++p;
      } else {
        arg += *p++;
      }
    }
    // An argument written only as "" is kept as an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

double RunProgram(const EngineString& command, double wait, double show, double& exitCode) {
  return PlatformRunProgram(command.CStr(), wait, show, exitCode);
}

double RunProgramWithoutShell(const char* command, double wait, double show, double& exitCode) {
  (void)show;  // the show state of a window has no meaning for a Linux process
  exitCode = 0;
  std::vector<std::string> args = SplitCommandLine(command);
  if (args.empty()) return 0;
  std::vector<char*> argv;
  // argv points into args, which outlives the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the standard streams go to the new program, none of our own files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // posix_spawnp looks the first argument up on PATH and passes this process's environment.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // When spawning fails the answer is 0, with exitCode 0.
  if (rc != 0) return 0;

  if (wait == 0) {
    // Nobody asks for the status later: reap the process when it ends so it
    // does not linger as a zombie.
    try {
      std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the process still runs, it is only not reaped.
    }
    return 1;
  }
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // exitCode is the program's exit status, or 128 plus the signal number when a signal ended it:
  // signal 9 gives 137.
  if (r == pid) {
    if (WIFEXITED(status))
      exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      exitCode = 128 + WTERMSIG(status);
  }
  return 1;
}

void OpenConsole() {
  // The descriptors under the streams are replaced, not the streams
  // themselves, so a terminal that cannot be opened leaves both as they were.
  int in = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return;
  int out = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    close(in);
    return;
  }
  // Pending output is flushed to the old descriptor before it is replaced.
  std::fflush(stdout);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  close(in);
  close(out);
  // End-of-file and error flags from the old streams are cleared so the streams can be used on the
  // terminal.
  std::clearerr(stdin);
  std::clearerr(stdout);
}

uint32_t GetMainWindow() { return PlatformMainWindowHandle(); }
