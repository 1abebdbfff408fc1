#!/bin/bash
# The framework as a shared library: its name, what it exports, what it
# needs, and the program that needs it, in the build tree and installed.
#   library.sh LIBRARY [PROGRAM BUILD_DIR]
set -euo pipefail
lib=$1
program=${2:-}
build=${3:-}
fail() { echo "FAIL: $*"; exit 1; }

readelf -d "$lib" | grep -q 'SONAME.*\[libPallonF\.so\.1\]' || fail "soname"
# Qt and the C++ runtime only: never the program's own libraries.
needed=$(readelf -d "$lib" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
for n in $needed; do
  case $n in
    libQt6Core.so.*|libQt6Gui.so.*|libQt6Widgets.so.*|libQt6DBus.so.*|libgio-2.0.so.*|libglib-2.0.so.*|libgobject-2.0.so.*) ;;
    libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*|ld-linux*.so.*) ;;
    *) fail "unexpected NEEDED $n" ;;
  esac
done
exports=$(nm -DC --defined-only "$lib")
for symbol in 'PallonModule::Compare(int)' 'NItem::CompareWithNodes(' 'NItemList::FilteredCountForModule(' \
              'PallonFVersionNumber' 'PallonFVersionString' 'StringByResolvingSymlinksAndAliases('; do
  grep -qF "$symbol" <<<"$exports" || fail "not exported: $symbol"
done
# Hidden by default: helpers of the implementation stay inside.
if grep -q 'ListEntries\|CopyWithLineFeeds\|tarvo::' <<<"$exports"; then fail "internal symbols exported"; fi

if [ -n "$program" ]; then
  readelf -d "$program" | grep -q 'NEEDED.*\[libPallonF\.so\.1\]' || fail "program does not need the library"
  readelf -d "$program" | grep -q '(RPATH)' || fail "program has no RPATH"
  ldd "$program" | grep -q "libPallonF.so.1 => $(dirname "$(readlink -f "$lib")")" || fail "build tree lookup"
fi
if [ -n "$build" ]; then
  dest=$(mktemp -d)
  trap 'rm -rf "$dest"' EXIT
  DESTDIR=$dest cmake --install "$build" --prefix /usr/local >/dev/null
  installed=$dest/usr/local
  libdir=$(cd "$installed" && ls -d lib*/libPallonF.so.1 | head -1)
  [ -n "$libdir" ] || fail "library not installed"
  readelf -d "$installed/bin/tarvo-ftp" | grep -q 'RPATH.*\$ORIGIN/\.\./lib' || fail "installed RPATH"
  found=$(ldd "$installed/bin/tarvo-ftp" | sed -n 's/.*libPallonF\.so\.1 => \([^ ]*\).*/\1/p')
  [ "$(readlink -f "$found")" = "$(readlink -f "$installed/$libdir")" ] || fail "installed lookup: $found"
fi
echo "ok"
