#!/usr/bin/env bash
# Builds everything and runs every test: the unit and integration tests and the fuzz corpora.
# With QELDA_SANITIZER_STAGE=1 it then makes a second build with AddressSanitizer/
# UndefinedBehaviorSanitizer and libFuzzer (clang) that reruns the non-Qt tests and gives each fuzz
# target a short run (QELDA_FUZZ_SECONDS each, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh

export QT_QPA_PLATFORM=offscreen

# The listening test is checked by ear: its sound test starts a PulseAudio server of its own (with
# a null sink, on a private socket; root is fine) and records it with parec. Here it must run
# rather than be skipped.
export QELDA_REQUIRE_SOUND_SERVER=1

bash scripts/build.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

if [ "${QELDA_SANITIZER_STAGE:-0}" != 1 ]; then
  echo "All tests passed."
  exit 0
fi

fuzz_seconds="${QELDA_FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQELDA_SANITIZE=ON -DQELDA_FUZZ=ON -DQELDA_QT=OFF -DQELDA_BENCH=OFF >/dev/null
cmake --build build-asan --parallel "$(nproc)"
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
if [ -s build-asan/fuzzers.list ]; then
  while read -r fuzzer corpus; do
    echo "fuzzing $fuzzer for ${fuzz_seconds}s"
    work=$(mktemp -d)
    status=0
    "build-asan/bin/$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$work" "$corpus" \
      >"$work.log" 2>&1 || status=$?
    grep -E 'stat::number_of_executed_units|ERROR|SUMMARY' "$work.log" || true
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$work.log" >&2
      echo "fuzzer $fuzzer failed" >&2
      exit 1
    fi
    rm -rf "$work" "$work.log"
  done < build-asan/fuzzers.list
fi
echo "All tests passed."
