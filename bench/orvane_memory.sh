#!/usr/bin/env bash
# Orvane's resident memory after a working session, on a private X server with the virtual camera playing
# the build's sample pages: 20 captures, 5 recognitions, a recording of about 10 seconds and a multi-page
# PDF of two captures, then a rest of 40 seconds (the frame-buffer cache lets go of buffers unused for 30).
# Prints the program's VmRSS and VmHWM in kB. With --heap-defaults the heap-settings recorder is preloaded:
# whatever the program asks of the C library's heap (mallopt) is ignored, so the same session runs with
# the allocator's defaults, and the settings it asked for are listed.
#
# Usage: bench/orvane_memory.sh [--heap-defaults] [--display :N] [--program PATH]
#   The program defaults to build/main/bin/orvane; the recorder is build/main/bin/libheap_settings_recorder.so.
#   Needs Xvfb, xdotool and openbox. The main window's buttons are clicked at their places on a
#   1600 x 1000 screen, where the window manager centres the window.
set -euo pipefail
cd "$(dirname "$0")/.."
display=:34
program=build/main/bin/orvane
defaults=0
while [ $# -gt 0 ]; do
  case "$1" in
    --heap-defaults) defaults=1 ;;
    --display) display="$2"; shift ;;
    --program) program="$2"; shift ;;
    *) echo "usage: $0 [--heap-defaults] [--display :N] [--program PATH]" >&2; exit 2 ;;
  esac
  shift
done
recorder="$PWD/build/main/bin/libheap_settings_recorder.so"
home=$(mktemp -d /tmp/orvane_memory.XXXXXX)
export DISPLAY="$display" HOME="$home"
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
pids=("$xvfb")
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
sleep 2
openbox >/dev/null 2>&1 &
pids=("$!" "${pids[@]}")
sleep 1

preload=()
if [ "$defaults" -eq 1 ]; then preload=(LD_PRELOAD="$recorder" HEAP_SETTINGS_LOG="$home/heap.log"); fi
env "${preload[@]}" \
  ORVANE_VIRTUAL_CAMERA="3C4D:1A2B:2592x1944,2048x1536,1600x1200,640x480:$PWD/build/main/bin/sample_pages" \
  "$program" >"$home/orvane.log" 2>&1 &
orvane=$!
pids=("$orvane" "${pids[@]}")

# Waits up to 120 s for the shell condition $1.
wait_for() {
  local i
  for i in $(seq 1 240); do
    if eval "$1"; then return 0; fi
    sleep 0.5
  done
  echo "timed out waiting for: $1" >&2
  exit 1
}
files() { find "$home/Pellory" -type f -name "*.$1" 2>/dev/null | wc -l; }
window() { xdotool search --name "$1" 2>/dev/null | head -1; }
main_window() { xdotool windowactivate --sync "$(window Lorimet)" >/dev/null 2>&1 || true; }
click() { xdotool mousemove "$1" "$2" click 1; }

wait_for '[ -n "$(window Lorimet)" ]'
sleep 5  # the preview starts
for n in $(seq 1 20); do
  main_window
  xdotool key space
  wait_for "[ \$(files jpg) -ge $n ]"
  sleep 0.5
done
for n in $(seq 1 5); do
  click 1123 666  # 文字识别
  wait_for "[ \$(files doc) -ge $n ]"
  sleep 1
  xdotool key Return  # the finished job's dialog
  sleep 1
done
click 1123 701  # 录像
sleep 2
click 611 722  # 开始录像
sleep 10
click 858 722  # 停止录像
wait_for '[ $(find "$home/Pellory" -type f \( -name "*.asf" -o -name "*.avi" -o -name "*.mp4" \) | wc -l) -ge 1 ]'
sleep 2
click 1123 525  # 保存为多页PDF文件
sleep 1
main_window
xdotool key space
wait_for '[ -n "$(window 存为多页文件)" ]'
sleep 1
main_window
xdotool key space
sleep 3
click 734 755  # 合并图像
wait_for '[ $(files pdf) -ge 1 ]'
sleep 40
grep -E 'VmRSS|VmHWM' "/proc/$orvane/status"
echo "captures $(files jpg), recognitions $(files doc), PDF files $(files pdf)"
if [ "$defaults" -eq 1 ]; then
  echo "heap settings asked for and ignored:"
  grep '^mallopt' "$home/heap.log" || echo "  none"
fi
