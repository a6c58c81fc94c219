#!/usr/bin/env bash
# ./run.sh as a newcomer on Linux uses it, from a folder of their own:
#  - every command's --help: its usage, exit 0, and nothing built or installed (cmake and
#    dpkg-query here are stand-ins that note being called);
#  - convert --guess: the command lines it suggests are ./run.sh's;
#  - demo: names the files by their Linux paths only;
#  - play: plays to the end on ALSA's null device, and with no sound device says so and exits 1.
#   run_sh_test.sh RUN_SH GUESS_FIXTURES WORK_DIR
set -u -o pipefail
run=$1 fixtures=$2 work=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$work"; mkdir -p "$work/bin" "$work/here"
cd "$work/here"

echo "== COMMAND --help"
for tool in cmake dpkg-query; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/called" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
for command in demo convert play bench test dist; do
  for spelling in --help -h; do
    out=$(PATH="$work/bin:$PATH" "$run" "$command" $spelling 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "./run.sh $command $spelling answered $status"
    [[ ${out%%$'\n'*} =~ ^usage:\ \./run\.sh\ $command( |$) ]] ||
      fail "./run.sh $command $spelling printed no usage of $command: ${out%%$'\n'*}"
  done
done
out=$(PATH="$work/bin:$PATH" "$run" bench guess --help 2>&1) || fail "./run.sh bench guess --help answered $?"
[[ $out = *"./run.sh bench guess"* ]] || fail "./run.sh bench guess --help does not show bench guess's usage"
[ ! -e "$work/called" ] || { fail "--help built or installed something:"; cat "$work/called"; }
"$run" --help | grep -q '^  play \[options\] INPUT' || fail "./run.sh --help does not list play"

echo "== convert --guess"
fixture="$fixtures/speech-s16be-stereo.raw"
out=$("$run" convert --guess "$fixture" 2>/dev/null | tr -d '\r') || fail "./run.sh convert --guess answered $?"
for line in "  ./run.sh convert --bits 16 --channels 2 --rate HZ $fixture OUTPUT.wav" \
            "  ./run.sh play --bits 16 --channels 2 --rate HZ $fixture"; do
  grep -qxF -- "$line" <<<"$out" || fail "the guess does not suggest '$line':"$'\n'"$out"
done
grep -E '^ +lpcm(2wav|play) ' <<<"$out" && fail "the guess suggests a program a Linux user cannot run"

echo "== demo"
out=$("$run" demo --seconds 1 2>&1 | tr -d '\r')
status=$?  # the pipe's: run.sh's, if it failed (pipefail)
echo "$out" | tail -n 3
[ "$status" -eq 0 ] || fail "./run.sh demo answered $status"
grep -F 'Z:\' <<<"$out" && fail "the demo names a file by its Windows path"
grep -qF "== done: the WAV is ${run%/run.sh}/build/demo/sweep.wav" <<<"$out" || fail "the demo does not name the WAV's Linux path"

echo "== play"
# One second of a 22050 Hz stereo sweep's bytes (any bytes are a headerless input).
head -c 88200 "$fixture" >one-second.pcm
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/alsa-null.conf"
printf 'pcm.!default { type hw card 9 }\nctl.!default { type hw card 9 }\n' >"$work/alsa-no-device.conf"
out=$(ALSA_CONFIG_PATH="$work/alsa-null.conf" "$run" play one-second.pcm --rate 22050 </dev/null 2>&1 | tr -d '\r')
status=$?
[ "$status" -eq 0 ] || fail "./run.sh play on the null device answered $status: $out"
out=$(ALSA_CONFIG_PATH="$work/alsa-no-device.conf" "$run" play one-second.pcm --rate 22050 </dev/null 2>&1 | tr -d '\r')
status=$?
echo "$out" | tail -n 1
[ "$status" -eq 1 ] || fail "./run.sh play without a sound device answered $status"
grep -qF "lpcmplay: cannot play 'one-second.pcm': no audio device takes the parser's output" <<<"$out" ||
  fail "./run.sh play without a sound device does not say so: $out"

[ "$failures" -eq 0 ] && echo "run.sh checks passed"
exit $((failures != 0))
