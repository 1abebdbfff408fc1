#!/bin/bash
# Runs the given command with a Secret Service unlocked on the current session bus.
#
# The keyring keeps its files in a folder of its own, made empty for the run
# and removed after it: the tests never read or fill the person's keyrings,
# and every run starts from an empty one.
#
# The keyring started here must be the one that owns the bus name: a client
# that asks before it has claimed the name makes D-Bus start another, locked
# keyring, whose every store then needs a prompt that no one answers. So the
# keyring is (re)started unlocked until a first store goes through. That
# first store also makes the default collection once, so that the tests
# that start together do not race to create it.
secrets_owned() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
warm_up() {
    printf x | timeout 5 secret-tool store --label=tarvo-warm-up tarvo warm-up 2>/dev/null &&
        secret-tool clear tarvo warm-up 2>/dev/null
}
KEYRING_HOME="$(mktemp -d "${TMPDIR:-/tmp}/tarvo-keyring.XXXXXX")"
for attempt in 1 2 3; do
    echo -n "tarvo-test" | XDG_DATA_HOME="$KEYRING_HOME" gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1 || true
    command -v secret-tool >/dev/null || break
    for _ in $(seq 50); do secrets_owned && break; sleep 0.1; done
    warm_up && break
    echo "note: the keyring was not unlocked (try $attempt); started again" >&2
done
status=0
"$@" || status=$?
rm -rf "$KEYRING_HOME"
exit $status
