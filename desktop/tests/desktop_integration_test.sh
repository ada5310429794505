#!/usr/bin/env bash
# Installs the build into a temporary prefix and asks the desktop's own tools about it: the menu
# entries validate, a .pkg file is a package by its name and by its "PKG" magic, a .med file is a
# material set, and both open with the viewer; then the same with the system's own MIME database
# beside ours (where other types claim "*.pkg" and "*.med"), through xdg-open as a plain X session
# without a desktop of its own runs it.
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

# With the system's database in the search path. Installed in a prefix of its own, a package of
# ours is ours by its magic, and an installer archive named *.pkg stays an archive.
[ -f /usr/share/mime/packages/freedesktop.org.xml ] || fail "the system's MIME database (shared-mime-info) is missing"
printf 'xar!\000\034\000\001' >"$work/installer.pkg"
printf 'MMD0\000\000\000\000' >"$work/tune.med"
export XDG_DATA_DIRS=$share:/usr/share
expect "sample.pkg, system beside" application/x-qelda-package "$(xdg-mime query filetype "$work/sample.pkg")"
expect "installer.pkg, system beside" application/x-xar "$(xdg-mime query filetype "$work/installer.pkg")"
# Installed with the system's types (prefix /usr, as the distribution's package does), the
# database is one: the material set's glob weight wins there too.
merged=$work/merged
mkdir -p "$merged/mime/packages" "$merged/applications"
cp /usr/share/mime/packages/*.xml "$merged/mime/packages/"
cp "$share/mime/packages/qelda-mime.xml" "$merged/mime/packages/"
cp "$share/applications/meridoc.desktop" "$merged/applications/"
update-mime-database "$merged/mime"
update-desktop-database "$merged/applications"
export XDG_DATA_DIRS=$merged
for file in sample.pkg lessons.med installer.pkg; do
  echo "$file: $(xdg-mime query filetype "$work/$file")"
done
expect "sample.pkg, one database" application/x-qelda-package "$(xdg-mime query filetype "$work/sample.pkg")"
expect "lessons.med, one database" application/x-qelda-material-set "$(xdg-mime query filetype "$work/lessons.med")"
expect "installer.pkg, one database" application/x-xar "$(xdg-mime query filetype "$work/installer.pkg")"

# xdg-open as on a plain X session: it runs the menu entry's command, here a stand-in viewer that
# writes down what it was given.
mkdir -p "$work/bin"
cat >"$work/bin/meridoc" <<EOF_VIEWER
#!/bin/sh
printf '%s\\n' "\$1" >>"$work/opened.log"
EOF_VIEWER
chmod +x "$work/bin/meridoc"
export PATH=$work/bin:$PATH DISPLAY=${QELDA_TEST_DISPLAY:-:97}
for file in sample.pkg lessons.med; do
  xdg-open "$work/$file" || fail "xdg-open $file"
done
expect "opened by xdg-open" "$work/sample.pkg $work/lessons.med" "$(tr '\n' ' ' <"$work/opened.log" | sed 's/ $//')"
