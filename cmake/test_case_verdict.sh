#!/usr/bin/env bash
# test_case_verdict.sh LOG CASE   the verdict of one GoogleTest case in its program's run
# test_case_verdict.sh LOG        the verdict of the run as a whole
# test_case_verdict.sh --skipped TREE   every case that the last runs in the build tree TREE
#                                 skipped, with its reason, for a suite's summary
# LOG is what run_test_program.sh kept. A case's verdict comes from the program's JSON report
# (LOG.cases/): it passes, is skipped (exit 77) or fails with what it reported. Only when there is
# no report (the program crashed, or was stopped at its time-out) is the log read: the case passes
# when the run printed it as OK, and otherwise fails with what it printed, or why it did not run.
# The run as a whole passes when the program ended by itself with 0, or with 1 after reporting a
# failed case (which fails its own test); a time-out, a crash or a sanitizer's finding after the
# last case fail it.
set -u

# What a case printed between its start and its end in the log, colour codes taken out, so that a
# run with GTEST_COLOR=yes reads the same.
case_output() {  # LOG CASE
  sed 's/\x1b\[[0-9;]*m//g' "$1" 2>/dev/null | awk -v name="$2" '
    { sub(/\r$/, "") }
    !running && $0 == "[ RUN      ] " name { running = 1; next }
    running && (index($0, "[       OK ] " name " (") == 1 || index($0, "[  SKIPPED ] " name " (") == 1 ||
                index($0, "[  FAILED  ] " name) == 1) { exit }
    running { print }'
}

# Why a case was skipped: GoogleTest's report leaves the message out, so it comes from the log,
# without the "file:line: Skipped" line before it.
skip_reason() {  # LOG CASE
  case_output "$1" "$2" | grep -v -E '^[^ ]+:[0-9]+: Skipped$' | sed '/^$/d' | paste -s -d ' '
}

if [ "${1:-}" = --skipped ]; then
  found=0
  while IFS= read -r list; do
    program_log=${list%.cases/list}
    program=$(basename "$program_log" .log)
    while read -r verdict number name; do
      [ "$verdict" = skipped ] || continue
      [ $found -eq 1 ] || echo "== skipped cases, and why:"
      found=1
      reason=$(skip_reason "$program_log" "$name")
      echo "  $program.$name: ${reason:-(it gave no reason)}"
    done <"$list"
  done < <(find "$2" -path '*.log.cases/list' 2>/dev/null | sort)
  exit 0
fi

log=$1
status=$(cat "$log.status" 2>/dev/null || echo "did not run")
case $status in
  "exit "*) how="ended with exit code ${status#exit }" ;;
  "stopped "*) how="was $status" ;;
  *) how=$status ;;
esac
verdicts=$log.cases/list
# The case that was running when the program ended: the last one started that never ended.
unfinished_case() {
  sed 's/\x1b\[[0-9;]*m//g' "$log" 2>/dev/null | tr -d '\r' | awk '
    index($0, "[ RUN      ] ") == 1 { running = substr($0, 14); next }
    running != "" && (index($0, "[       OK ] " running " (") == 1 || index($0, "[  SKIPPED ] " running " (") == 1 ||
                      index($0, "[  FAILED  ] " running) == 1) { running = "" }
    END { print running }'
}
# What a case's test says when the program ended before the case: where it ended, so that the
# case it hung or crashed in is named in every such verdict, not only in the program's log.
not_run() {
  local unfinished
  unfinished=$(unfinished_case)
  if [ -n "$unfinished" ]; then echo "not run: the program $how in the case $unfinished, before it reached this one"
  else echo "not run: the program $how without running this case"; fi
}

if [ $# -eq 1 ]; then
  if [ -f "$verdicts" ]; then
    [ "$status" = "exit 0" ] && exit 0
    [ "$status" = "exit 1" ] && grep -q '^failed ' "$verdicts" && exit 0
  fi
  echo "the program $how"
  [ -f "$verdicts" ] || echo "it wrote no report of its cases"
  unfinished=$(unfinished_case)
  [ -n "$unfinished" ] && echo "it ended in the case $unfinished"
  echo "the end of its output:"
  tail -n 40 "$log" 2>/dev/null
  exit 1
fi

name=$2
if [ -f "$verdicts" ]; then
  line=$(awk -v name="$name" '$3 == name { print $1, $2; exit }' "$verdicts")
  verdict=${line% *} number=${line#* }
  case $verdict in
    ok) exit 0 ;;
    skipped) cat "$log.cases/$number.txt" 2>/dev/null || skip_reason "$log" "$name"; exit 77 ;;
    failed) echo "$name failed:"; cat "$log.cases/$number.txt" 2>/dev/null; echo "(the run's whole output: $log)"; exit 1 ;;
  esac
  not_run
  exit 1
fi

# No report: what the program printed up to its end. Colour codes are taken out, so that a run
# with GTEST_COLOR=yes reads the same.
sed 's/\x1b\[[0-9;]*m//g' "$log" 2>/dev/null | awk -v name="$name" -v how="$how" -v notRun="$(not_run)" '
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
    print notRun
    exit 1
  }'
