#!/bin/bash
# Journey: a file renamed and a file deleted on each side; the history
# window lists what was done and the trace never shows the password.
#
#   bash tests/e2e/rename_delete.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init rename-delete "$@"
need_peers vsftpd
skip "needs renaming and deleting in the panes, and the history and trace windows"
