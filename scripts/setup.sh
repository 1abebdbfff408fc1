#!/bin/bash
# Installs every Debian package listed in packages.txt, plus the FTP servers
# the tests start on loopback. Safe to run again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export DEBIAN_FRONTEND=noninteractive
PKGS=$(grep -v '^#' "$ROOT/packages.txt" | grep -v '^$' | tr '\n' ' ')
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
# Stop services that package installation may have started; tests run their own.
(service vsftpd stop || true) >/dev/null 2>&1
for service in apache2 apache-htcacheclean lighttpd; do
  (service "$service" stop || true) >/dev/null 2>&1
done
if [ -x "$ROOT/tests/peers/install_peers.sh" ]; then
  bash "$ROOT/tests/peers/install_peers.sh"
fi
