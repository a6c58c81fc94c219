# Shared by the tests of what ships (package_test.sh, installer_test.sh), sourced after `filter`
# and `page` (the two CLSIDs) are set: a fresh 64-bit Wine prefix of the test's own, running its
# programs, and what of the module the registry holds.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
category={083863F1-70DE-11D0-BD40-00A0C911CE86}

fresh_prefix() {  # WORK: made anew, the prefix in WORK/prefix with its own server, ended on exit
  rm -rf "$1"
  mkdir -p "$1"
  # No menu builder: Wine would copy the installer's Start-menu entries into this machine's own
  # desktop menus (in the user's home), outside the prefix.
  export WINEARCH=win64 WINEPREFIX="$1/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY
  # This prefix's own server, ended whatever happens.
  trap 'wineserver -k 2>/dev/null' EXIT
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
}

# A Windows program's output without carriage returns; answers the program's exit code.
wine_cmd() { "$wine" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# A command line run as it stands from a batch file (cmd.exe parses it as the user's prompt would);
# answers its exit code.
run_documented() {  # COMMAND
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$WINEPREFIX/../step.bat"
  echo "> $1"
  wine_cmd cmd /c "$(winepath -w "$WINEPREFIX/../step.bat" 2>/dev/null)"
}

# What of the module the registry holds, in both views: the class keys as each architecture's
# reg.exe sees them, and every mention of the classes or the module (or of the PATTERNs) in the
# registry files, which hold both views (the server writes them when it ends).
registry_traces() {  # [PATTERN...]
  local system key pattern patterns=(-e "${filter:1:36}" -e "${page:1:36}" -e velmora_lpcm)
  for pattern in "$@"; do patterns+=(-e "$pattern"); done
  for system in 'C:\windows\system32' 'C:\windows\syswow64'; do
    for key in "CLSID\\$filter" "CLSID\\$page" "CLSID\\$category\\Instance\\$filter"; do
      "$wine" "$system\\reg.exe" query "HKEY_CLASSES_ROOT\\$key" </dev/null >/dev/null 2>&1 && echo "$system reg.exe: HKCR\\$key"
    done
  done
  wineserver -k 2>/dev/null; wineserver -w
  grep -iHnF "${patterns[@]}" "$WINEPREFIX"/*.reg | cut -c1-160
}
