#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds installed_client.c as C and as C++ against
# the installed headers and libraries with nothing but pkg-config's flags, and runs it.
# Usage: installed_headers_test.sh <build dir> <client source> <C compiler> <C++ compiler>
set -euo pipefail
build_dir=$1 source=$2 cc=$3 cxx=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >"$prefix/install.log"
pc_file=$(find "$prefix" -name qelda-pkg.pc)
[ -n "$pc_file" ] || { echo "qelda-pkg.pc was not installed" >&2; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc_file")
flags=$(pkg-config --cflags --libs qelda-pkg qelda-tesslink)
echo "pkg-config: $flags"
libdir=$(pkg-config --variable=libdir qelda-pkg)

"$cc" -std=c11 -Wall -Wextra -Werror "$source" $flags -o "$prefix/client_c"
"$cxx" -x c++ -std=c++17 -Wall -Wextra -Werror "$source" -x none $flags -o "$prefix/client_cxx"
for client in client_c client_cxx; do
  LD_LIBRARY_PATH="$libdir" "$prefix/$client" "$prefix/missing.pkg"
done

# Installed programs find the installed libraries by their own run path.
for program in pkgtool tesscli; do
  env -u LD_LIBRARY_PATH "$prefix/bin/$program" --help >/dev/null
done
echo "installed headers, libraries and programs work"
