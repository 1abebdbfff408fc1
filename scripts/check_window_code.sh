#!/bin/bash
# Checks the window folders for what belongs elsewhere:
# - a protocol number (PROTOCOL_*) is the protocol table's
#   (clients/ProtocolTable) and the engine's; the window folders ask the
#   table what a protocol can do;
# - a localised string comes from services/NFormat.h's L(), not from a
#   helper of a file's own that looks it up.
# Prints what breaks a rule; fails when anything does.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

# The C++ files of the folders given, NUL-separated.
sources() {
  git ls-files -z --cached --others --exclude-standard -- "$@" | { grep -z -E '\.(cpp|h)$' || true; }
}

status=0
numbers="$(sources app window document addressbook browser transfers viewers localtools |
  { xargs -0 -r grep -n -E '\bPROTOCOL_[A-Z0-9_]+' || true; })"
if [ -n "$numbers" ]; then
  echo "$numbers"
  echo "these lines name a protocol number; ask clients/ProtocolTable.h (CapabilitiesOf) instead" >&2
  status=1
fi

helper='QString \w+\(const char\* \w+\)\s*\{\s*return QString::fromStdString\(PLocalization::LookupUTF8\(\w+\)\);\s*\}'
copies="$(sources app window document addressbook browser transfers viewers localtools services compare |
  { grep -z -v -x 'services/NFormat.cpp' || true; } | { xargs -0 -r grep -l -z -P "$helper" || true; })"
if [ -n "$copies" ]; then
  echo "$copies"
  echo "these files look strings up with a helper of their own; use L() of services/NFormat.h" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "the window folders name no protocol number and use L() for their strings"
exit "$status"
