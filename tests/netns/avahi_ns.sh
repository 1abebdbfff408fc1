#!/bin/bash
# Runs a command inside a network and mount namespace of its own whose only
# interface is a dummy one (a veth pair where the kernel has no dummy) with
# multicast on, with a private system bus and
# avahi-daemon on it, so that no mDNS leaves the namespace. When namespaces
# are refused the command runs outside with TARVO_AVAHI_SKIP saying why.
#
#   avahi_ns.sh <command> [args...]
set -u
if [ "${TARVO_AVAHI_INNER:-}" != 1 ]; then
    if ! unshare -n -m true 2>/dev/null; then
        export TARVO_AVAHI_SKIP="network namespaces are refused here (unshare -n -m failed)"
        exec "$@"
    fi
    export TARVO_AVAHI_INNER=1
    exec unshare -n -m --propagation private bash "$0" "$@"
fi

fail() {
    export TARVO_AVAHI_SKIP="$1"
    echo "avahi_ns: $1" >&2
    exec "${ARGS[@]}"
}
ARGS=("$@")
work=$(mktemp -d /tmp/tarvo-avahi.XXXXXX)
cleanup() {
    [ -n "${avahi_pid:-}" ] && kill "$avahi_pid" 2>/dev/null
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
# A dummy interface; where the kernel has none, a veth pair with both ends here.
if ! ip link add tarvo0 type dummy 2>/dev/null; then
    ip link add tarvo0 type veth peer name tarvo1 || fail "no dummy or veth interface could be made"
    ip link set tarvo1 up
fi
ip link set tarvo0 multicast on up
ip addr add 10.77.0.1/24 dev tarvo0
# The daemon's pid file and socket live in /run/avahi-daemon: a private one.
mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon || fail "no private /run/avahi-daemon"
# An X server started in here finds every display number free among the
# namespace's own abstract sockets and takes :0, while a server outside may
# hold :0 too. The files X keys by display number (the socket in
# /tmp/.X11-unix, the keymap compiled into /var/lib/xkb) are made private, so
# the two never remove or overwrite each other's.
for dir in /tmp/.X11-unix /var/lib/xkb; do
    mkdir -p "$dir" && mount -t tmpfs -o mode=1777 tmpfs "$dir" || fail "no private $dir"
done

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
bus_pid=$!
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
for _ in $(seq 100); do [ -S "$work/system_bus" ] && break; sleep 0.05; done

cat > "$work/avahi.conf" <<CONF
[server]
host-name=tarvo-ns
use-ipv4=yes
use-ipv6=no
allow-interfaces=tarvo0
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
CONF
avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    >"$work/avahi.log" 2>&1 &
avahi_pid=$!
ready=0
for _ in $(seq 200); do
    if grep -q "Server startup complete" "$work/avahi.log"; then ready=1; break; fi
    kill -0 "$avahi_pid" 2>/dev/null || break
    sleep 0.05
done
[ $ready = 1 ] || { cat "$work/avahi.log" >&2; fail "avahi-daemon did not start"; }
export TARVO_AVAHI_ADDR=10.77.0.1
"${ARGS[@]}"
