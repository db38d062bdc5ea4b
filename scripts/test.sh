#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
#  1. Release: all tests (user-interface tests in a real window under Xvfb),
#     and the benchmarks and tools are built so that they cannot rot.
#  2. Debug with AddressSanitizer + UndefinedBehaviorSanitizer: the JUCE-free
#     suites (DSP, chain, lock-free), then the engine suite, the chain
#     view's window tests and the table of crafted song files.
#  3. ThreadSanitizer: the lock-free hand-over suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
ctest_args=(--output-on-failure --no-tests=error -j "$jobs")

# A private X server for the window tests; no display is needed otherwise.
xvfb_pid=
jackd_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null || true
}
trap cleanup EXIT
display_num=$((90 + RANDOM % 100))
while [ -e "/tmp/.X${display_num}-lock" ]; do display_num=$((display_num + 1)); done
Xvfb ":${display_num}" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":${display_num}"
for _ in $(seq 50); do
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break
  sleep 0.1
done

# A private JACK server on its dummy backend (real-time pacing, no sound
# card) for the playback tests; they skip without one. Its log names any
# client that made it miss a cycle.
export JACK_DEFAULT_SERVER="quellan-test-$$"
rm -f "/dev/shm/jack_${JACK_DEFAULT_SERVER}_0_0" # a killed server leaves this and blocks a restart
mkdir -p build
export QUELLAN_JACKD_LOG="$PWD/build/jackd.log"
if [ "$(id -u)" -eq 0 ]; then jack_rt=(-R -P 70); else jack_rt=(--no-realtime); fi
jackd -n "$JACK_DEFAULT_SERVER" "${jack_rt[@]}" -d dummy -r 44100 -p 512 >"$QUELLAN_JACKD_LOG" 2>&1 &
jackd_pid=$!
for _ in $(seq 100); do
  [ "$(jack_wait -c 2>/dev/null)" = running ] && break
  sleep 0.05
done

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
# The real-time playback test counts the JACK server's xruns, which every
# client of the server shares (the window tests' application is one): it
# runs alone, after the rest.
ctest --test-dir build/release "${ctest_args[@]}" -E 'InRealTime$'
ctest --test-dir build/release --output-on-failure --no-tests=error -R 'InRealTime$'

echo "== Debug ASan+UBSan build and tests (JUCE-free suites)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLAN_WITH_JUCE=OFF \
  -DQUELLAN_BUILD_BENCH=OFF -DQUELLAN_BUILD_TOOLS=OFF -DQUELLAN_SANITIZER=address
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan "${ctest_args[@]}"

echo "== Debug ASan+UBSan build of the engine suite and of the user-interface suite's chain view and flashing effect"
# Windows that are destroyed while overlays still refer to them. Leak
# checking is off: the X and font libraries JUCE loads at run time keep
# their caches to the end of the process.
cmake -S . -B build/asan-ui -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLAN_BUILD_BENCH=OFF -DQUELLAN_BUILD_TOOLS=OFF \
  -DQUELLAN_SANITIZER=address
cmake --build build/asan-ui -j "$jobs" --target quellan_ui_tests quellan_engine_tests quellan_model_tests
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/asan-ui/tests/quellan_ui_tests --gtest_filter='ChainPanel*:ChainSlider*:GainReductionMeter*:FlashingEffect*'
# Crafted and damaged song files through the import's decoders.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/asan-ui/tests/quellan_model_tests --gtest_filter='SongInput*'
# The real-time playback test is left out: under ASan the engine is slower than real time.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/asan-ui/tests/quellan_engine_tests --gtest_filter='-*InRealTime'

if [ -d tests/lockfree ] && ls tests/lockfree/*.cpp >/dev/null 2>&1; then
  echo "== ThreadSanitizer build and the lock-free suite"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLAN_WITH_JUCE=OFF \
    -DQUELLAN_BUILD_BENCH=OFF -DQUELLAN_BUILD_TOOLS=OFF -DQUELLAN_SANITIZER=thread
  cmake --build build/tsan -j "$jobs" --target quellan_lockfree_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan "${ctest_args[@]}" -L lockfree
fi
