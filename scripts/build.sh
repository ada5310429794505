#!/usr/bin/env bash
# Configures the suite in build/ (Ninja, RelWithDebInfo, warnings are errors) and builds the given
# targets, all of them by default. The main job and the test command use this one configuration,
# so the test command after the main job compiles only what the main job left out.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELDA_WERROR=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
