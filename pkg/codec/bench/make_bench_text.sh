#!/usr/bin/env bash
# Writes 1 MiB of English text for codec_bench: the decompressed manual pages of section 1, or the
# licence texts when no manual pages are installed. Usage: make_bench_text.sh <output file>
set -euo pipefail
out="${1:?usage: $0 <output file>}"
size=$((1 << 20))
if compgen -G "/usr/share/man/man1/*.gz" >/dev/null; then
  find /usr/share/man/man1 -name '*.gz' | sort | xargs zcat 2>/dev/null | head -c "$size" >"$out" || true
else
  cat /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null | head -c "$size" >"$out" || true
fi
echo "wrote $(wc -c <"$out") bytes to $out"
