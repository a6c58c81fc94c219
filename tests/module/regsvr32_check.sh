#!/usr/bin/env bash
# Registers a module with Wine's regsvr32 as a user would, and checks what COM and the filter
# mapper see before and after unregistering it:
#   regsvr32_check.sh WINE_RUN SYSTEM_DIR LOOKUP_EXE MODULE FILTER_CLSID PAGE_CLSID SUBTYPE [create]
# SYSTEM_DIR is the Windows system directory of the module's architecture (system32 for 64-bit,
# syswow64 for 32-bit in a 64-bit prefix): its regsvr32 and reg work in that architecture's
# registry view, as the module's clients do. With "create", a client must also be able to create
# the filter through COM alone.
set -u
wine_run=$1 system=$2 lookup=$3 module=$4 filter=$5 page=$6 subtype=$7 create=${8:-}
regsvr32="$system\\regsvr32.exe" reg="$system\\reg.exe"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_cmd() { "$wine_run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
query() { wine_cmd "$reg" query "HKEY_CLASSES_ROOT\\CLSID\\$1" /s; }
module_path=$(wine_cmd winepath -w "$module")
[ -n "$module_path" ] || { echo "FAIL: no Windows path for $module"; exit 1; }
escaped_path=$(printf '%s' "$module_path" | sed 's/[][\.*^$]/\\&/g')

check_keys() {  # CLSID NAME
  local text
  text=$(query "$1")
  echo "$text"
  grep -qE "^ +\(Default\) +REG_SZ +$2\$" <<<"$text" || fail "$1: class name is not \"$2\""
  grep -qiE "^HKEY_CLASSES_ROOT\\\\CLSID\\\\$1\\\\InprocServer32\$" <<<"$text" || fail "$1: no InprocServer32 key"
  grep -qE "^ +\(Default\) +REG_SZ +$escaped_path\$" <<<"$text" || fail "$1: server path is not $module_path"
  grep -qE "^ +ThreadingModel +REG_SZ +Both\$" <<<"$text" || fail "$1: threading model is not Both"
}

lookup() { wine_cmd "$lookup" "$subtype" ${create:+"$filter"}; }

# A module that was registered before the check (say by the demo) is registered again at the end;
# whatever an earlier run left behind goes first.
was_registered=
"$wine_run" "$reg" query "HKEY_CLASSES_ROOT\\CLSID\\$filter" </dev/null >/dev/null 2>&1 && was_registered=1
"$wine_run" "$regsvr32" /u /s "$module_path" </dev/null >/dev/null 2>&1

"$wine_run" "$regsvr32" /s "$module_path" </dev/null >/dev/null 2>&1 || fail "regsvr32 /s answered $?"
check_keys "$filter" "Velmora LPCM Quorbell"
check_keys "$page" "LPCM Setting"
found=$(lookup)
echo "$found"
# Registered at 0x200000 exactly: graph building never picks the parser by itself.
grep -qx "merit 0x200000: .*Velmora LPCM Parser;.*" <<<"$found" || fail "the mapper does not list the filter at merit 0x200000"
grep -q "merit 0x200001: .*Velmora LPCM Parser;" <<<"$found" && fail "the mapper lists the filter above merit 0x200000"
if [ -n "$create" ]; then
  grep -qx "create $filter: 0x00000000" <<<"$found" || fail "the filter cannot be created through COM"
fi

"$wine_run" "$regsvr32" /u /s "$module_path" </dev/null >/dev/null 2>&1 || fail "regsvr32 /u /s answered $?"
for key in "$filter" "$page"; do
  "$wine_run" "$reg" query "HKEY_CLASSES_ROOT\\CLSID\\$key" </dev/null >/dev/null 2>&1 && fail "$key is still registered"
done
grep -q "Velmora LPCM Parser" <<<"$(lookup)" && fail "the mapper still lists the filter"
# Unregistering again, with nothing registered, still succeeds.
"$wine_run" "$regsvr32" /u /s "$module_path" </dev/null >/dev/null 2>&1 || fail "a second regsvr32 /u /s answered $?"

[ -n "$was_registered" ] && "$wine_run" "$regsvr32" /s "$module_path" </dev/null >/dev/null 2>&1

[ "$failures" -eq 0 ] && echo "regsvr32 registration checks passed"
exit $((failures != 0))
