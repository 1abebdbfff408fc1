#!/bin/bash
# Runs the given command with a Secret Service unlocked on the current session bus.
echo -n "tarvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
# The first store makes the default collection; do it once here, so that the
# tests that start together do not race to create it.
if command -v secret-tool >/dev/null; then
    for _ in $(seq 50); do
        if printf x | secret-tool store --label=tarvo-warm-up tarvo warm-up 2>/dev/null; then
            secret-tool clear tarvo warm-up 2>/dev/null || true
            break
        fi
        sleep 0.1
    done
fi
exec "$@"
