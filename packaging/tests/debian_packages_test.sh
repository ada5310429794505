#!/usr/bin/env bash
# Builds the Debian packages from a finished build folder, runs lintian on them and checks what a
# machine would get, without installing anything here: the packages are unpacked with dpkg-deb
# into a scratch root (`dpkg --root` would run the maintainer scripts chrooted there, which needs a
# whole Debian system inside it), then their file lists, control fields and maintainer scripts are
# checked, the systemd units verified against that root, and a program built with pkg-config
# against the unpacked development package.
# Usage: debian_packages_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
declare -A deb
for package in libqelda1 libqelda-dev qelda qelda-servers; do
  deb[$package]="$work/out/${package}_${version}_${arch}.deb"
  [ -f "${deb[$package]}" ] || { ls "$work/out" >&2; fail "no package $package"; exit 1; }
done

# What each package must hold, and what must stay out of it.
root="$work/root"
mkdir -p "$root"
has() { # package path...
  local package=$1 list
  shift
  list=$(dpkg-deb -c "${deb[$package]}" | awk '{print $6}')
  for path in "$@"; do
    grep -qx "\./$path" <<<"$list" || fail "$package lacks /$path"
  done
}
lacks() { # package pattern
  if dpkg-deb -c "${deb[$1]}" | awk '{print $6}' | grep -E "$2"; then fail "$1 holds $2"; fi
}
has libqelda1 usr/lib/libpkg.so.1 usr/lib/libtesslink.so.1 usr/share/doc/libqelda1/copyright \
  usr/share/doc/libqelda1/changelog.gz
lacks libqelda1 '\.so$|include/'
has libqelda-dev usr/lib/libpkg.so usr/lib/libtesslink.so usr/include/qelda/pkg.h \
  usr/include/qelda/tesslink.h usr/lib/pkgconfig/qelda-pkg.pc usr/lib/pkgconfig/qelda-tesslink.pc
has qelda usr/bin/meridoc usr/bin/listentest usr/bin/pagehost usr/bin/pkgtool usr/bin/regsvr \
  usr/lib/libsorvane.so usr/share/applications/meridoc.desktop \
  usr/share/applications/listentest.desktop usr/share/mime/packages/qelda-mime.xml \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-qelda-package.svg
lacks qelda 'qelda_dbserver|libpkg\.so'
has qelda-servers usr/bin/qelda_dbserver usr/bin/qelda_materialserver usr/lib/libpelloq.so \
  lib/systemd/system/qelda-dbserver.service lib/systemd/system/qelda-materialserver.service \
  etc/qelda/dbserver.conf etc/qelda/materialserver.conf
for package in "${!deb[@]}"; do dpkg-deb -x "${deb[$package]}" "$root"; done

# Depends: the suite's library at this version, the libraries found by dpkg-shlibdeps, and what
# is loaded at run time without being linked.
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
for package in libqelda-dev qelda qelda-servers; do
  grep -q "libqelda1 (= $version)" <<<"$(depends $package)" || fail "$package: Depends lacks libqelda1"
done
for needed in libqt6widgets6 libqt6webenginecore6-bin qt6-qpa-plugins gstreamer1.0-plugins-good \
  fonts-wqy-microhei; do
  grep -q "$needed" <<<"$(depends qelda)" || fail "qelda: Depends lacks $needed"
done
for needed in libsqlite3-0 libqt6qml6 adduser; do
  grep -q "$needed" <<<"$(depends qelda-servers)" || fail "qelda-servers: Depends lacks $needed"
done
dpkg-deb --info "${deb[libqelda1]}" shlibs | grep -q "^libpkg 1 libqelda1" ||
  fail "libqelda1 has no shlibs entry for libpkg.so.1"

# The servers' maintainer scripts parse, and the settings are conffiles.
dpkg-deb -e "${deb[qelda-servers]}" "$work/control"
for script in postinst prerm postrm; do
  sh -n "$work/control/$script" || fail "$script does not parse"
done
diff <(sort "$work/control/conffiles") <(printf '%s\n' /etc/qelda/dbserver.conf /etc/qelda/materialserver.conf) ||
  fail "the settings are not conffiles"

# The units against the unpacked root, where their programs are looked up; the targets they
# name come from this machine's systemd.
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
systemd-analyze verify --root="$root" qelda-dbserver.service qelda-materialserver.service \
  >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }

# A program of one's own against the development package, through pkg-config alone.
cat >"$work/prog.c" <<'PROGRAM'
#include <pkg.h>
#include <tesslink.h>
int main(void) { return 0; }
PROGRAM
export PKG_CONFIG_PATH="$root/usr/lib/pkgconfig"
# shellcheck disable=SC2046
cc "$work/prog.c" -o "$work/prog" $(pkg-config --cflags --libs qelda-pkg qelda-tesslink) ||
  fail "building against qelda-pkg and qelda-tesslink"
libdir=$(pkg-config --variable=libdir qelda-pkg)
[ "$(cd "$libdir" && pwd -P)" = "$(cd "$root/usr/lib" && pwd -P)" ] ||
  fail "qelda-pkg.pc names the library folder $libdir"
pkg-config --libs qelda-pkg | grep -q -- "-lpkg" || fail "pkg-config --libs qelda-pkg lacks -lpkg"

# lintian: no errors (warnings are printed for the record).
lintian --tag-display-limit 0 "${deb[@]}" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed checks" >&2
  exit 1
fi
echo "the Debian packages hold what they must; lintian reports no errors"
