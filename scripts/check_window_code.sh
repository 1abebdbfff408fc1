#!/bin/bash
# Checks the window folders for what belongs elsewhere: a protocol number
# (PROTOCOL_*) is the protocol table's (clients/ProtocolTable) and the
# engine's; the window folders ask the table what a protocol can do.
# Prints each line that breaks the rule; fails when any does.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
folders=(app window document addressbook browser transfers viewers localtools)
report="$(git ls-files -z --cached --others --exclude-standard -- "${folders[@]}" |
  { grep -z -E '\.(cpp|h)$' || true; } |
  { xargs -0 -r grep -n -E '\bPROTOCOL_[A-Z0-9_]+' || true; })"
if [ -n "$report" ]; then
  echo "$report"
  bad="$(printf '%s\n' "$report" | grep -c .)"
  echo "$bad line(s) name a protocol number; ask clients/ProtocolTable.h (CapabilitiesOf) instead" >&2
  exit 1
fi
echo "the window folders name no protocol number"
