#!/bin/bash
# Installs the FTP and SFTP servers the tests start on loopback, and the local test account.
# Run as root (scripts/setup.sh calls it). Safe to run again; quick when already done.
#
# vsftpd is installed as a normal package. proftpd and pure-ftpd conflict with it (each
# provides ftp-server), so their packages are unpacked into PEERS_DIR instead; the test
# helpers find them there (environment variable TARVO_PEERS_DIR, default /opt/tarvo-peers).
# proftpd's mod_sftp (from the same packages) is the second SFTP server of the tests.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
PEERS_DIR="${TARVO_PEERS_DIR:-/opt/tarvo-peers}"
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=test_account.conf
. "$HERE/test_account.conf"

# The installed packages (vsftpd and the libraries of the unpacked servers) are listed in
# packages.txt and installed by scripts/setup.sh before this runs; the packages unpacked
# into PEERS_DIR are listed in packages-unpacked.txt.
UNPACK_PKGS=$(grep -v '^#' "$HERE/../../packages-unpacked.txt" | grep -v '^$' | tr '\n' ' ')

# vsftpd's own service must not hold port 21 (nor start again at boot); the tests start
# their own instances on free loopback ports.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  (systemctl disable --now vsftpd || true) >/dev/null 2>&1
fi
(service vsftpd stop || true) >/dev/null 2>&1
(update-rc.d vsftpd disable || true) >/dev/null 2>&1
if command -v ss >/dev/null 2>&1 && ss -Hltnp 'sport = :21' 2>/dev/null | grep -q vsftpd; then
  echo "install_peers.sh: warning: a vsftpd service still listens on port 21" >&2
fi

# The same for OpenSSH's system service: the SFTP tests start their own sshd (SshPeer)
# with its own configuration and host keys on a free loopback port.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  (systemctl disable --now ssh || true) >/dev/null 2>&1
fi
(service ssh stop || true) >/dev/null 2>&1
(update-rc.d ssh disable || true) >/dev/null 2>&1

# And for nginx (a WebDAV peer of the tests): its packaged site must not hold port 80.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  (systemctl disable --now nginx || true) >/dev/null 2>&1
fi
(service nginx stop || true) >/dev/null 2>&1
(update-rc.d nginx disable || true) >/dev/null 2>&1

# Unpack the conflicting servers (again only when a program is missing).
if [ ! -f "$PEERS_DIR/.versions" ] || [ ! -x "$PEERS_DIR/usr/sbin/proftpd" ] \
   || [ ! -x "$PEERS_DIR/usr/sbin/pure-ftpd" ] || [ ! -f "$PEERS_DIR/usr/lib/proftpd/mod_tls.so" ] \
   || [ ! -f "$PEERS_DIR/usr/lib/proftpd/mod_sftp.so" ]; then
  dl=$(mktemp -d)
  trap 'rm -rf "$dl"' EXIT
  chown _apt "$dl" 2>/dev/null || true   # apt's download user writes here
  # shellcheck disable=SC2086
  (cd "$dl" && apt-get download -qq $UNPACK_PKGS) || { apt-get update -qq; (cd "$dl" && apt-get download -qq $UNPACK_PKGS); }
  rm -rf "$PEERS_DIR.new"
  mkdir -p "$PEERS_DIR.new"
  for deb in "$dl"/*.deb; do
    dpkg-deb -x "$deb" "$PEERS_DIR.new"
    basename "$deb" >>"$PEERS_DIR.new/.versions"
  done
  rm -rf "$PEERS_DIR"
  mv "$PEERS_DIR.new" "$PEERS_DIR"
  chmod 0755 "$PEERS_DIR"
fi

# Every library the unpacked programs need must be present.
for bin in "$PEERS_DIR/usr/sbin/proftpd" "$PEERS_DIR/usr/sbin/pure-ftpd" "$PEERS_DIR/usr/bin/pure-pw" \
           "$PEERS_DIR/usr/lib/proftpd/mod_tls.so" "$PEERS_DIR/usr/lib/proftpd/mod_sftp.so" \
           "$PEERS_DIR/usr/lib/proftpd/mod_sftp_pam.so"; do
  if ldd "$bin" | grep -q 'not found'; then
    echo "install_peers.sh: libraries missing for $bin:" >&2
    ldd "$bin" | grep 'not found' >&2
    exit 1
  fi
done

# The local test account, logged in with a password through the system's accounts.
if ! id -u "$TARVO_TEST_USER" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$TARVO_TEST_USER"
fi
# Keep the password in step with test_account.conf. The account is for loopback
# tests only, so its hash is a cheap one: the default (yescrypt) is made to be
# slow and memory-hungry, and dozens of logins at once under ctest -j then take
# longer than the tests' reply time limits.
echo "$TARVO_TEST_USER:$TARVO_TEST_PASSWORD" | chpasswd -c SHA512 -s 1000
# vsftpd's PAM stack refuses users listed in /etc/ftpusers.
if [ -f /etc/ftpusers ] && grep -qx "$TARVO_TEST_USER" /etc/ftpusers; then
  sed -i "/^$TARVO_TEST_USER\$/d" /etc/ftpusers
fi
exit 0
