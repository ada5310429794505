#!/usr/bin/env bash
# The main job: builds the suite, packs the bundled sample material into a package with pkgtool,
# shows its members and description, and unpacks it into out/sample-unpacked.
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
