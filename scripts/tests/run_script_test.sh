#!/usr/bin/env bash
# scripts/run: the name check and the work a start on a built tree skips.
#   $1 the source tree, $2 the build tree
set -uo pipefail
src="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The check never asks the build tools: ninja and cmake that always fail change nothing.
mkdir -p "$tmp/tools"
for t in ninja cmake; do
  printf '#!/bin/sh\nexit 141\n' >"$tmp/tools/$t"
  chmod +x "$tmp/tools/$t"
done
export PATH="$tmp/tools:$PATH"

# An unknown name is refused with the list of the programs a user runs.
out="$("$src/scripts/run" --check no-such-program 2>&1)"
status=$?
[ "$status" -eq 2 ] || fail "unknown name: status $status"
[[ "$out" == *"there is no program 'no-such-program'"* ]] || fail "unknown name: $out"
list="${out##*programs: }"
read -r -a programs <<<"$list"
[ "${#programs[@]}" -ge 4 ] || fail "program list: $out"
for p in orvane tessivo dranmoor orvane-camtool; do
  [[ " $list " == *" $p "* ]] || fail "$p missing from the list: $list"
done

# Every listed program is a program of the build tree and passes the check every time (a check through a
# pipe from ninja once lost a race about one time in three: twenty tries would all but surely fail).
ninja_bin="$(PATH="${PATH#*:}" command -v ninja)"
"$ninja_bin" -C "$build" -t targets all >"$tmp/targets" 2>/dev/null || fail "ninja cannot list the targets"
for p in "${programs[@]}"; do
  grep -q "^$p: " "$tmp/targets" || fail "$p is listed but the build has no such target"
  for i in $(seq 5); do
    "$src/scripts/run" --check "$p" 2>"$tmp/err" || fail "$p refused on check $i: $(cat "$tmp/err")"
  done
done

# Test programs, fuzzers and helpers are targets of the build but not programs to run.
for p in x11_type_target camtool_virtual_camera fuzz_ini orvane-sample-pages ocr-template-builder \
         platform_log_tests termb ""; do
  "$src/scripts/run" --check "$p" 2>/dev/null && fail "'$p' passed the check"
  [[ " $list " == *" $p "* ]] && [ -n "$p" ] && fail "'$p' is in the list"
done

# A start on a built tree: the package check runs only while scripts/deps differs from its last success,
# no configure while build.ninja exists, one build of the program and what it needs, then the program.
tree="$tmp/tree"
mkdir -p "$tree/scripts/run.d" "$tree/build/main/bin"
cp "$src/scripts/run" "$tree/scripts/run"
log="$tmp/log"
printf '#!/bin/sh\necho deps >>"%s"\n' "$log" >"$tree/scripts/deps"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$log" >"$tmp/tools/cmake"
printf '#!/bin/sh\necho "ninja $*" >>"%s"\n' "$log" >"$tmp/tools/ninja"
printf '#!/bin/sh\necho "program $*" >>"%s"\n' "$log" >"$tree/build/main/bin/dranmoor"
chmod +x "$tree/scripts/deps" "$tmp/tools/cmake" "$tmp/tools/ninja" "$tree/build/main/bin/dranmoor"

"$tree/scripts/run" dranmoor a b || fail "first start failed"
printf 'deps\ncmake -S . -B build/main -G Ninja\n' >"$tmp/want"
printf 'ninja -j%s dranmoor\nprogram a b\n' "$(nproc)" >>"$tmp/want"
diff -u "$tmp/want" "$log" || fail "first start on a fresh tree"

: >"$log"
touch "$tree/build/main/build.ninja"
"$tree/scripts/run" dranmoor c || fail "second start failed"
printf 'ninja -j%s dranmoor\nprogram c\n' "$(nproc)" >"$tmp/want"
diff -u "$tmp/want" "$log" || fail "second start did more than build and run"

: >"$log"
echo "# changed" >>"$tree/scripts/deps"
"$tree/scripts/run" dranmoor || fail "start after a change of scripts/deps failed"
[ "$(head -n1 "$log")" = deps ] || fail "a changed scripts/deps was not run: $(cat "$log")"

# Orvane also needs the virtual camera's tool and sample pages, and the recognition template while there
# is none (once there, a start does not wait for a new one).
: >"$log"
cp "$tree/build/main/bin/dranmoor" "$tree/build/main/bin/orvane"
"$tree/scripts/run" orvane || fail "orvane did not start"
printf 'ninja -j%s orvane orvane-camtool orvane_sample_pages ocr_template\nprogram \n' "$(nproc)" >"$tmp/want"
diff -u "$tmp/want" "$log" || fail "orvane's first start"
: >"$log"
touch "$tree/build/main/bin/OCR_RLDA_LN_Gra.tpl"
"$tree/scripts/run" orvane || fail "orvane did not start"
printf 'ninja -j%s orvane orvane-camtool orvane_sample_pages\nprogram \n' "$(nproc)" >"$tmp/want"
diff -u "$tmp/want" "$log" || fail "orvane's start with a template"

# A failed package check is run again at the next start.
: >"$log"
echo "# changed again" >>"$tree/scripts/deps"
echo "exit 1" >>"$tree/scripts/deps"
"$tree/scripts/run" dranmoor 2>/dev/null && fail "a failed package check started the program"
"$tree/scripts/run" dranmoor 2>/dev/null
[ "$(grep -c '^deps$' "$log")" -eq 2 ] || fail "a failed package check was not run again: $(cat "$log")"
echo "scripts/run checks passed"
