#!/usr/bin/env bash
# The Windows stage: cross-builds the libraries for 32-bit Windows (build-win32, the deliverables)
# and checks their export tables, then runs the Windows side under Wine against the Linux build:
#   - pkg.dll, loaded by name by windows/pkg_driver.c, builds packages byte-identical to the
#     Linux library's from the same files (GBK member names included) and unpacks a Linux package;
#   - tesslink.dll, through tesscli.exe, logs into the Linux database server on a loopback address
#     of its own and prints the same query and bulk-fetch results as the Linux tesscli;
#   - the 1 MB prose timing of both packaged libraries (a figure, not a test).
# Wine runs the 32-bit build when this host can run 32-bit code (wine32); where it cannot, the
# same sources built for 64-bit Windows (build-win64) run under wine64 instead, and the script
# says so. Uses the Linux build in build/ (configured and built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stage_start=$SECONDS
stage_done() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
passed=0
failed=0
check() {  # check <name> <command...>: runs the command, counts and names the result
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

# ---- tools ---------------------------------------------------------------------------------
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
wanted=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 locales)
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
# 32-bit Wine only where the kernel runs 32-bit programs: probe with the i386 loader when present.
can_run_32=no
if [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  can_run_32=yes
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    "${as_root[@]}" dpkg --add-architecture i386
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine32:i386 >/dev/null
  fi
fi
stage_done "windows tools"

# ---- builds ---------------------------------------------------------------------------------
cross_build() {  # cross_build <folder> <toolchain>
  cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQELDA_WERROR=ON >/dev/null
  nice cmake --build "$1" --parallel "$(nproc)" >"$1/build.log" 2>&1 || {
    tail -n 40 "$1/build.log" >&2
    return 1
  }
}
cross_build build-win32 mingw-w64-i686.cmake
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELDA_WERROR=ON \
    -DQELDA_BENCH=OFF >/dev/null
fi
nice cmake --build build --parallel "$(nproc)" --target pkg tesscli qelda_dbserver >/dev/null
if [ "$can_run_32" = yes ]; then
  run_build=build-win32
  wine_program=/usr/lib/wine/wine
else
  echo "This host cannot run 32-bit programs: the checks under Wine use the 64-bit build."
  cross_build build-win64 mingw-w64-x86_64.cmake
  run_build=build-win64
  wine_program=/usr/lib/wine/wine64
fi
stage_done "windows builds"

# ---- the 32-bit DLLs' export tables -------------------------------------------------------------
export_tables() { (cd build-win32 && ctest --output-on-failure -R '_exported_symbols$' >/dev/null); }
check "export tables: exactly the listed names, undecorated" export_tables
# Every export was compiled as stdcall: the objects name it Name@N (callee pops N bytes).
all_stdcall() {
  local def=$1
  [ "$(grep -c '^  ' "$def")" -gt 0 ] && ! grep '^  ' "$def" | grep -qv '@[0-9]*$'
}
check "pkg.dll exports are stdcall" all_stdcall build-win32/pkg/pkg_import.def
check "tesslink.dll exports are stdcall" all_stdcall build-win32/tesslink/tesslink_import.def

# ---- Wine ---------------------------------------------------------------------------------------
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$root/$run_build/wineprefix" WINEDEBUG=-all
# The Chinese code page (936) comes from the Unix locale; a private copy serves hosts without it.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  if [ ! -d "$root/$run_build/locale/zh_CN.UTF-8" ]; then
    mkdir -p "$root/$run_build/locale"
    localedef -i zh_CN -f UTF-8 "$root/$run_build/locale/zh_CN.UTF-8" 2>/dev/null || true
  fi
  export LOCPATH="$root/$run_build/locale"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine_program" wineboot -i >/dev/null 2>&1 || true
fi
win() { LC_ALL=zh_CN.UTF-8 "$wine_program" "$@" 2>&1 | tr -d '\r'; }
winpath() { echo "Z:${1//\//\\}"; }
bin="$root/$run_build/bin"
stage_done "wine prefix"

# pkg: the same files and calls on both systems give the same package bytes.
mkdir -p "$work/src/图片"
printf '<html><body>课文一 春晓</body></html>\n' >"$work/src/课文.htm"
head -c 30000 /dev/urandom >"$work/src/图片/画.bin"
seq 1 4000 >"$work/src/list.txt"
members=(课文.htm 图片/画.bin list.txt)
gcc -O2 -o "$work/pkg_driver" windows/pkg_driver.c -ldl
"$work/pkg_driver" build/lib/libpkg.so pack "$work/linux.pkg" "$work/src" "${members[@]}"
win "$bin/pkg_driver.exe" "$bin/pkg.dll" pack "$(winpath "$work/win.pkg")" \
  "$(winpath "$work/src")" 课文.htm '图片\画.bin' list.txt || true
check "pkg.dll builds the Linux library's package bytes" cmp -s "$work/linux.pkg" "$work/win.pkg"
win "$bin/pkg_driver.exe" "$bin/pkg.dll" unpack "$(winpath "$work/linux.pkg")" \
  "$(winpath "$work/unpacked")" || true
check "pkg.dll unpacks a Linux package, GBK names included" diff -r "$work/src" "$work/unpacked"
stage_done "pkg under Wine"

# tesslink: the Linux server on a loopback address of its own.
address="127.0.$((RANDOM % 200 + 40)).$((RANDOM % 250 + 2))"
mkdir -p "$work/db"
build/bin/qelda_dbserver --address "$address" --database "$work/db/library.db" \
  --admin-password adm-win --demo-password demo-win --kdf-iterations 1000 >"$work/db/out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/db/out" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
compare_clients() {  # compare_clients <password> <tesscli arguments...>
  local password=$1
  shift
  # Both in Chinese: tesscli picks its language from the locale variables.
  LC_ALL=zh_CN.UTF-8 TESSCLI_PASSWORD=$password build/bin/tesscli -s "$address" -u teacher "$@" >"$work/linux.out" 2>&1 || true
  TESSCLI_PASSWORD=$password win "$bin/tesscli.exe" -s "$address" -u teacher "$@" >"$work/win.out" || true
  grep -q . "$work/linux.out" && cmp -s "$work/linux.out" "$work/win.out" ||
    { diff "$work/linux.out" "$work/win.out" | head -20 >&2; return 1; }
}
check "tesslink.dll: query and bulk fetch of Chinese titles" \
  compare_clients demo-win sql "SELECT id, title, subject FROM materials ORDER BY id"
check "tesslink.dll: Chinese text in the statement, a page of records" \
  compare_clients demo-win --fields 1,2 --from 1 --limit 3 sql \
  "SELECT title, subject, kind FROM materials WHERE kind = '网页' OR subject = '语文' ORDER BY id"
check "tesslink.dll: a refused login reports the server's message" \
  compare_clients wrong-password sql "SELECT 1"
stage_done "tesslink under Wine"

# The 1 MB prose timing: both libraries pack and unpack the same file.
python3 - "$work/prose.txt" <<'EOF'
import random, sys
words = ("the of and to a in is file option command output when with for this that by default "
         "program be are not or from each line text name value see also which may used if print "
         "set given number directory user system mode string first error returns standard").split()
rng = random.Random(7)
out, size, column = [], 0, 0
while size < 1 << 20:
    r = rng.getrandbits(32)
    word = words[(r % 48) * ((r >> 8) % 48) // 48]
    column += len(word) + 1
    out.append(word + (".\n" if column > 72 else " "))
    size += len(out[-1])
    column = 0 if column > 72 else column
open(sys.argv[1], "w").write("".join(out)[: 1 << 20])
EOF
echo "linux pkg:  $("$work/pkg_driver" build/lib/libpkg.so time "$work/prose.txt" 5)"
echo "wine pkg.dll: $(win "$bin/pkg_driver.exe" "$bin/pkg.dll" time "$(winpath "$work/prose.txt")" 5)"
stage_done "timing"

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
