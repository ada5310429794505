#!/usr/bin/env bash
# Installs the build into a temporary prefix and asks the desktop's own tools about it: the menu
# entries validate, a .pkg file is a package by its name and by its "PKG" magic, a .med file is a
# material set, and both open with the viewer.
# Usage: desktop_integration_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
share=$work/usr/share
for program in pkgtool qelda_materialserver qelda_dbserver; do
  [ -x "$work/usr/bin/$program" ] || fail "bin/$program was not installed"
done
[ -f "$share/qelda/materialserver/www/materials/sample.pkg" ] || fail "the material server's demo was not installed"

desktop-file-validate "$share/applications/meridoc.desktop" "$share/applications/listentest.desktop" \
  || fail "desktop-file-validate"
grep -qx 'Exec=meridoc %f' "$share/applications/meridoc.desktop" || fail "the viewer's Exec line"
[ -f "$share/icons/hicolor/scalable/mimetypes/application-x-qelda-package.svg" ] || fail "package icon"
# Only the prefix speaks: no desktop session, no user's or system's choices.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
  KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID XDG_MENU_PREFIX
export HOME=$work/home XDG_DATA_HOME=$share XDG_DATA_DIRS=$share XDG_CONFIG_HOME=$work/config \
  XDG_CONFIG_DIRS=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
update-mime-database "$share/mime"
update-desktop-database "$share/applications"

expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
  echo "ok: $1: $3"
}
expect "default for packages" meridoc.desktop "$(xdg-mime query default application/x-qelda-package)"
expect "default for material sets" meridoc.desktop "$(xdg-mime query default application/x-qelda-material-set)"

cp "$build/bin/data/materialserver/www/materials/sample.pkg" "$work/sample.pkg"
cp "$work/sample.pkg" "$work/sample-without-extension"
printf '\xd0\xa3\xd4\xb0\xc0\xef\xb5\xc4\xb4\xba\xcc\xec|C:\\\\mat\\\\sample.pkg\r\n' >"$work/lessons.med"
expect "sample.pkg" application/x-qelda-package "$(xdg-mime query filetype "$work/sample.pkg")"
expect "a package without extension, by magic" application/x-qelda-package \
  "$(xdg-mime query filetype "$work/sample-without-extension")"
expect "lessons.med" application/x-qelda-material-set "$(xdg-mime query filetype "$work/lessons.med")"
