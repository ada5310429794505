#!/usr/bin/env bash
# Builds the programs in build/ (as the main job does) and makes the Debian packages of the suite
# in out/packages: libqelda1, libqelda-dev, qelda and qelda-servers (see cmake/packaging.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh apps
rm -rf out/packages
echo "== Making the Debian packages (cpack -G DEB)"
# cpack's own output (with its note that the components have no soname version) goes to a log.
mkdir -p out
if ! (cd build && cpack -G DEB -B "$PWD/../out/packages") >out/packages.log 2>&1; then
  tail -n 30 out/packages.log >&2
  echo "cpack failed; its whole log is out/packages.log" >&2
  exit 1
fi
rm -rf out/packages/_CPack_Packages
echo "== Packages in out/packages:"
ls -1 out/packages/*.deb
