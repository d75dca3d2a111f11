#!/bin/sh
# Runs the program ($1) with no display, so that it starts and ends at once, with the heap-settings recorder
# ($2) preloaded: it must leave the C library's heap at its defaults (a process-wide threshold above the
# size of a thread's heap keeps every thread's freed frames resident for good).
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_PRELOAD="$2" HEAP_SETTINGS_LOG="$log" "$1" >/dev/null 2>&1
grep -q '^loaded$' "$log" || { echo "the recorder was not loaded"; exit 1; }
if grep -q '^mallopt' "$log"; then
  echo "the program changed the heap's settings:"
  grep '^mallopt' "$log"
  exit 1
fi
exit 0
