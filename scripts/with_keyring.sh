#!/bin/bash
# Runs the given command with a Secret Service unlocked on the current session bus.
echo -n "tarvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
exec "$@"
