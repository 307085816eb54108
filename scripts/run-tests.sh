#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build and the
# sanitizer build (ASan + UBSan) run the whole suite, the networking tests run
# again under ThreadSanitizer, every fuzz target runs briefly and every
# benchmark once. Exits non-zero on any failure.
set -uo pipefail

usage() {
  cat <<'USAGE'
usage: bash scripts/run-tests.sh

Installs the Debian packages the project needs (scripts/install-deps.sh),
then builds and tests everything, in this order:
  build/plain  Release build: every test
  build/asan   AddressSanitizer + UndefinedBehaviorSanitizer: every test
  build/tsan   ThreadSanitizer: the networking tests
  build/fuzz   every fuzz target, briefly (FUZZ_SECONDS, default 10)
  build/arm    ARM cross-build: its tests under the qemu-arm emulator,
               then the program for the console itself
  every benchmark once, quickly (figures only)
It starts an Xvfb of its own when DISPLAY is not set (or CI=true), and
keeps each build's and each test run's whole output in build/logs/. The
builds run CMAKE_BUILD_PARALLEL_LEVEL jobs when it is set, else one a
core. The last line reads "summary: N passed, N failed, N skipped"; the
tests that were skipped or disabled are named above it, and a build that
registers no test counts as failed. The exit status is 0 only when nothing
failed.

It takes no arguments. To run one test or a group after a run, ask ctest
in the build that has it, for example:
  ctest --test-dir build/plain -R 'ScoreTrace'
  ctest --test-dir build/plain -L net
  ctest --test-dir build/plain -N          (lists the tests)
Before any run (a fresh clone), build the plain build alone as this
command does, then ask ctest in it:
  bash scripts/install-deps.sh
  cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build/plain
USAGE
}
case $# in
  0) ;;
  *)
    if [ "$1" = "--help" ] || [ "$1" = "-h" ]; then usage; exit 0; fi
    echo "run-tests: unknown argument: $1" >&2
    usage >&2
    exit 2
    ;;
esac

cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# The builds take the job count the user set for CMake builds, else one a
# core (an explicit -j would override the setting).
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

bash scripts/install-deps.sh || exit 1
mkdir -p "$root/build/logs"

# A display for the window and pixel tests: Mesa's software OpenGL under Xvfb.
# The server must not reset when its last client leaves: SDL 1.2 opens the
# display twice in a row, and the second open fails while a reset is under
# way.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
  # The server picks a display number that no other server holds and writes
  # it once it is ready to take clients, so the tests never talk to another
  # server's windows, focus and keys.
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displayfile" >"$root/build/logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
  number=""
  for _ in $(seq 300); do
    # The number is whole once its line has ended.
    if [ "$(wc -l <"$displayfile")" -ge 1 ]; then number=$(tr -dc '0-9' <"$displayfile"); break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$displayfile"
  if [ -z "$number" ] || ! DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
    echo "run-tests: the X server for the display tests did not start (its output: build/logs/xvfb.log)"
    exit 1
  fi
  export DISPLAY=":$number"
fi
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

passed=0
failed=0
skipped=0
skipped_names=()
status=0
logdir="$root/build/logs"
mkdir -p "$logdir"

