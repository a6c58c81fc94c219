#!/usr/bin/env bash
# run_test_program.sh LOG SECONDS COMMAND...
# Runs a GoogleTest program once for all its cases, for at most SECONDS, keeps what it prints in
# LOG and how it ended in LOG.status ("exit N", or "stopped after SECONDS s"), and prints the log.
# It answers 0 whenever the program could be started: the verdicts belong to the tests of its cases
# and of the program as a whole, which read the log (test_case_verdict.sh).
set -u
log=$1 seconds=$2
shift 2
rm -f "$log" "$log.status"
# timeout signals the program's whole process group, so a Wine program goes with its runner.
timeout --kill-after=10 "$seconds" "$@" >"$log" 2>&1
status=$?
cat "$log"
case $status in
  124 | 137) echo "stopped after $seconds s" >"$log.status" ;;
  126 | 127) echo "could not be started (exit $status)" >"$log.status"; exit 1 ;;
  *) echo "exit $status" >"$log.status" ;;
esac
exit 0
