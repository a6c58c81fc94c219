#!/usr/bin/env bash
# Checks run_fuzz_target.sh with a stand-in target: the target gets the scratch directory before
# the corpus, the script answers the target's status, and no scratch directory is left behind,
# whether the target passes or fails.
#   run_fuzz_target_check.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/tmp" "$work/corpus"
# Notes its arguments and whether its first input directory exists, then answers $ANSWER.
cat >"$work/target" <<'TARGET'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$NOTES"
[ -d "$6" ] && echo "scratch exists" >>"$NOTES"
exit "$ANSWER"
TARGET
chmod +x "$work/target"
run() { TMPDIR="$work/tmp" NOTES="$work/notes" ANSWER=$1 bash "$script" "$work/target" "$work/corpus" "$work/findings" 3; }
leftovers() { find "$work/tmp" -mindepth 1 | wc -l; }

for answer in 0 77; do
  run "$answer"
  status=$?
  [ "$status" -eq "$answer" ] || fail "the target answered $answer, the script $status"
  [ "$(leftovers)" -eq 0 ] || fail "a run whose target answered $answer left its scratch directory"
  [[ $(sed -n 6p "$work/notes") == "$work/tmp/"* ]] || fail "the first input directory is not a fresh scratch one"
  [ "$(sed -n 7p "$work/notes")" = "$work/corpus" ] || fail "the corpus is not the second input directory"
  grep -qx "scratch exists" "$work/notes" || fail "the scratch directory was gone while the target ran"
  [ -d "$work/findings" ] || fail "no findings directory"
done

[ "$failures" -eq 0 ] && echo "run_fuzz_target.sh checks passed"
exit $((failures != 0))
