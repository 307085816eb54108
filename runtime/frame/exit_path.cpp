/*
 * Keeps three process-wide flags so that the engine is shut down once per start-up and exit() is
 * entered at most once. Begin registers the exit handler and clears the finished mark. FinishOnce
 * and ShutdownOnce claim that mark before calling ShutdownEngine. EndProcess marks the process as
 * exiting before it calls exit().
 */
#include "exit_path.h"

#include <cstdio>
#include <cstdlib>

#include "input_device.h"
#include "net/net_session.h"
#include "runtime/binding.h"
#include "runtime/error_log.h"
#include "runtime/error_state.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "sound_device.h"

namespace exit_path {
namespace {

bool finishing = false;
bool processExiting = false;
bool handlerRegistered = false;

void WriteEndReport() {
  if (!PlatformDebugMode()) return;
  AppendErrorLog("-End On Line");
  AppendErrorLogFormat("%d", morvane::ToInt(Errors.code));
  AppendErrorLogFormat("%d", morvane::WrapSub(morvane::ToInt(Errors.errorLine), 1));
  AppendErrorLogFormat("%d", morvane::ToInt(Errors.sourceLine));
  AppendErrorLogFormat("%d", morvane::ToInt(Errors.sourcePosition));
}

}  // namespace

void Begin(void (*atProcessExit)()) {
  if (!handlerRegistered) {
    std::atexit(atProcessExit);
    handlerRegistered = true;
  }
  finishing = false;
}

bool Finished() { return finishing; }
bool Exiting() { return processExiting; }
void MarkExiting() { processExiting = true; }

void FinishOnce() {
  // The mark is set before ShutdownEngine runs, so a call that arrives during the shutdown, such
  // as from the exit handler, returns at once.
  if (finishing) return;
  finishing = true;
  ShutdownEngine();
  WriteEndReport();
}

void ShutdownOnce() {
  if (finishing) return;
  finishing = true;
  ShutdownEngine();
}

void EndProcess(int status) {
  std::fflush(stdout);
  // On a second call, for example from inside an exit handler, exit() is not entered again; _Exit
  // leaves without running the handlers or static destructors.
  if (processExiting) std::_Exit(status);
  processExiting = true;
  std::exit(status);
}

void ReleaseServicesAfterRenderer() {
  if (Input) {
    Input->Close();
    delete Input;
    Input = nullptr;
  }
  ReleaseSoundObjects();
  ShutdownNetSession();
  if (MediaPackRecord || MusicPackRecord) ReleaseMediaArchives();
}

}  // namespace exit_path
