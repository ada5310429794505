#!/usr/bin/env bash
# Installs the Debian packages listed in .ci/apt-packages that are missing. Runs apt-get as root,
# or through sudo for a normal user.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v '^\s*#' .ci/apt-packages | grep -v '^\s*$')
missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
# apt's own output goes to a log: a few hundred lines of it would bury what the job says.
log=${TMPDIR:-/tmp}/qelda-apt.log
echo "Installing ${#missing[@]} Debian packages (log $log): ${missing[*]}"
if ! { "${as_root[@]}" apt-get update &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "installing the Debian packages failed; the whole log is $log" >&2
  exit 1
fi
