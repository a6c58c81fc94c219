#!/usr/bin/env bash
# The prefix's registry lock (cmake/wine-prefix.sh) as the tests and run.sh's commands take it:
#   registry_lock_check.sh WINE_PREFIX_SH DIR
# A test's hold-registry keeps every command out until its command ends, and the command does not
# inherit the lock; commands share it with each other. DIR stands for the prefix (no Wine needed).
set -u
script=$1 prefix=$2/prefix
rm -rf "$2"; mkdir -p "$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
free_for() { flock -n "$1" "$prefix.registry-lock" true; }  # -s or -x

mkfifo "$2/go"
bash "$script" hold-registry "$prefix" bash -c 'ls -l /proc/$$/fd | grep -q registry-lock && echo inherited >"$0/seen"; touch "$0/held"; read -r _ <"$0/go"' "$2" &
holder=$!
until [ -e "$2/held" ]; do sleep 0.05; done
free_for -s && fail "a command could take the lock while a test held it"
[ -e "$2/seen" ] && fail "the test's command inherited the lock's descriptor"
echo >"$2/go"
wait "$holder"
free_for -x || fail "the lock was still held after the test's command ended"

# Two commands hold it together, and a test waits for both.
bash -c 'source "$0"; wine_prefix_hold_registry "$1" --shared; touch "$2/one"; read -r _ <"$2/go"' "$script" "$prefix" "$2" &
one=$!
until [ -e "$2/one" ]; do sleep 0.05; done
free_for -s || fail "a second command could not share the lock"
free_for -x && fail "a test could take the lock while a command held it"
echo >"$2/go"
wait "$one"
[ "$failures" -eq 0 ] && echo "the registry lock keeps tests and commands apart"
exit "$failures"
