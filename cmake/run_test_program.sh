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
# timeout signals the program's whole process group, so a Wine program goes with its runner
# (which also starts it once more when Wine ended its first start silently: cmake/wine-run.sh.in).
timeout --kill-after=10 "$seconds" "$@" "--gtest_output=json:$(basename "$report")" >"$log" 2>&1
status=$?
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
