#!/usr/bin/env bash
# Checks that every C and C++ source in the tree matches .clang-format. Files named in
# scripts/unformatted_files.txt predate the check and only warn; the list goes away once the
# tree has been formatted. Prints the command that fixes what fails.
set -euo pipefail
cd "$(dirname "$0")/.."

pending_list=scripts/unformatted_files.txt
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort)
fi
declare -A pending=()
if [ -f "$pending_list" ]; then
  while read -r name; do
    [ -n "$name" ] && [ "${name:0:1}" != "#" ] && pending["$name"]=1
  done <"$pending_list"
fi

# clang-format names each mismatch "<file>:<line>:<column>: warning: code should be
# clang-formatted"; the file names are what is wanted.
mismatching=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 clang-format --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: [a-z]*: code should be clang-formatted.*/\1/p' | sort -u)

failed=()
warned=0
while read -r name; do
  [ -n "$name" ] || continue
  if [ -n "${pending[$name]:-}" ]; then
    warned=$((warned + 1))
  else
    failed+=("$name")
  fi
done <<<"$mismatching"

if [ "$warned" -gt 0 ]; then
  echo "warning: $warned files listed in $pending_list do not match .clang-format yet"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "These files do not match .clang-format:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  echo "Fix them with: clang-format -i ${failed[*]}" >&2
  exit 1
fi
echo "Format check passed (${#files[@]} files)."
