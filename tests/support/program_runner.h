// Starts a program of this build from a test's child process. A build for
// another processor runs its tests under an emulator, and the programs they
// start must run under it too: the build then names the emulator's command
// (MORVANE_PROGRAM_EMULATOR, its words separated by '|'), which goes first.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_folder.h"

namespace test_support {

// Replaces the calling process with the program and its arguments; returns
// only when the program could not be started.
inline void ExecProgram(const std::string& program, const std::vector<std::string>& args = {}) {
  std::vector<std::string> words;
#ifdef MORVANE_PROGRAM_EMULATOR
  std::string emulator = MORVANE_PROGRAM_EMULATOR;
  for (size_t start = 0; start <= emulator.size();) {
    size_t end = emulator.find('|', start);
    if (end == std::string::npos) end = emulator.size();
    if (end > start) words.push_back(emulator.substr(start, end - start));
    start = end + 1;
  }
#endif
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
}

// Waits up to `seconds` for a child process to end, and kills it when it has
// not by then. True when it ended by itself; status is what waitpid gave.
inline bool WaitForChild(pid_t pid, int seconds, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return done == pid;
}

// What a run of a program gave: whether it ended by itself in the time
// allowed, its exit status (-1 when a signal ended it) and what it wrote.
struct ProgramOutcome {
  bool ended = false;
  int status = -1;
  std::string out, err;
};

// Runs the program in a child process with the environment changed (an
// empty value removes the variable), its standard output and error going to
// "stdout.txt" and "stderr.txt" in the folder, for at most `seconds` of real
// time.
inline ProgramOutcome RunCapturingOutput(const std::string& program,
                                         const std::vector<std::pair<std::string, std::string>>& env,
                                         const std::string& folder, int seconds) {
  ProgramOutcome run;
  const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    ExecProgram(program);
    _exit(127);
  }
  int status = 0;
  run.ended = WaitForChild(pid, seconds, status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(out);
  run.err = ReadBytes(err);
  return run;
}

}  // namespace test_support
