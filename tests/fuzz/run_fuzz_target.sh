#!/usr/bin/env bash
# Runs one libFuzzer target for a few seconds from its seed corpus. New inputs go to a scratch
# directory, so the corpus in the repository is only read; an input that fails is kept under
# FINDINGS for the developer. The scratch directory goes when the script ends.
#   run_fuzz_target.sh TARGET CORPUS FINDINGS SECONDS
set -euo pipefail
target=$1 corpus=$2 findings=$3 seconds=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"
# Not exec: the shell must outlive the target to run its trap. The target's status is the script's.
status=0
"$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix="$findings/" "$scratch" "$corpus" || status=$?
exit "$status"
