#!/bin/bash
# The framework as a shared library: its name, what it exports, what it
# needs, and the program that needs it, in the build tree and installed.
#   library.sh LIBRARY [PROGRAM BUILD_DIR]
set -euo pipefail
lib=$1
program=${2:-}
build=${3:-}
fail() { echo "FAIL: $*"; exit 1; }
# Each tool's output is read whole before it is searched: `tool | grep -q`
# under pipefail fails at random when grep leaves early and the tool dies of
# SIGPIPE.
dynamic() { readelf -d "$1"; }

grep -q 'SONAME.*\[libPallonF\.so\.1\]' <<<"$(dynamic "$lib")" || fail "soname"
# Qt and the C++ runtime only: never the program's own libraries.
needed=$(readelf -d "$lib" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
for n in $needed; do
  case $n in
    libQt6Core.so.*|libQt6Gui.so.*|libQt6Widgets.so.*|libQt6DBus.so.*|libQt6Pdf.so.*|libgio-2.0.so.*|libglib-2.0.so.*|libgobject-2.0.so.*) ;;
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
  program_dynamic=$(dynamic "$program")
  grep -q 'NEEDED.*\[libPallonF\.so\.1\]' <<<"$program_dynamic" || fail "program does not need the library"
  grep -q '(RPATH)' <<<"$program_dynamic" || fail "program has no RPATH"
  grep -q "libPallonF.so.1 => $(dirname "$(readlink -f "$lib")")" <<<"$(ldd "$program")" || fail "build tree lookup"
fi
if [ -n "$build" ]; then
  dest=$(mktemp -d)
  trap 'rm -rf "$dest"' EXIT
  DESTDIR=$dest cmake --install "$build" --prefix /usr/local >/dev/null
  installed=$dest/usr/local
  libdir=$(cd "$installed" && ls -d lib*/libPallonF.so.1 | head -1)
  [ -n "$libdir" ] || fail "library not installed"
  grep -q 'RPATH.*\$ORIGIN/\.\./lib' <<<"$(dynamic "$installed/bin/tarvo-ftp")" || fail "installed RPATH"
  found=$(ldd "$installed/bin/tarvo-ftp" | sed -n 's/.*libPallonF\.so\.1 => \([^ ]*\).*/\1/p')
  [ "$(readlink -f "$found")" = "$(readlink -f "$installed/$libdir")" ] || fail "installed lookup: $found"
fi
echo "ok"
