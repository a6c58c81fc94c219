#!/usr/bin/env bash
# The 32-bit and the 64-bit module registered side by side in one 64-bit prefix, as on 64-bit
# Windows: each architecture's regsvr32 registers its own module under the same class identifiers
# in its own registry view, a client of each architecture creates the filter by CLSID through COM
# and gets the module of its own architecture, and unregistering one leaves the other working.
#   both_registered_check.sh WINE_RUN FILTER_CLSID SUBTYPE \
#     SYSTEM_DIR_X86 LOOKUP_EXE_X86 MODULE_X86 SYSTEM_DIR_X64 LOOKUP_EXE_X64 MODULE_X64
set -u
wine_run=$1 filter=$2 subtype=$3
declare -A system lookup module machine
system[x86]=$4 lookup[x86]=$5 module[x86]=$6
system[x64]=$7 lookup[x64]=$8 module[x64]=$9
machine[x86]=0x014C machine[x64]=0x8664
arches=(x86 x64)
other() { [ "$1" = x86 ] && echo x64 || echo x86; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_cmd() { "$wine_run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
for arch in "${arches[@]}"; do
  for file in "${lookup[$arch]}" "${module[$arch]}"; do
    [ -f "$file" ] || { echo "FAIL: $file is missing: build the win32 and win64 presets first"; exit 1; }
  done
done
declare -A path
for arch in "${arches[@]}"; do path[$arch]=$(wine_cmd winepath -w "${module[$arch]}"); done

regsvr32() {  # ARCH [/u]
  "$wine_run" "${system[$1]}\\regsvr32.exe" /s ${2:+"$2"} "${path[$1]}" </dev/null >/dev/null 2>&1
}
# The module file that ARCH's registry view names for the filter.
server_of() { wine_cmd "${system[$1]}\\reg.exe" query "HKEY_CLASSES_ROOT\\CLSID\\$filter\\InprocServer32" /ve; }
# What a client of ARCH gets from CoCreateInstance of the filter: the result and the serving module.
create() { wine_cmd "${lookup[$1]}" "$subtype" "$filter" | grep -E "^(create|served by) "; }

expect_created() {  # ARCH WHEN
  local text
  text=$(create "$1")
  echo "$1 client, $2:"; echo "$text"
  grep -qx "create $filter: 0x00000000" <<<"$text" || fail "$2: the $1 client cannot create the filter"
  grep -qxF "served by ${path[$1]}, machine ${machine[$1]}" <<<"$text" ||
    fail "$2: the $1 client is not served by ${path[$1]} (machine ${machine[$1]})"
  grep -qF "${path[$1]}" <<<"$(server_of "$1")" || fail "$2: the $1 registry view does not name ${path[$1]}"
}

expect_not_registered() {  # ARCH WHEN
  local text
  text=$(create "$1")
  echo "$1 client, $2:"; echo "$text"
  # REGDB_E_CLASSNOTREG: nothing in this client's view, even though the other view names a module.
  grep -qx "create $filter: 0x80040154" <<<"$text" || fail "$2: the $1 client did not get REGDB_E_CLASSNOTREG"
}

# Registrations that were there before the check (say by the demo) are put back at the end.
declare -A was_registered
for arch in "${arches[@]}"; do
  was_registered[$arch]=
  server_of "$arch" | grep -q REG_SZ && was_registered[$arch]=1
done

for arch in "${arches[@]}"; do regsvr32 "$arch" || fail "regsvr32 /s of the $arch module answered $?"; done
for arch in "${arches[@]}"; do expect_created "$arch" "both registered"; done

for gone in "${arches[@]}"; do
  kept=$(other "$gone")
  regsvr32 "$gone" /u || fail "regsvr32 /u /s of the $gone module answered $?"
  expect_not_registered "$gone" "the $gone module unregistered"
  expect_created "$kept" "the $gone module unregistered"
  regsvr32 "$gone" || fail "registering the $gone module again answered $?"
  expect_created "$gone" "the $gone module registered again"
done

for arch in "${arches[@]}"; do [ -n "${was_registered[$arch]}" ] || regsvr32 "$arch" /u; done

[ "$failures" -eq 0 ] && echo "both modules registered side by side: checks passed"
exit $((failures != 0))
