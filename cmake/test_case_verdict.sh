#!/usr/bin/env bash
# test_case_verdict.sh LOG CASE   the verdict of one GoogleTest case in its program's run
# test_case_verdict.sh LOG        the verdict of the run as a whole
# LOG is what run_test_program.sh kept. A case passes when the run printed it as OK; it is skipped
# (exit 77) when the run skipped it; otherwise it fails and shows what it printed, or why it did not
# run. The run as a whole passes when the program ended by itself with 0, or with 1 after reporting
# every case (the failed ones fail their own tests); a time-out, a crash or a sanitizer's finding
# after the last case fail it.
set -u
log=$1
status=$(cat "$log.status" 2>/dev/null || echo "did not run")
case $status in
  "exit "*) how="ended with exit code ${status#exit }" ;;
  "stopped "*) how="was $status" ;;
  *) how=$status ;;
esac

if [ $# -eq 1 ]; then
  finished=no
  grep -q '^\[==========\] [0-9]* tests\? from .* ran\.' "$log" 2>/dev/null && finished=yes
  if [ "$status" = "exit 0" ] && [ $finished = yes ]; then exit 0; fi
  if [ "$status" = "exit 1" ] && [ $finished = yes ] && grep -q '^\[  FAILED  \] ' "$log"; then exit 0; fi
  echo "the program $how"
  last=$(grep '^\[ RUN      \] ' "$log" 2>/dev/null | tail -n 1 | cut -c 14- | tr -d '\r')
  [ -n "$last" ] && echo "the last case it started: $last"
  echo "the end of its output:"
  tail -n 40 "$log" 2>/dev/null
  exit 1
fi

awk -v name="$2" -v how="$how" '
  function starts(line, prefix) { return substr(line, 1, length(prefix)) == prefix }
  { sub(/\r$/, "") }
  !running && $0 == "[ RUN      ] " name { running = 1; output = $0; next }
  running {
    output = output "\n" $0
    if (starts($0, "[       OK ] " name " (")) { verdict = "ok"; exit }
    if (starts($0, "[  SKIPPED ] " name " (")) { verdict = "skipped"; exit }
    if (starts($0, "[  FAILED  ] " name " (") || starts($0, "[  FAILED  ] " name ", where")) { verdict = "failed"; exit }
  }
  END {
    if (verdict == "ok") exit 0
    if (verdict == "skipped") { print output; exit 77 }
    if (verdict == "failed") { print output; exit 1 }
    if (running) { print output; print "the program " how " in this case"; exit 1 }
    print "not run: the program " how " without running this case"
    exit 1
  }' "$log"
