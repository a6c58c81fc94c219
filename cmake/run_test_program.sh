#!/usr/bin/env bash
# run_test_program.sh LOG SECONDS COMMAND...
# Runs a GoogleTest program once for all its cases, for at most SECONDS, keeps what it prints in
# LOG, how it ended in LOG.status ("exit N", or "stopped after SECONDS s"), and the verdicts of
# its cases, from the JSON report the program writes as it ends, in LOG.cases/ (gtest_verdicts.cmake);
# then prints the log. It answers 0 whenever the program could be started: the verdicts belong to
# the tests of its cases and of the program as a whole (test_case_verdict.sh).
set -u
log=$1 seconds=$2
shift 2
here=$(dirname "$0")
report=$log.json
rm -rf "$log" "$log.status" "$report" "$log.cases"
# The report is named relative to the log's directory, the program's working directory: a Windows
# program under Wine takes a path that starts with / for one relative to its current drive.
cd "$(dirname "$log")" || exit 1
# timeout signals the program's whole process group, so a Wine program goes with its runner.
run_once() {
  timeout --kill-after=10 "$seconds" "$@" "--gtest_output=json:$(basename "$report")" >"$log" 2>&1
}
began=$SECONDS
run_once "$@"
status=$?
# Rarely (a few times over many full runs, never in a loop of starts), Wine ends a program
# within milliseconds with exit code 1 and not one byte of output: its main never ran, so
# GoogleTest printed nothing and wrote no report. Such a start is made once more, and the log says
# so; a program that itself fails that way does so again and is judged by its second run.
if [ "$status" -ne 0 ] && [ ! -s "$log" ] && [ ! -e "$report" ] && [ $((SECONDS - began)) -le 2 ] &&
   [[ $1 = */wine-run ]]; then
  first=$status
  run_once "$@"
  status=$?
  { echo "[ runner   ] the first start ended at once with exit code $first and no output; this is the second"
    cat "$log"; } >"$log.again" && mv "$log.again" "$log"
fi
cat "$log"
case $status in
  124 | 137) echo "stopped after $seconds s" >"$log.status" ;;
  126 | 127) echo "could not be started (exit $status)" >"$log.status"; exit 1 ;;
  *) echo "exit $status" >"$log.status" ;;
esac
# A program that crashed or was stopped wrote no report: its cases are judged from the log.
if [ -s "$report" ]; then
  cmake "-DJSON=$report" "-DOUT=$log.cases" -P "$here/gtest_verdicts.cmake" || rm -rf "$log.cases"
fi
exit 0
