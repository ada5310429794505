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

# The package viewer with the sample package. Without a display it runs offscreen and saves a
# picture of its window. Qt WebEngine's sandbox refuses to run as root (as in CI).
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the sample package in the viewer (build/bin/meridoc out/sample.pkg)..."
  build/bin/meridoc out/sample.pkg &
else
  echo "No display here: the viewer opens the sample package offscreen..."
  rm -f out/meridoc-sample.png
  QT_QPA_PLATFORM=offscreen QELDA_MERIDOC_SCREENSHOT=out/meridoc-sample.png \
    QELDA_MERIDOC_EXIT_AFTER_SCREENSHOT=1 timeout 180 build/bin/meridoc out/sample.pkg 2>&1 |
    grep -a 'meridoc:' || true
  if [ -s out/meridoc-sample.png ]; then
    echo "Viewer screenshot: out/meridoc-sample.png"
  else
    echo "The viewer saved no screenshot" >&2
  fi
fi
