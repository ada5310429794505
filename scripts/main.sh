#!/usr/bin/env bash
# The main job: builds the suite, packs the bundled sample material into a package with pkgtool,
# gives it a Chinese title, shows its members and description, unpacks it into out/sample-unpacked,
# starts the stand-in material web server (stopped when this script ends) and shows the demo
# user's network folder, starts the listening test composer with its sample items, opens the
# sample package in the viewer, and registers the viewer control and opens the server's demo page
# that embeds it in the page host.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Debian packages the suite needs (installed only when missing)"
bash scripts/install_packages.sh
# Only what this job runs: the programs, libraries and their data (target apps). The tests and
# benchmarks are left to scripts/test.sh, which builds them in the same folder.
echo "== Building the programs in build/ (programs in build/bin, libraries in build/lib)"
bash scripts/build.sh apps
echo "== The demo: results go to out/"

mkdir -p out
rm -rf out/sample-unpacked out/sample.pkg
build/bin/pkgtool pack samples/material out/sample.pkg --entry index.htm
# The library writes no [2.0] section; the viewer shows its title.
build/bin/pkgtool describe out/sample.pkg --subject 自然 --title 校园里的春天 --type 网页课件 \
  --keywords 春天,种子,观察 --text 从三月播种到五月开花，记录一粒种子的生长。
build/bin/pkgtool list out/sample.pkg
build/bin/pkgtool info out/sample.pkg
build/bin/pkgtool unpack out/sample.pkg out/sample-unpacked
echo "Unpacked into out/sample-unpacked:"
(cd out/sample-unpacked && find . -type f | sort)

# The stand-in material web server on a free port of 127.0.0.1, with a freshly seeded demo (user
# "teacher", password $QELDA_MATERIAL_DEMO_PASSWORD, else "qelda"). It is stopped at the end.
rm -rf out/materialserver
build/bin/qelda_materialserver 127.0.0.1:0 out/materialserver >out/materialserver.log 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q 'listening on' out/materialserver.log && break
  kill -0 "$server_pid" 2>/dev/null || { cat out/materialserver.log >&2; exit 1; }
  sleep 0.1
done
server_url=$(sed -n 's/.*listening on \(http:[^ ]*\) .*/\1/p' out/materialserver.log)
echo "Material server: $server_url (log out/materialserver.log)"
demo_password=${QELDA_MATERIAL_DEMO_PASSWORD:-qelda}
echo "The demo user's network folder (root, then the folder 语文):"
curl -sfG "${server_url}qumax/collect/GetPkg.asp" --data-urlencode Username=teacher \
  --data-urlencode "Password=$demo_password" | iconv -f GB18030 -t UTF-8
echo
curl -sf "${server_url}qumax/collect/GetPkg.asp?Username=teacher&dirname=%D3%EF%CE%C4" |
  iconv -f GB18030 -t UTF-8
echo

# The listening test tool with its sample items, for a teacher at a desktop.
samples=build/bin/data/listentest/samples
echo "Listening test sample items: $samples"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the listening test composer (build/bin/listentest)..."
  build/bin/listentest &
else
  echo "No display here: start the composer at a desktop with build/bin/listentest"
fi

# The package viewer with the sample package. Without a display it runs offscreen and saves a
# picture of its window. Qt WebEngine's sandbox refuses to run as root (as in CI).
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the sample package in the viewer (build/bin/meridoc out/sample.pkg)..."
  build/bin/meridoc out/sample.pkg &
else
  echo "No display here: the viewer opens the sample package offscreen..."
  rm -f out/meridoc-sample.png
  QT_QPA_PLATFORM=offscreen QELDA_MERIDOC_SCREENSHOT=out/meridoc-sample.png \
    QELDA_MERIDOC_EXIT_AFTER_SCREENSHOT=1 timeout 180 build/bin/meridoc out/sample.pkg 2>&1 |
    grep -a 'meridoc:' || true
  if [ -s out/meridoc-sample.png ]; then
    echo "Viewer screenshot: out/meridoc-sample.png"
  else
    echo "The viewer saved no screenshot" >&2
  fi
fi

# The viewer control in a page of the material server: register the control in this user's
# registry store (the build and the install register nothing by themselves), then open the demo
# page that embeds it in the page host. Without a display the host runs offscreen and saves a
# picture of its window.
if [ -f build/lib/libsorvane.so ]; then
  build/bin/regsvr build/lib/libsorvane.so
  demo_page="${server_url}demo/control-relative.htm"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Opening $demo_page in the page host (the material server runs until it is closed)..."
    build/bin/pagehost "$demo_page"
  else
    echo "No display here: the page host opens $demo_page offscreen..."
    rm -f out/pagehost-demo.png
    QT_QPA_PLATFORM=offscreen QELDA_PAGEHOST_SCREENSHOT=out/pagehost-demo.png \
      QELDA_PAGEHOST_EXIT_AFTER_SCREENSHOT=1 timeout 180 build/bin/pagehost "$demo_page" 2>&1 |
      grep -a 'pagehost:' || true
    if [ -s out/pagehost-demo.png ]; then
      echo "Page host screenshot: out/pagehost-demo.png"
    else
      echo "The page host saved no screenshot" >&2
    fi
  fi
else
  echo "The viewer control (build/lib/libsorvane.so) is not built: the page host demo is skipped"
fi
echo "== Done. In out/: sample.pkg and sample-unpacked/, materialserver.log, and without a display"
echo "   the screenshots meridoc-sample.png and pagehost-demo.png. Programs: build/bin/."
