#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
# The stages run side by side where they can:
#   release-build  Release: everything, the benchmarks and tools included so
#                  that they cannot rot, and the twins of asan-juce.
#   release-tests  all its tests at once but one: the window tests in
#                  parallel on one X server, those that send input one at a
#                  time on each of two others (tests/CMakeLists.txt), the
#                  playback tests on a real-time JACK server of their own.
#   asan           Debug with AddressSanitizer + UndefinedBehaviorSanitizer,
#                  without JUCE: the JUCE-free suites (DSP, chain, lock-free).
#   tsan           ThreadSanitizer, without JUCE: the lock-free hand-over suite.
#   asan-juce      ASan+UBSan twins of the engine suite, of the chain view's
#                  window tests and of the table of crafted song files, built
#                  with the release build in its tree against its own JUCE,
#                  which is so compiled only once.
#   realtime       the minute of real-time playback, alone once the others
#                  are done: it counts the JACK server's xruns, which any
#                  load on the machine can cause.
# Each stage writes build/logs/<stage>.log, printed when it fails; the script
# fails when any stage does, and ends with each stage's time.
set -euo pipefail
cd "$(dirname "$0")/.."

script_start=$(date +%s.%N)
jobs=$(nproc)
ctest_args=(--output-on-failure --no-tests=error -j "$jobs")
logs=build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.status

stages=()
declare -A stage_pid
servers=()
cleanup() {
  for pid in "${stage_pid[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# stage NAME COMMAND...: runs the command with errexit, its output in the
# stage's log, and records its status and times.
stage() {
  local name=$1
  shift
  stages+=("$name")
  local begin rc
  begin=$(date +%s.%N)
  echo "-- $name started"
  set +e
  (set -e; "$@") >"$logs/$name.log" 2>&1
  rc=$?
  set -e
  echo "$rc $begin $(date +%s.%N)" >"$logs/$name.status"
  echo "-- $name $([ "$rc" = 0 ] && echo done || echo "failed (exit $rc)"), $(seconds "$begin" "$(date +%s.%N)") s"
  return 0
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
# in_background NAME COMMAND...: the same beside the script, niced: the
# background stages are CPU-heavy, and the window tests and the real-time
# playback test must not wait for them.
in_background() {
  local name=$1
  shift
  stages+=("$name")
  set -m # its own process group, which cleanup can end whole
  (
    renice -n 15 -p "$BASHPID" >/dev/null
    stages=()
    stage "$name" "$@"
  ) &
  set +m
  stage_pid[$name]=$!
}
status() { [ -e "$logs/$1.status" ] && cut -d' ' -f1 "$logs/$1.status" || echo skipped; }

# start_xvfb BASE: an X server on the first free display number from BASE;
# sets started_display.
start_xvfb() {
  local n pid
  for ((n = $1; n < $1 + 100; n++)); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    # Up once its lock names it and its socket is there; gone at once when
    # another server took the number first.
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || break
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X${n}-lock")" = "$pid" ] && [ -S "/tmp/.X11-unix/X$n" ]; then
        servers+=("$pid")
        started_display=":$n"
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "no X server could be started" >&2
  return 1
}

# start_jackd NAME LOG: a JACK server on its dummy backend (real-time pacing,
# no sound card); its log names any client that made it miss a cycle.
start_jackd() {
  local name=$1 log=$2 rt
  if [ "$(id -u)" -eq 0 ]; then rt=(-R -P 70); else rt=(--no-realtime); fi
  rm -f "/dev/shm/jack_${name}_0_0" # a killed server leaves this and blocks a restart
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$name" "${rt[@]}" -d dummy -r 44100 -p 512 >"$log" 2>&1 &
  servers+=("$!")
  for _ in $(seq 100); do
    [ "$(JACK_DEFAULT_SERVER=$name jack_wait -c 2>/dev/null)" = running ] && return 0
    sleep 0.05
  done
  echo "JACK server $name did not start" >&2
  return 1
}

asan_suites() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLAN_WITH_JUCE=OFF \
    -DQUELLAN_BUILD_BENCH=OFF -DQUELLAN_BUILD_TOOLS=OFF -DQUELLAN_SANITIZER=address
  cmake --build build/asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan "${ctest_args[@]}"
}

tsan_suite() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLAN_WITH_JUCE=OFF \
    -DQUELLAN_BUILD_BENCH=OFF -DQUELLAN_BUILD_TOOLS=OFF -DQUELLAN_SANITIZER=thread
  cmake --build build/tsan -j "$jobs" --target quellan_lockfree_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan "${ctest_args[@]}" -L lockfree
}

release_build() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  # The sanitized twins too, so that asan-juce only runs them.
  cmake --build build/release -j "$jobs" --target all quellan_sanitized_tests
}

# Many of these open and close JACK clients side by side, and libjack 1.9.21
# can hang in jack_client_close: it stops the client's notification thread
# while that thread holds a lock the close then waits for (a notification of
# another client coming or going). A test that hangs so is run once more.
release_tests() {
  ctest --test-dir build/release "${ctest_args[@]}" --resource-spec-file "$input_resources" -E 'InRealTime$' \
    --timeout 120 --repeat after-timeout:2
}

realtime_test() {
  ctest --test-dir build/release --output-on-failure --no-tests=error -R 'InRealTime$'
}

