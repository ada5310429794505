#!/usr/bin/env bash
# The main job: builds the suite, packs the bundled sample material into a package with pkgtool,
# shows its members and description, unpacks it into out/sample-unpacked, and starts the
# listening test composer with its sample items.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh
bash scripts/build.sh

mkdir -p out
rm -rf out/sample-unpacked out/sample.pkg
build/bin/pkgtool pack samples/material out/sample.pkg --entry index.htm
# The library writes no [2.0] section; the viewer shows its title.
build/bin/pkgtool describe out/sample.pkg --subject 自然 --title 校园里的春天 --type 网页课件 \
  --keywords 春天,种子,观察 --text 从三月播种到五月开花，记录一粒种子的生长。
build/bin/pkgtool list out/sample.pkg
build/bin/pkgtool info out/sample.pkg
build/bin/pkgtool unpack out/sample.pkg out/sample-unpacked
echo "Unpacked into out/sample-unpacked:"
(cd out/sample-unpacked && find . -type f | sort)

# The listening test tool with its sample items, for a teacher at a desktop.
samples=build/bin/data/listentest/samples
echo "Listening test sample items: $samples"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the listening test composer (build/bin/listentest)..."
  build/bin/listentest &
else
  echo "No display here: start the composer at a desktop with build/bin/listentest"
fi
