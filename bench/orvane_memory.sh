#!/usr/bin/env bash
# Orvane's resident memory after a working session, on a private X server with the virtual camera playing
# the build's sample pages: 20 captures, 5 recognitions, a recording of about 10 seconds and a multi-page
# PDF of two captures, then a rest of 40 seconds (the frame-buffer cache lets go of buffers unused for 30).
# Prints the program's VmRSS and VmHWM in kB. With --preview-only the session is only the start and the
# preview, with the same rest: the figure the session's should come back to. With --cache-off the
# frame-buffer cache is turned off (ORVANE_IMAGE_BUFFER_CACHE=0), to compare what it keeps.
#
# Usage: bench/orvane_memory.sh [--preview-only] [--cache-off] [--display :N] [--program PATH]
#   The program defaults to build/main/bin/orvane. Needs Xvfb, xdotool and openbox. Windows are found by
#   their titles, and each button is clicked at its place in its own window (the multi-page dialog's
#   合并图像 is the left one of its bottom row), wherever the window manager puts the windows.
set -euo pipefail
cd "$(dirname "$0")/.."
display=:34
program=build/main/bin/orvane
preview_only=0
cache=()
while [ $# -gt 0 ]; do
  case "$1" in
    --preview-only) preview_only=1 ;;
    --cache-off) cache=(ORVANE_IMAGE_BUFFER_CACHE=0) ;;
    --display) display="$2"; shift ;;
    --program) program="$2"; shift ;;
    *) echo "usage: $0 [--preview-only] [--cache-off] [--display :N] [--program PATH]" >&2; exit 2 ;;
  esac
  shift
done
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

env "${cache[@]}" \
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
# Clicks at x, y inside the window titled $1 (its own client area, whatever its place on the screen).
click_in() { xdotool mousemove --window "$(window "$1")" "$2" "$3" click 1; }
height_of() { xdotool getwindowgeometry "$(window "$1")" | awk '/Geometry:/ { split($2, s, "x"); print s[2] }'; }

wait_for '[ -n "$(window Lorimet)" ]'
sleep 5  # the preview starts
for n in $(seq 1 20); do
  [ "$preview_only" -eq 1 ] && break
  main_window
  xdotool key space
  wait_for "[ \$(files jpg) -ge $n ]"
  sleep 0.5
done
for n in $(seq 1 5); do
  [ "$preview_only" -eq 1 ] && break
  click_in Lorimet 782 504  # 文字识别
  wait_for "[ \$(files doc) -ge $n ]"
  sleep 1
  xdotool key Return  # the finished job's dialog
  sleep 1
done
if [ "$preview_only" -eq 0 ]; then
  click_in Lorimet 782 539  # 录像
  wait_for '[ -n "$(window 视频录制)" ]'
  sleep 1
  click_in 视频录制 67 69  # 开始录像
  sleep 10
  click_in 视频录制 314 69  # 停止录像
  wait_for '[ $(find "$home/Pellory" -type f \( -name "*.asf" -o -name "*.avi" -o -name "*.mp4" \) | wc -l) -ge 1 ]'
  sleep 2
  click_in Lorimet 782 363  # 保存为多页PDF文件
  sleep 1
  main_window
  xdotool key space
  wait_for '[ -n "$(window 存为多页文件)" ]'
  sleep 1
  main_window
  xdotool key space
  sleep 3
  click_in 存为多页文件 37 $(($(height_of 存为多页文件) - 16))  # 合并图像
  wait_for '[ $(files pdf) -ge 1 ]'
fi
sleep 40
grep -E 'VmRSS|VmHWM' "/proc/$orvane/status"
echo "captures $(files jpg), recognitions $(files doc), PDF files $(files pdf)"
