#!/usr/bin/env bash
# The installer as a Windows user meets it, in a fresh 64-bit Wine prefix of its own:
#  - setup.exe /S: both modules registered in both registry views with the installed paths, the
#    parser in the filter category of both, a 32-bit and a 64-bit client each given the module of
#    its own architecture by CLSID, each installed lpcm2wav converting a sweep frame for frame,
#    the package's files installed as they are, the uninstall entry in the 64-bit view, and the
#    Start menu's folder, whose command prompt finds the tools (lpcm2wav and lpcmdefault) and
#    opens in the user's folder; each installed lpcmdefault shows the built-in format;
#    without /ADDTOPATH a new cmd does not find lpcm2wav;
#  - an upgrade with /ADDTOPATH to a /D= folder with a space and a second install over it: a new
#    cmd finds the installed lpcm2wav and lpcmdefault, and the system Path holds its folder once; then the entry's
#    QuietUninstallString run as written: the Path as it was before, with the user's own entries
#    before and after the installer's as they were, a new cmd that does not find
#    lpcm2wav, no Start-menu folder, nothing of the module left in either view or in the registry
#    files, no installed file, and a file of the user's kept;
#  - /ADDTOPATH with a system Path longer than the installer's strings: it installs, and the
#    Path stays as it was through the install and the uninstall;
#  - an installer built here with a damaged x86 module: it fails, and nothing stays registered.
#   installer_test.sh SETUP_EXE STAGE VERSION LPCMTOOL_EXE WORK_DIR FILTER_CLSID PAGE_CLSID
#                     CLIENT_SOURCES X86_CC X64_CC MAKE_INSTALLER_PY INSTALLER_NSI
set -u
setup=$1 stage=$2 version=$3 lpcmtool=$4 work=$5 filter=$6 page=$7 client_sources=$8
declare -A cc=([x86]=$9 [x64]=${10})
make_installer=${11} nsi=${12}
began=$SECONDS
[ -f "$setup" ] || { echo "FAIL: $setup is missing: run ./run.sh dist first"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/prefix_kit.sh"
fresh_prefix "$work"

product='Velmora LPCM Parser'
entry="HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
declare -A reg=([x64]='C:\windows\system32\reg.exe' [x86]='C:\windows\syswow64\reg.exe')
# Everything of an install the registry could still hold: the classes, the module, the entry and
# the product's folders.
leftovers() { registry_traces "$product" 'uninstall.exe'; }
[ -z "$(leftovers)" ] || fail "the fresh prefix already names the module"

# A value as one architecture's reg.exe reads it ("" when it is not there).
reg_value() {  # ARCH KEY NAME
  local line
  line=$(wine_cmd "${reg[$1]}" query "$2" /v "$3" | grep -E "^ +$3 +REG_")
  sed -E 's/^ +[^ ]+ +REG_[A-Z_]+ +//' <<<"$line"
}
reg_default() {  # ARCH KEY
  wine_cmd "${reg[$1]}" query "$2" /ve | grep -E '^ +\(Default\) +REG_' | sed -E 's/^ +\(Default\) +REG_[A-Z_]+ +//'
}
unix_folder() { winepath -u "$1" 2>/dev/null | sed 's:/$::'; }

environment='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product"
prompt_link='Command Prompt for lpcm2wav and lpcmplay.lnk'

# What a new cmd answers to "lpcm2wav --version" (its first line, "" if it found no lpcm2wav).
new_cmd_finds() {
  wine_cmd cmd /c "lpcm2wav --version" | grep '^lpcm2wav ' | head -n 1
}

# The Start menu's command prompt as the shell starts it (its target and arguments as a command
# line, which cmd parses as the shell's start would), with a user's command on its input (one
# line: a prompt on a pipe reads one): the current folder and what lpcm2wav --version and
# lpcmdefault --version answer.
start_menu_prompt() {
  local fields
  mapfile -t fields < <(python3 "$(dirname "$0")/shortcut.py" "$start_menu/$prompt_link")
  printf '@"%s" %s\r\n' "${fields[0]}" "${fields[1]}" >"$work/prompt.bat"
  printf 'cd & lpcm2wav --version & lpcmdefault --version\r\n' |
    "$wine" cmd /c "$(winepath -w "$work/prompt.bat" 2>/dev/null)" 2>/dev/null | tr -d '\r'
}

# The clients, built from the installed header: each prints the file of the module that the
# class was loaded from.
build_clients() {  # FOLDER (Unix path of the install)
  local arch
  for arch in x86 x64; do
    "${cc[$arch]}" -Wall -Wextra -Werror -I "$1/include" "$client_sources/module_client.c" \
      -o "$work/module-client-$arch.exe" -static -lstrmiids -lole32 -luuid ||
      fail "the $arch client does not build from the installed header"
  done
}

# An install at FOLDER (Windows path) as the user sees it and the platform uses it.
check_installed() {  # FOLDER
  local folder=$1 unix arch answer
  unix=$(unix_folder "$folder")
  # The package's files, byte for byte, and the uninstaller: nothing else.
  (cd "$stage" && find . -type f | sort) >"$work/expected-files"
  echo ./uninstall.exe >>"$work/expected-files"
  sort -o "$work/expected-files" "$work/expected-files"
  (cd "$unix" && find . -type f | sort) >"$work/installed-files"
  diff "$work/expected-files" "$work/installed-files" || fail "$folder holds other files than the package's"
  diff -r -x uninstall.exe "$stage" "$unix" >/dev/null || fail "the installed files differ from the package's"
  for arch in x64 x86; do
    local module="$folder\\$arch\\velmora_lpcm.ax"
    [ "$(reg_default "$arch" "HKEY_CLASSES_ROOT\\CLSID\\$filter\\InprocServer32")" = "$module" ] ||
      fail "the $arch view's filter class does not name $module"
    [ "$(reg_default "$arch" "HKEY_CLASSES_ROOT\\CLSID\\$page\\InprocServer32")" = "$module" ] ||
      fail "the $arch view's page class does not name $module"
    [ "$(reg_value "$arch" "HKEY_CLASSES_ROOT\\CLSID\\$category\\Instance\\$filter" FriendlyName)" = "$product" ] ||
      fail "the $arch view's filter category does not list the parser"
    answer=$(wine_cmd "$work/module-client-$arch.exe")
    echo "  $answer"
    [ "${answer,,}" = "${bits[$arch]}-bit client: ${module,,}" ] || fail "the $arch client was given another module"
    local wav
    wav=$(winepath -w "$work/sweep-$arch.wav" 2>/dev/null)
    rm -f "$work/sweep-$arch.wav"
    wine_cmd "$folder\\$arch\\lpcm2wav.exe" "$sweep" "$wav" --rate 22050 --bits 16 --channels 2 --quiet --via-filter ||
      fail "the installed $arch lpcm2wav answered $?"
    wine_cmd "$lpcmtool" compare "$sweep" "$wav" --rate 22050 --bits 16 --channels 2 >/dev/null ||
      fail "the installed $arch lpcm2wav's WAV does not match its source"
    answer=$(wine_cmd "$folder\\$arch\\lpcmdefault.exe" show) || fail "the installed $arch lpcmdefault answered $? to show"
    [ "$answer" = 'Media Foundation players read .lpcm files as 44100 Hz, 16 bit, stereo (no default of yours is set).' ] ||
      fail "the installed $arch lpcmdefault shows '$answer'"
  done
  # The uninstall entry, in the 64-bit view only: Windows lists 64-bit Windows' programs from there.
  local name value
  declare -A values=([DisplayName]="$product" [DisplayVersion]="$version"
                     [Publisher]='Velmora' [InstallLocation]="$folder"
                     [UninstallString]="\"$folder\\uninstall.exe\"" [QuietUninstallString]="\"$folder\\uninstall.exe\" /S"
                     [DisplayIcon]="$folder\\x64\\lpcm2wav.exe,0" [Readme]="$folder\\README.txt"
                     [Comments]='A DirectShow filter that plays and converts headerless big-endian PCM audio, with the converter lpcm2wav and the player lpcmplay')
  for name in "${!values[@]}"; do
    value=$(reg_value x64 "$entry" "$name")
    [ "$value" = "${values[$name]}" ] || fail "the uninstall entry's $name is '$value', not '${values[$name]}'"
  done
  value=$(reg_value x64 "$entry" EstimatedSize)
  local kib=$(( $(du -sb "$unix" | cut -f1) / 1024 ))
  [ $((value)) -ge $((kib * 9 / 10)) ] && [ $((value)) -le $((kib * 11 / 10 + 1)) ] ||
    fail "the uninstall entry's EstimatedSize is $value, the install takes $kib KiB"
  wine_cmd "${reg[x86]}" query "$entry" >/dev/null && fail "the uninstall entry is in the 32-bit view"
  # The Start menu's folder: the prompt, the README and the uninstaller.
  local link fields
  declare -A targets=(["$prompt_link"]='C:\windows\system32\cmd.exe' [README.lnk]="$folder\\README.txt"
                      ["Uninstall $product.lnk"]="$folder\\uninstall.exe")
  (cd "$start_menu" 2>/dev/null && ls) >"$work/start-menu"
  [ "$(sort "$work/start-menu")" = "$(printf '%s\n' "${!targets[@]}" | sort)" ] ||
    fail "the Start menu's folder holds $(tr '\n' ',' <"$work/start-menu"), not the prompt, the README and the uninstaller"
  for link in "${!targets[@]}"; do
    [ -f "$start_menu/$link" ] || continue
    mapfile -t fields < <(python3 "$(dirname "$0")/shortcut.py" "$start_menu/$link")
    [ "${fields[0],,}" = "${targets[$link],,}" ] || fail "the Start menu's $link starts '${fields[0]}', not '${targets[$link]}'"
  done
  local prompt
  prompt=$(start_menu_prompt)
  echo "$prompt" | sed -n '/./s/^/  prompt: /p'
  grep -qF ">$profile" <<<"$prompt" || fail "the Start menu's prompt does not open in the user's folder"
  [ "$(grep -c "^lpcm2wav $version (Velmora LPCM Parser, 64-bit)" <<<"$prompt")" -ge 2 ] ||
    fail "the Start menu's prompt does not find the installed 64-bit lpcm2wav"
  grep -qx "lpcmdefault $version (Velmora LPCM Parser, 64-bit)" <<<"$prompt" ||
    fail "the Start menu's prompt does not find the installed 64-bit lpcmdefault"
}

declare -A bits=([x86]=32 [x64]=64)
sweep=$(winepath -w "$work/sweep.pcm" 2>/dev/null)
"$wine" "$lpcmtool" sweep "$sweep" --seconds 5 --rate 22050 --bits 16 --channels 2 </dev/null >/dev/null 2>&1 ||
  fail "lpcmtool sweep answered $?"

path_before=$(reg_value x64 "$environment" Path)
profile=$(wine_cmd cmd /c 'echo %USERPROFILE%')
[ -n "$path_before" ] || fail "the fresh prefix has no system Path"

echo "== setup.exe /S"
default='C:\Program Files\Velmora LPCM Parser'
wine_cmd "$setup" /S || fail "setup.exe /S answered $?"
build_clients "$(unix_folder "$default")"
check_installed "$default"
[ -z "$(new_cmd_finds)" ] || fail "a new cmd finds lpcm2wav without /ADDTOPATH"
[ "$(reg_value x64 "$environment" Path)" = "$path_before" ] || fail "the install without /ADDTOPATH changed the system Path"

echo "== setup.exe /S /ADDTOPATH /D= a folder with a space, then /S /D= over it"
other='C:\Audio Tools\Velmora LPCM'
# The user's own entries around the installer's: one before it, ending in a separator, and one
# added after the install; the uninstall must leave both as they are.
set_path() { wine_cmd "${reg[x64]}" add "$environment" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null; }
set_path "$path_before;C:\My Tools;"
# /D= is the last argument, unquoted, as the installer reads it (a quoted one is not /D=). The
# second install keeps the first one's choice of the Path.
for option in /ADDTOPATH ''; do
  run_documented "\"$(winepath -w "$setup" 2>/dev/null)\" /S $option /D=$other" || fail "setup.exe /S $option /D=$other answered $?"
done
[ ! -e "$(unix_folder "$default")" ] || fail "the upgrade left the earlier install's folder $default"
check_installed "$other"
found=$(new_cmd_finds)
echo "  a new cmd: lpcm2wav --version: $found"
[ "$found" = "lpcm2wav $version (Velmora LPCM Parser, 64-bit)" ] || fail "a new cmd does not find the installed lpcm2wav after /ADDTOPATH"
found=$(wine_cmd cmd /c "lpcmdefault --version" | grep '^lpcmdefault ' | head -n 1)
[ "$found" = "lpcmdefault $version (Velmora LPCM Parser, 64-bit)" ] || fail "a new cmd does not find the installed lpcmdefault after /ADDTOPATH"
[ "$(reg_value x64 "$environment" Path)" = "$path_before;C:\My Tools;$other\x64" ] ||
  fail "the system Path is '$(reg_value x64 "$environment" Path)', not the earlier one with $other\x64 once at its end"
set_path "$path_before;C:\My Tools;$other\x64;C:\Later Tools"
path_before="$path_before;C:\My Tools;C:\Later Tools"
echo "my own notes" >"$(unix_folder "$other")/notes.txt"

echo "== the QuietUninstallString"
quiet=$(reg_value x64 "$entry" QuietUninstallString)
run_documented "$quiet" || fail "'$quiet' answered $?"
# The uninstaller runs from a copy of itself: done when the prefix's last program is.
wineserver -w
[ "$(reg_value x64 "$environment" Path)" = "$path_before" ] ||
  fail "after the uninstall the system Path is '$(reg_value x64 "$environment" Path)', not '$path_before'"
[ -z "$(new_cmd_finds)" ] || fail "a new cmd still finds lpcm2wav after the uninstall"
[ ! -e "$start_menu" ] || fail "the uninstall left the Start menu's folder"
left=$(leftovers)
[ -z "$left" ] || { echo "$left"; fail "the uninstall left the module in the registry"; }
(cd "$(unix_folder "$other")" 2>/dev/null && find . -type f | sort) >"$work/left-files"
[ "$(cat "$work/left-files")" = ./notes.txt ] ||
  fail "after the uninstall $other holds $(tr '\n' ' ' <"$work/left-files")instead of the user's notes.txt alone"
rm -rf "$(unix_folder "$other")"

echo "== setup.exe /S /ADDTOPATH with a system Path longer than the installer's strings"
# Written back cut to the installer's 1024 characters, it would lose the user's entries: the
# installer leaves it as it is, and installs all the same.
long_path="$path_before$(printf ';C:\\Long Tools\\%04d' $(seq 1 70))"
set_path "$long_path"
wine_cmd "$setup" /S /ADDTOPATH || fail "setup.exe /S /ADDTOPATH with a long Path answered $?"
[ "$(reg_value x64 "$environment" Path)" = "$long_path" ] || fail "the install changed a Path too long for it"
[ -z "$(reg_value x64 "$entry" AddedToPath)" ] || fail "the uninstall entry notes a Path entry that was not added"
wine_cmd "$(unix_folder "$default")/uninstall.exe" /S; wineserver -w
[ "$(reg_value x64 "$environment" Path)" = "$long_path" ] || fail "the uninstall changed a Path too long for the installer"
set_path "$path_before"

echo "== an installer with a damaged x86 module"
# The x64 module registers first: the failure of the second must undo the first.
damaged="$work/damaged"
cp -r "$stage" "$damaged"
head -c 4096 "$stage/x86/velmora_lpcm.ax" >"$damaged/x86/velmora_lpcm.ax"
python3 "$make_installer" --version "$version" --stage "$damaged" --nsi "$nsi" --work "$work/damaged-build" \
  --out "$work/damaged-setup.exe" || fail "the damaged installer does not build"
wine_cmd "$work/damaged-setup.exe" /S
status=$?
echo "  the damaged installer answered $status"
[ "$status" -ne 0 ] || fail "the installer with a damaged module answered success"
left=$(leftovers)
[ -z "$left" ] || { echo "$left"; fail "the failed install left the module in the registry"; }
[ ! -e "$(unix_folder "$default")" ] || fail "the failed install left $default"

echo "installer test: $((SECONDS - began)) s, the installer $(stat -c %s "$setup") bytes"
[ "$failures" -eq 0 ] && echo "installer checks passed"
exit $((failures != 0))