run_ctest() {  # name builddir [ctest args]
  local name=$1 dir=$2
  shift 2
  echo "=== tests: $name"
  # A bound on the whole run, so a test that hangs cannot hold CI for good. A
  # build that registers no test fails rather than passing on nothing.
  (cd "$dir" && timeout -k 30 1800 ctest -j"$jobs" --no-tests=error --output-on-failure --timeout 600 "$@") 2>&1 \
    | tee "$logdir/ctest-$name.log"
  local rc=${PIPESTATUS[0]}
  # Only ctest's own closing lines count: they follow every test's output,
  # which may hold lines that look like them (this script's own test prints
  # a stand-in's), so what comes before the last summary line is not read.
  local counts
  counts=$(awk '
    /tests passed, [0-9]+ tests? failed out of [0-9]+/ { summary = $0; n = 0; inlist = 0; next }
    summary != "" && /^The following tests did not run:/ { inlist = 1; next }
    inlist && /^[ \t]+[0-9]+ - .* \((Skipped|Disabled)\)[ \t]*$/ { names[n++] = $0; next }
    { inlist = 0 }
    END {
      if (summary == "") exit
      print summary
      for (i = 0; i < n; i++) print names[i]
    }' "$logdir/ctest-$name.log")
  if [ -z "$counts" ]; then
    # No summary: ctest found no test, or it was ended before it could say.
    echo "run-tests: $name: ctest gave no summary (see build/logs/ctest-$name.log)"
    failed=$((failed + 1))
    status=1
    return
  fi
  local line total fail
  line=$(head -n 1 <<<"$counts")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  # ctest counts a skipped test among the passed ones, and leaves a disabled
  # one out of its total: both are counted apart here, and named, so that
  # neither reads as a pass.
  local entry n kind skips=0
  while IFS= read -r entry; do
    n=$(sed -E 's/^[ \t]*[0-9]+ - (.*) \((Skipped|Disabled)\)[ \t]*$/\1/' <<<"$entry")
    kind=$(sed -E 's/.*\((Skipped|Disabled)\)[ \t]*$/\1/' <<<"$entry")
    if [ "$kind" = Skipped ]; then
      skips=$((skips + 1))
      skipped_names+=("$name: $n")
    else
      skipped_names+=("$name: $n (disabled)")
    fi
    skipped=$((skipped + 1))
  done < <(tail -n +2 <<<"$counts")
  passed=$((passed + total - fail - skips))
  failed=$((failed + fail))
  [ "$rc" -eq 0 ] || status=1
}

# Every build takes warnings as errors, so no new warning reaches a user.
build() {  # dir [cmake args]
  local dir=$1 name
  name=$(basename "$dir")
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >"$logdir/configure-$name.log" 2>&1 \
    || { cat "$logdir/configure-$name.log"; return 1; }
  cmake --build "$dir" -j"$build_jobs" >"$logdir/build-$name.log" 2>&1
  local rc=$?
  if [ "$rc" -eq 0 ]; then
    tail -n 3 "$logdir/build-$name.log"
  else
    # The first failure with its messages (the whole log stays in build/logs).
    grep -m 1 -A 80 '^FAILED:' "$logdir/build-$name.log" || tail -n 40 "$logdir/build-$name.log"
  fi
  return "$rc"
}

# 1. Plain build, in the configuration the game command builds: the whole
# suite.
if build build/plain -DCMAKE_BUILD_TYPE=Release; then
  run_ctest plain build/plain
else
  echo "plain build failed"; status=1
fi

# 2. ASan + UBSan: the whole suite.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if build build/asan -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=address -DMORVANE_BENCH=OFF; then
  run_ctest asan build/asan -LE gui
  # The display tests start the OpenGL driver's and SDL's threads, and the leak
  # checker's stop-the-world pass at exit is unreliable with them on this kind
  # of machine (it can crash after the test passed): they run without it, and
  # every other sanitizer check stays on.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 run_ctest asan-gui build/asan -L gui
else
  echo "sanitizer build failed"; status=1
fi

# 3. ThreadSanitizer: the networking tests.
if build build/tsan -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=thread -DMORVANE_BENCH=OFF -DMORVANE_PROGRAMS=OFF; then
  if [ -n "$(cd build/tsan && ctest -N -L net | grep -E 'Total Tests: [1-9]')" ]; then
    TSAN_OPTIONS=halt_on_error=1 run_ctest tsan build/tsan -L net
  fi
else
  echo "thread-sanitizer build failed"; status=1
fi

# 4. Fuzz targets, each for a short bounded time, as many at once as there
# are cores (each runs on one).
fuzz_seconds=${FUZZ_SECONDS:-10}
fuzz_one() {  # target
  local f=$1 name corpus
  name=$(basename "$f" | sed 's/^fuzz_//')
  corpus="$root/build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  if "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$corpus" "${seeds[@]}" >"$logdir/fuzz-$name.log" 2>&1; then
    echo "=== fuzz: $name (${fuzz_seconds}s): passed"
    echo passed >"$logdir/fuzz-$name.result"
  else
    { echo "=== fuzz: $name (${fuzz_seconds}s): FAILED"; tail -n 40 "$logdir/fuzz-$name.log"; }
    echo failed >"$logdir/fuzz-$name.result"
  fi
}
if build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_FUZZ=ON -DMORVANE_PROGRAMS=OFF \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
  rm -f "$logdir"/fuzz-*.result
  # Only the fuzzers' own processes are waited for: the X server runs in the
  # background of this script too.
  fuzz_pids=()
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] || continue
    while [ "$(jobs -rp | grep -cxF -f <(printf '%s\n' "${fuzz_pids[@]:-none}"))" -ge "$jobs" ]; do
      sleep 0.2
    done
    fuzz_one "$f" &
    fuzz_pids+=($!)
  done
  [ ${#fuzz_pids[@]} -gt 0 ] && wait "${fuzz_pids[@]}"
  for r in "$logdir"/fuzz-*.result; do
    [ -f "$r" ] || continue
    if [ "$(cat "$r")" = passed ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); status=1
    fi
  done
else
  echo "fuzz build failed"; status=1
fi

# 5. The handheld's processor: the portable libraries and the handheld
# program cross-built for 32-bit ARM without warnings, their tests run under
# user-mode emulation (the program's own end-to-end test included, on the
# simulated console). Four tests stay out there because the emulator, not the
# code, cannot do what they check: it runs posix_spawn's child as a plain
# fork, so a program that cannot start is seen as started and ending with
# 127; it redirects only some file calls into the sysroot, so the path the
# loader reports for a library cannot be copied; and it cannot execute a
# guest program again from inside one, which the two death tests that must
# start afresh (the mixer's thread is running) need. Then the program for
# the console itself (the real device layer) is built; it cannot run here.
arm_sysroot="$root/build/arm-sysroot"
arm_emulator_limits='^(LibraryBinder.TriesTheCallersOwnSpellingBeforeTheLowerCaseOne|RunProgramTest.AProgramThatCannotStartGivesZeroAndStatusZero|HandheldProgram.VolumeChordEndsOnlyWhileEscapeEnds|HandheldProgram.ExitFromElsewhereHandsTheConsoleBackOnce)$'
arm_flags=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabi.cmake" -DMORVANE_ARM_SYSROOT="$arm_sysroot"
           -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_DESKTOP=OFF -DMORVANE_BENCH=OFF
           -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# The two ARM builds compile most sources alike: the second takes them from
# a compiler cache that the first fills.
if command -v ccache >/dev/null 2>&1; then
  # Paths stay absolute (tests find their pictures beside their sources).
  export CCACHE_DIR="$root/build/ccache" CCACHE_NOHASHDIR=1
  arm_flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if bash scripts/arm-sysroot.sh "$arm_sysroot" >"$logdir/arm-sysroot.log" 2>&1; then
  if build build/arm "${arm_flags[@]}"; then
    SDL_AUDIODRIVER=dummy run_ctest arm build/arm -E "$arm_emulator_limits"
  else
    echo "ARM build failed"; status=1
  fi
  echo "=== ARM program for the console"
  if cmake -S "$root" -B build/arm-console -G Ninja "${arm_flags[@]}" -DMORVANE_GP2X_REAL=ON -DMORVANE_TESTS=OFF \
       >"$logdir/configure-arm-console.log" 2>&1 \
     && cmake --build build/arm-console -j"$build_jobs" --target blastwick-gp2x 2>&1 | tail -n 5 \
     && kind=$(file build/arm-console/handheld/blastwick-gp2x) && echo "$kind" \
     && [[ "$kind" == *"ELF 32-bit LSB"*"ARM"* ]]; then
    passed=$((passed + 1))
  else
    cat "$logdir/configure-arm-console.log" | tail -n 20
    echo "ARM console program failed"; failed=$((failed + 1)); status=1
  fi
else
  cat "$logdir/arm-sysroot.log"; echo "ARM sysroot failed"; status=1
fi

# 6. Every benchmark once, quickly (figures are printed, nothing is asserted).
for b in build/plain/bench/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "=== benchmark: $(basename "$b")"
  if "$b" --benchmark_min_time=0.01 >"$logdir/$(basename "$b").log" 2>&1; then
    tail -n 30 "$logdir/$(basename "$b").log"
    passed=$((passed + 1))
  else
    tail -n 30 "$logdir/$(basename "$b").log"
    echo "benchmark $(basename "$b") failed"
    failed=$((failed + 1)); status=1
  fi
done

echo
if [ ${#skipped_names[@]} -gt 0 ]; then
  echo "skipped (the README says which skips are expected):"
  printf '  %s\n' "${skipped_names[@]}"
fi
echo "summary: $passed passed, $failed failed, $skipped skipped"
exit $status