# Windows that are destroyed while overlays still refer to them, and the
# engine. Leak checking is off: the X and font libraries JUCE loads at run
# time keep their caches to the end of the process. The real-time playback
# test is left out: under ASan the engine is slower than real time.
asan_juce_suites() {
  export JACK_DEFAULT_SERVER=$asan_jack
  cmake --build build/release -j "$jobs" --target quellan_sanitized_tests
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Side by side, the engine suite's long rendering tests in processes of
  # their own; the playback tests stay in one process, one at a time.
  local parts=() pids=() rc=0 i
  part() {
    parts+=("$1")
    shift
    "$@" >"$logs/asan-juce-${parts[-1]}.log" 2>&1 &
    pids+=($!)
  }
  part ui build/release/tests/quellan_ui_tests_asan
  part engine build/release/tests/quellan_engine_tests_asan --gtest_filter='-*InRealTime:EngineRestTest.*'
  part engine-rest-output build/release/tests/quellan_engine_tests_asan --gtest_filter='EngineRestTest.OutputIs*'
  part engine-rest build/release/tests/quellan_engine_tests_asan --gtest_filter='EngineRestTest.*-EngineRestTest.OutputIs*'
  part model build/release/tests/quellan_model_tests_asan
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { rc=1; echo "asan-juce ${parts[$i]} failed"; }
  done
  for i in "${!parts[@]}"; do cat "$logs/asan-juce-${parts[$i]}.log"; done
  return $rc
}

stage setup bash scripts/setup.sh
if [ "$(status setup)" != 0 ]; then
  cat "$logs/setup.log"
  exit 1
fi

# Off the critical path: niced, these take the cores that the release build
# leaves idle while its longest JUCE module compiles.
in_background asan asan_suites
if [ -d tests/lockfree ] && ls tests/lockfree/*.cpp >/dev/null 2>&1; then
  in_background tsan tsan_suite
fi

stage release-build release_build
if [ "$(status release-build)" = 0 ]; then
  # The shared display, where nothing moves the pointer (it rests in a
  # corner, off every test window), and the two displays of the input
  # tests, which CTest hands out one test at a time (tests/CMakeLists.txt).
  start_xvfb "${QUELLAN_DISPLAY_BASE:-$((90 + RANDOM % 100))}"
  export DISPLAY=$started_display
  xdotool mousemove 1599 1199
  input_displays=()
  for _ in 1 2; do
    start_xvfb $((${started_display#:} + 1))
    input_displays+=("$started_display")
  done
  QUELLAN_INPUT_DISPLAYS=$(IFS=,; echo "${input_displays[*]}")
  export QUELLAN_INPUT_DISPLAYS
  input_resources=$PWD/build/release/input-displays.json
  echo '{"version": {"major": 1, "minor": 0}, "local": [{"xinput": [{"id": "0", "slots": 1}, {"id": "1", "slots": 1}]}]}' \
    >"$input_resources"

  # The ASan engine suite plays too: on a server of its own, so that its
  # slow client never shows in the real-time test's xrun count.
  asan_jack="quellan-ci-asan-$$"
  start_jackd "$asan_jack" "$logs/jackd-asan.log"
  in_background asan-juce asan_juce_suites

  # The playback tests' server, real-time as root: the minute in real time
  # counts the xruns its log blames on a client, so it runs last, alone.
  export JACK_DEFAULT_SERVER="quellan-ci-$$"
  export QUELLAN_JACKD_LOG="$PWD/$logs/jackd.log"
  start_jackd "$JACK_DEFAULT_SERVER" "$QUELLAN_JACKD_LOG"
  stage release-tests release_tests
else
  stages+=(release-tests asan-juce)
fi

for name in "${!stage_pid[@]}"; do
  wait "${stage_pid[$name]}" || true
done
stage_pid=()
if [ "$(status release-build)" = 0 ]; then
  stage realtime realtime_test
else
  stages+=(realtime)
fi

failed=0
for name in "${stages[@]}"; do
  rc=$(status "$name")
  if [ "$rc" != 0 ] && [ "$rc" != skipped ]; then
    failed=1
    echo "== $name failed (exit $rc); its log, $logs/$name.log:"
    cat "$logs/$name.log"
    echo
  fi
done

# What each test stage ran, in its runner's own words, then the stage times.
echo "== Tests"
for name in "${stages[@]}"; do
  if grep -qE 'tests passed, [0-9]+ tests failed out of|^\[  (PASSED|FAILED)  \]' "$logs/$name.log" 2>/dev/null; then
    echo "$name:"
    grep -E 'tests passed, [0-9]+ tests failed out of|^\[  (PASSED|FAILED)  \] [0-9]+ test' "$logs/$name.log"
  fi
done
echo
printf '%-14s %7s %7s  %s\n' stage "start" "time" result
for name in "${stages[@]}"; do
  if [ -e "$logs/$name.status" ]; then
    read -r rc begin end <"$logs/$name.status"
    printf '%-14s %6ss %6ss  %s\n' "$name" "$(seconds "$script_start" "$begin")" "$(seconds "$begin" "$end")" \
      "$([ "$rc" = 0 ] && echo ok || echo "failed (exit $rc)")"
  else
    printf '%-14s %7s %7s  %s\n' "$name" - - skipped
  fi
done
printf '%-14s %7s %6ss\n' total "" "$(seconds "$script_start" "$(date +%s.%N)")"
# All stages' tests in one line: CTest's summaries, and GoogleTest's of the
# twins, which run without CTest.
{
  for name in "${stages[@]}"; do
    case $name in
      asan-juce) grep -hE '^\[  (PASSED|FAILED)  \] [0-9]+ test' "$logs/$name.log" 2>/dev/null ;;
      *) grep -hE 'tests passed, [0-9]+ tests failed out of' "$logs/$name.log" 2>/dev/null ;;
    esac
  done
} | awk '
  /tests failed out of/ { failed += $4; total += $NF }
  /PASSED/ { total += $4 }
  /FAILED/ { failed += $4; total += $4 }
  END { printf "tests: %d passed, %d failed\n", total - failed, failed }' || true
exit $failed
