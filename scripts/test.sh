#!/usr/bin/env bash
# Builds everything and runs every test, in three stages:
#   1. the format check of the C and C++ sources (scripts/check_format.sh);
#   2. the g++ build (warnings are errors; the folder and flags of the main job, so only what it
#      left out is compiled) and every test, the fuzz corpora included;
#   3. a clang build with AddressSanitizer, UndefinedBehaviorSanitizer, assertions and libFuzzer,
#      which reruns every non-Qt test and gives each fuzz target QELDA_FUZZ_SECONDS (default 20).
# The sanitizer build compiles while the tests of stage 2 run: most of those wait on servers,
# sockets and child processes, and leave the processors to the compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh
export QT_QPA_PLATFORM=offscreen
# The listening test is checked by ear: its sound test starts a PulseAudio server of its own (with
# a null sink, on a private socket; root is fine) and records it with parec. Here it must run
# rather than be skipped.
export QELDA_REQUIRE_SOUND_SERVER=1
# The viewer's desktop test starts its own Xvfb, openbox and buses; here a missing piece fails it.
export QELDA_REQUIRE_DESKTOP=1

jobs=$(nproc)
fuzz_seconds="${QELDA_FUZZ_SECONDS:-20}"
stage_start=$SECONDS
stage_done() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

bash scripts/check_format.sh
stage_done "format check"

bash scripts/build.sh
stage_done "g++ build"

# -O1 with line tables keeps the build short and the reports readable; no NDEBUG, so every
# assert runs under the sanitizers and the fuzzers. clang's warnings are errors too.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQELDA_WERROR=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DQELDA_SANITIZE=ON -DQELDA_FUZZ=ON -DQELDA_QT=OFF -DQELDA_BENCH=OFF >/dev/null
asan_log=$(mktemp)
nice cmake --build build-asan --parallel "$jobs" >"$asan_log" 2>&1 &
asan_build=$!

status=0
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=$?
stage_done "g++ tests"
asan_status=0
wait "$asan_build" || asan_status=$?
stage_done "sanitizer build (rest)"
if [ "$status" -ne 0 ]; then
  echo "tests of the g++ build failed" >&2
  exit 1
fi
if [ "$asan_status" -ne 0 ]; then
  tail -n 60 "$asan_log" >&2
  echo "the sanitizer build failed" >&2
  exit 1
fi
rm -f "$asan_log"

(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 900)
stage_done "sanitizer tests"

# Each fuzz target runs on a fresh copy of its corpus; `jobs` targets at a time.
run_fuzzer() {
  local fuzzer=$1 corpus=$2 seconds=$3
  local work
  work=$(mktemp -d)
  if "build-asan/bin/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$corpus" \
    >"$work.log" 2>&1; then
    echo "$fuzzer: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$') runs"
    rm -rf "$work" "$work.log"
  else
    tail -n 40 "$work.log" >&2
    echo "fuzzer $fuzzer failed; its log is $work.log" >&2
    return 1
  fi
}
export -f run_fuzzer
if [ -s build-asan/fuzzers.list ]; then
  xargs -P "$jobs" -L 1 bash -c 'run_fuzzer "$0" "$1" '"$fuzz_seconds" <build-asan/fuzzers.list
fi
stage_done "fuzzing"
echo "All tests passed."
