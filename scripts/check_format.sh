#!/usr/bin/env bash
# Checks that every C and C++ source in the tree matches .clang-format. Prints the command that
# fixes what fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort)
fi

# clang-format names each mismatch "<file>:<line>:<column>: warning: code should be
# clang-formatted"; the file names are what is wanted.
mismatching=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 clang-format --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: [a-z]*: code should be clang-formatted.*/\1/p' | sort -u)

failed=()
while read -r name; do
  [ -n "$name" ] && failed+=("$name")
done <<<"$mismatching"

if [ ${#failed[@]} -gt 0 ]; then
  echo "These files do not match .clang-format:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  echo "Fix them with: clang-format -i ${failed[*]}" >&2
  exit 1
fi
echo "Format check passed (${#files[@]} files)."
