#!/usr/bin/env bash
# The release package as a Windows user and a programmer meet it, in a fresh 64-bit Wine prefix:
# check the zip against its own checksum file, unpack it where README.txt says, check SHA256SUMS,
# register both modules with exactly the commands README.txt gives, build a C and a C++ client of
# each architecture from the unpacked include\ and the SDK's headers alone and run them, build the
# example programs as README.txt says and run them, convert a file with each packaged lpcm2wav
# through its module and check it frame for frame, play it with each lpcmplay, set, show and clear
# the Media Foundation players' default with each lpcmdefault (README.txt's example as it stands),
# unregister with the documented commands, and find nothing of the module left in either registry
# view.
#   package_test.sh ZIP LPCMTOOL_EXE WORK_DIR FILTER_CLSID PAGE_CLSID CLIENT_SOURCES
#                   X86_CC X86_CXX X64_CC X64_CXX
set -u
zip=$1 lpcmtool=$2 work=$3 filter=$4 page=$5 client_sources=$6
declare -A cc=([x86]=$7 [x64]=$9) cxx=([x86]=$8 [x64]=${10})
began=$SECONDS
[ -f "$zip" ] || { echo "FAIL: $zip is missing: run ./run.sh dist first"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/prefix_kit.sh"
fresh_prefix "$work"

[ -z "$(registry_traces)" ] || fail "the fresh prefix already names the module"

# Unpacked where README.txt says, as Windows' Extract All would: every entry as it is.
readme_folder='C:\Program Files\Velmora LPCM Parser'
folder="$WINEPREFIX/drive_c/Program Files/Velmora LPCM Parser"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$folder" ||
  { echo "FAIL: cannot unpack $zip"; exit 1; }
(cd "$(dirname "$zip")" && sha256sum --quiet -c "$(basename "$zip").sha256") ||
  fail "$(basename "$zip").sha256 does not vouch for the zip"
# SHA256SUMS as Windows tools read it: CRLF lines "HASH  NAME" with backslash paths, one for every
# other file of the package, each matching.
python3 - "$folder" <<'PY' || fail "SHA256SUMS is not the package's list"
import hashlib, os, sys
folder = sys.argv[1]
with open(os.path.join(folder, "SHA256SUMS"), "rb") as f:
    data = f.read()
problems = []
if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n"):
    problems.append("not every line ends with CRLF")
listed = {}
for line in data.decode("ascii").replace("\r\n", "\n").splitlines():
    digest, _, name = line.partition("  ")
    if "/" in name:
        problems.append("%s: not a Windows path" % name)
    listed[name] = digest
held = {os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "\\")
        for d, _, files in os.walk(folder) for f in files} - {"SHA256SUMS"}
if set(listed) != held:
    problems.append("it lists %s; the package holds %s" % (sorted(listed), sorted(held)))
