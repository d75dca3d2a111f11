#!/bin/sh
# Runs the program ($1) with no display at all: it must fail and say that it needs a desktop.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then echo "exited with 0: $out"; exit 1; fi
printf '%s\n' "$out" | grep -q 'needs a desktop' || { echo "no desktop message: $out"; exit 1; }