for name in sorted(held & set(listed)):
    with open(os.path.join(folder, *name.split("\\")), "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != listed[name].lower():
            problems.append("%s: another checksum" % name)
for problem in problems:
    print("SHA256SUMS: " + problem)
sys.exit(1 if problems else 0)
PY
tr -d '\r' <"$folder/LICENSE.txt" | grep -qxF 'Copyright (c) the Velmora LPCM Parser developers' ||
  fail "LICENSE.txt does not carry the copyright line"
readme=$(tr -d '\r' <"$folder/README.txt")
grep -qF "Unpack this package to $readme_folder" <<<"$readme" || fail "README.txt does not name $readme_folder"

# The commands README.txt gives, each run as it stands from a batch file.
mapfile -t install < <(grep -E '^ +C:\\Windows\\(System32|SysWOW64)\\regsvr32\.exe "' <<<"$readme" | sed 's/^ *//')
mapfile -t uninstall < <(grep -E '^ +C:\\Windows\\(System32|SysWOW64)\\regsvr32\.exe /u "' <<<"$readme" | sed 's/^ *//')
[ ${#install[@]} -eq 2 ] || fail "README.txt gives ${#install[@]} install commands, not 2"
[ ${#uninstall[@]} -eq 2 ] || fail "README.txt gives ${#uninstall[@]} uninstall commands, not 2"
for command in "${install[@]}"; do run_documented "$command" || fail "'$command' answered $?"; done
traces=$(registry_traces)
for system in 'C:\windows\system32' 'C:\windows\syswow64'; do
  grep -qxF "$system reg.exe: HKCR\\CLSID\\$filter" <<<"$traces" || fail "$system's reg.exe does not see the filter registered"
done
echo "registered: $(wc -l <<<"$traces") registry entries name the module"

# The header as a programmer uses it: from a copy of the client sources, with no path into the
# source tree, only the unpacked include\ and the SDK's headers. The C client is C89 (-pedantic)
# and takes the identifiers from a second source (INITGUID before every header); the C++ client
# defines them itself (<initguid.h>) and links that source too. Each creates the parser by its
# class with the module of its architecture, sets a format and reads it back.
clients="$work/clients"
mkdir -p "$clients"
cp "$client_sources"/package_client.c "$client_sources"/package_client.cpp "$client_sources"/package_guids.c "$clients"/
strict=(-Wall -Wextra -Werror -I "$folder/include")
c89=(-std=c89 -pedantic "${strict[@]}")
libraries=(-static -lstrmiids -lole32 -luuid)
expected_calls() {  # LANGUAGE BITS
  cat <<EOF
$1 client, $2-bit
create CLSID_PcmStreamFilter: 0x00000000
query IID_IPcmFormatSettings: 0x00000000
GetFormat: 0x00000000, 44100 Hz, 16 bit, 2 ch, block 4, 176400 bytes/s
SetFormat 22050 Hz 8 bit mono: 0x00000000
SetFormat 3 channels: 0x80004005
GetFormat: 0x00000000, 22050 Hz, 8 bit, 1 ch, block 1, 22050 bytes/s
final release: 0
EOF
}
declare -A bits=([x86]=32 [x64]=64)
for arch in x86 x64; do
  built=1
  echo "> ${cc[$arch]} ${c89[*]} package_guids.c package_client.c"
  (cd "$clients" && "${cc[$arch]}" "${c89[@]}" -c package_guids.c -o "guids-$arch.o" &&
     "${cc[$arch]}" "${c89[@]}" package_client.c "guids-$arch.o" -o "client-c-$arch.exe" "${libraries[@]}") ||
    { fail "the $arch C client does not build from the package's header"; built=0; }
  echo "> ${cxx[$arch]} ${strict[*]} package_client.cpp guids-$arch.o"
  (cd "$clients" && "${cxx[$arch]}" "${strict[@]}" package_client.cpp "guids-$arch.o" -o "client-cpp-$arch.exe" \
     "${libraries[@]}") || { fail "the $arch C++ client does not build from the package's header"; built=0; }
  [ "$built" -eq 1 ] || continue
  for language in c cpp; do
    name=C; [ "$language" = cpp ] && name=C++
    answer=$(wine_cmd "$clients/client-$language-$arch.exe")
    echo "$answer" | sed 's/^/  /'
    diff <(expected_calls "$name" "${bits[$arch]}") <(echo "$answer") >/dev/null ||
      fail "the $arch $name client's calls answered otherwise than expected"
  done
done

# The example programs as README.txt says to build them, from a copy of the unpacked include\
# and examples\ folders, with this machine's compilers of each architecture (and -static, as
# the MinGW runtime's DLLs are not in the prefix); each sets the format and reads it back.
mapfile -t example_builds < <(grep -E '^ +g(\+\+|cc) -Iinclude examples\\set_format\.c(pp)? ' <<<"$readme" | sed 's/^ *//')
[ ${#example_builds[@]} -eq 2 ] || fail "README.txt gives ${#example_builds[@]} commands that build the examples, not 2"
examples="$work/examples"
mkdir -p "$examples"
cp -r "$folder/include" "$folder/examples" "$examples"/
for arch in x86 x64; do
  for command in "${example_builds[@]}"; do
    read -r -a words <<<"${command//\\//}"
    compiler=${cc[$arch]}; [ "${words[0]}" = g++ ] && compiler=${cxx[$arch]}
    words[0]=$compiler
    echo "> ${words[*]} -static -Wall -Wextra -Werror"
    (cd "$examples" && "${words[@]}" -static -Wall -Wextra -Werror) || { fail "'$command' does not build for $arch"; continue; }
    answer=$(wine_cmd "$examples/set_format.exe")
    echo "  $answer"
    [ "$answer" = "the filter reads 48000 Hz, 16 bit, 2 channels" ] || fail "the $arch build of '$command' answered '$answer'"
    rm -f "$examples/set_format.exe"
  done
done

# A short stereo sweep through each packaged converter, each with the module of its architecture.
"$wine" "$lpcmtool" sweep "$(winepath -w "$work/sweep.pcm" 2>/dev/null)" --seconds 5 --rate 22050 --bits 16 --channels 2 \
  </dev/null >/dev/null 2>&1 || fail "lpcmtool sweep answered $?"
for arch in x86 x64; do
  wav=$(winepath -w "$work/sweep-$arch.wav" 2>/dev/null)
  echo "> $readme_folder\\$arch\\lpcm2wav.exe sweep.pcm sweep-$arch.wav --rate 22050 --bits 16 --channels 2"
  wine_cmd "$readme_folder\\$arch\\lpcm2wav.exe" "$(winepath -w "$work/sweep.pcm" 2>/dev/null)" "$wav" \
    --rate 22050 --bits 16 --channels 2 --quiet --via-filter || fail "the $arch lpcm2wav answered $?"
  wine_cmd "$lpcmtool" compare "$(winepath -w "$work/sweep.pcm" 2>/dev/null)" "$wav" --rate 22050 --bits 16 --channels 2 ||
    fail "the $arch lpcm2wav's WAV does not match its source"
done

# Each packaged player plays the sweep's last second to its end on ALSA's null device, with the
# module of its architecture.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/alsa-null.conf"
for arch in x86 x64; do
  echo "> $readme_folder\\$arch\\lpcmplay.exe sweep.pcm --rate 22050 --bits 16 --channels 2 --start 4"
  # Its own exit code (wine_cmd's would be its pipe's).
  ALSA_CONFIG_PATH="$work/alsa-null.conf" "$wine" "$readme_folder\\$arch\\lpcmplay.exe" \
    "$(winepath -w "$work/sweep.pcm" 2>/dev/null)" --rate 22050 --bits 16 --channels 2 --start 4 </dev/null >/dev/null 2>&1 ||
    fail "the $arch lpcmplay answered $?"
done

# Each packaged lpcmdefault as a user runs it. The default lives under HKCU\Software, which both
# views share: what one architecture's sets, the other's shows. README.txt's example is run as it
# stands and must answer what README.txt says it answers.
version=$(basename "$zip" .zip); version=${version#velmora-lpcm-}
example=$(grep -E '^ +lpcmdefault set [0-9]+ [0-9]+ [0-9]+$' <<<"$readme" | sed 's/^ *//')
promised=$(grep -oE 'which answers "[^"]+"' <<<"$readme" | sed -E 's/^which answers "(.*)"$/\1/')
[ -n "$example" ] && [ -n "$promised" ] || fail "README.txt gives no lpcmdefault example with its answer"
read -r -a example_args <<<"${example#lpcmdefault }"
lpcmdefault() {  # ARCH ARGS...: its exit code; its output in $work/default.out and .err
  echo "> $readme_folder\\$1\\lpcmdefault.exe ${*:2}"
  "$wine" "$readme_folder\\$1\\lpcmdefault.exe" "${@:2}" </dev/null >"$work/default.out" 2>"$work/default.err"
  local status=$?
  sed -i 's/\r$//' "$work/default.out" "$work/default.err"
  sed 's/^/  /' "$work/default.out" "$work/default.err"
  return $status
}
answered() { grep -qxF "$1" "$work/default.$2"; }
built_in='Media Foundation players read .lpcm files as 44100 Hz, 16 bit, stereo (no default of yours is set).'
declare -A other=([x86]=x64 [x64]=x86)
for arch in x86 x64; do
  lpcmdefault "$arch" "${example_args[@]}" || fail "the $arch lpcmdefault answered $? to '$example'"
  answered "$promised" out || fail "the $arch lpcmdefault does not answer '$promised' to '$example'"
  lpcmdefault "${other[$arch]}" show || fail "the ${other[$arch]} lpcmdefault answered $? to show"
  answered "$promised" out || fail "the ${other[$arch]} lpcmdefault does not show what the $arch one set"
  # Refusals: a format the parser does not take, and a malformed line; neither changes the default.
  lpcmdefault "$arch" set 44100 24 2
  status=$?
  [ "$status" -eq 1 ] || fail "the $arch lpcmdefault answered $status to 24 bits, not 1"
  grep -q '^lpcmdefault: not a format the parser takes' "$work/default.err" || fail "the $arch lpcmdefault does not say why it refuses 24 bits"
  lpcmdefault "$arch" set 44100 16
  status=$?
  [ "$status" -eq 1 ] || fail "the $arch lpcmdefault answered $status to a missing CHANNELS, not 1"
  grep -q '^usage: lpcmdefault ' "$work/default.err" || fail "the $arch lpcmdefault does not show its usage after a malformed line"
  lpcmdefault "$arch" show && answered "$promised" out || fail "a refusal of the $arch lpcmdefault changed the default"
  lpcmdefault "${other[$arch]}" clear || fail "the ${other[$arch]} lpcmdefault answered $? to clear"
  answered "$built_in" out || fail "the ${other[$arch]} lpcmdefault does not answer '$built_in' to clear"
  lpcmdefault "$arch" --version || fail "the $arch lpcmdefault answered $? to --version"
  answered "lpcmdefault $version (Velmora LPCM Parser, ${bits[$arch]}-bit)" out || fail "the $arch lpcmdefault's version is not $version, ${bits[$arch]}-bit"
done

for command in "${uninstall[@]}"; do run_documented "$command" || fail "'$command' answered $?"; done
left=$(registry_traces)
[ -z "$left" ] || { echo "$left"; fail "the module is still in the registry after uninstalling"; }

echo "package test: $((SECONDS - began)) s"
[ "$failures" -eq 0 ] && echo "package checks passed"
exit $((failures != 0))
