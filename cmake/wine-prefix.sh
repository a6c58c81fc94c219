#!/usr/bin/env bash
# The one place that brings up the Wine prefix which both Windows builds' test runners
# (build/<preset>/wine-run) and run.sh's commands share. Sourced, it defines:
#
#   wine_prefix_up PREFIX   makes the prefix if it is new, starts its server and its display if
#                           they are not running, and exports the environment every Wine program
#                           of the prefix runs with (WINEPREFIX and the rest, DISPLAY, XAUTHORITY)
#   wine_prefix_down PREFIX ends the server, every program of the prefix and the display
#   wine_loader             the loader that runs the programs of both architectures
#   wine_prefix_hold_registry PREFIX [--shared]
#                           holds the prefix's registry lock until the caller ends
#
# The prefix is 64-bit (WINEARCH=win64), chosen explicitly whatever Wine packages the machine has:
# 64-bit programs run natively there and 32-bit ones under WoW64, with the registry's two views
# kept apart, as on 64-bit Windows.
#
# The prefix has an X display of its own, an Xvfb that its server starts with and that ends when
# the server ends. Wine's desktop (explorer.exe /desktop) is started by whichever program of the
# prefix first needs it, with that program's DISPLAY, and serves every later program until the
# server ends: started without a display, it gives no console a window, and no other process can
# join such a console (AttachConsole fails). So every program of the prefix, the first one too,
# runs on the prefix's display.
#
# Run as `wine-prefix.sh serve PREFIX`, it is the detached keeper of that display (below); as
# `wine-prefix.sh hold-registry PREFIX COMMAND...`, it runs COMMAND holding the registry lock.

# How long the server outlives the last Wine program, in seconds: long enough that the programs
# of one command or test run, and of the next, find it running.
wine_prefix_linger=300

# Wine's 64-bit loader: it runs 64-bit programs itself and hands 32-bit ones to the 32-bit loader,
# and a system program named by its directory (system32 or syswow64) runs as that architecture.
# Debian's `wine` prefers the 32-bit loader, which would run even system32's programs as 32-bit.
wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)

# The prefix's registry lock, one file beside the prefix: everything that registers or
# unregisters the module in the prefix holds it while it runs, so that a command never registers
# the module while a test has it unregistered (ctest's RESOURCE_LOCK orders only the tests of one
# ctest). The tests that change the registration hold it alone; run.sh's commands, which only
# register the module they then use, hold it together (--shared). It is held on descriptor 6
# until the caller ends, once a process tree (VELMORA_REGISTRY_HELD): no Wine program may inherit
# that descriptor, or a program that outlives the caller (Wine's desktop) would keep the lock.
wine_prefix_hold_registry() {  # PREFIX [--shared]
  [ -z "${VELMORA_REGISTRY_HELD:-}" ] || return 0
  exec 6>>"$1.registry-lock"
  if [ "${2:-}" = --shared ]; then flock -s 6; else flock -x 6; fi
  export VELMORA_REGISTRY_HELD=1
}

wine_prefix_env() {  # PREFIX
  export WINEARCH=win64 WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# The display's record, beside the prefix: "DISPLAY XVFB-PID XAUTHORITY", written once the server
# runs on that display.
wine_prefix_record() { echo "$WINEPREFIX.display"; }

# Whether the prefix's server runs (else 1) with its display alive (else 2). Prints the record.
wine_prefix_running() {
  local display pid auth
  wineserver -k0 2>/dev/null || return 1
  read -r display pid auth 2>/dev/null <"$(wine_prefix_record)" || return 2
  kill -0 "$pid" 2>/dev/null || return 2
  echo "$display $pid $auth"
}

# Closes every descriptor above standard error: what is started detached holds no lock, and no
# pipe of the caller (a test runner waiting for its output would wait for the server too).
wine_prefix_close_descriptors() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
  done
  return 0
}

wine_prefix_up() {  # PREFIX [--end-stray]
  wine_prefix_env "$1"
  mkdir -p "$WINEPREFIX"
  local running status=0
  # Made and started under a lock that every runner and command takes, so that concurrent ones
  # share one prefix, one server and one display. Nothing started inside inherits the lock.
  {
    flock 7
    running=$(wine_prefix_running) || status=$?
    if [ "$status" -eq 2 ] && [ "${2:-}" = --end-stray ]; then
      # A server that something else started, without the prefix's display: the caller knows
      # that no one uses it.
      wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
      status=1
    fi
    if [ "$status" -eq 2 ]; then
      echo "the Wine server of $WINEPREFIX runs without the prefix's display (something other than" \
           "run.sh or wine-run started it); end it with WINEPREFIX=$WINEPREFIX wineserver -k" >&2
      return 1
    fi
    if [ "$status" -eq 1 ]; then
      wine_prefix_start 7>&- || return 1
      running=$(wine_prefix_running) || { echo "the Wine server of $WINEPREFIX did not start" >&2; return 1; }
    fi
  } 7>"$WINEPREFIX.lock"
  local display pid auth
  read -r display pid auth <<<"$running"
  export DISPLAY=$display XAUTHORITY=$auth
}

# Ends the prefix's server, and with it every program of the prefix and its display, and waits
# until the display's keeper has ended it and removed its record.
wine_prefix_down() {  # PREFIX
  wine_prefix_env "$1"
  wineserver -k 2>/dev/null || return 0
  wineserver -w 2>/dev/null || true
  local waited=0
  while [ -e "$(wine_prefix_record)" ] && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  return 0
}

# Starts the display and the server (under the lock), makes the prefix if it is new, and starts
# the prefix's services on the display.
wine_prefix_start() {
  local record
  record=$(wine_prefix_record)
  rm -f "$record"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== preparing the Wine prefix" >&2
    # Its first boot needs no display; it ends with its own server.
    (wine_prefix_close_descriptors; DISPLAY='' wineboot -i </dev/null >/dev/null 2>&1; wineserver -w)
  fi
  (wine_prefix_close_descriptors; exec setsid bash "${BASH_SOURCE[0]}" serve "$WINEPREFIX" </dev/null >/dev/null 2>&1 &)
  local waited=0
  until [ -s "$record" ]; do
    [ "$waited" -lt 300 ] || { echo "the Wine prefix's display did not start" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  # The prefix's services start with the first program, this one, on the display (Wine's desktop
  # with the first program that needs it, on the display too).
  (wine_prefix_close_descriptors
   read -r DISPLAY _ XAUTHORITY <"$record"
   export DISPLAY XAUTHORITY
   "$wine_loader" cmd /c exit </dev/null >/dev/null 2>&1) || true
}

# The keeper, detached in a session of its own: the Xvfb, then the server on it; when the server
# ends (its linger after the last program, or wineserver -k), the Xvfb ends and its files go.
wine_prefix_serve() {  # PREFIX
  wine_prefix_env "$1"
  local record auth cookie number xvfb waited=0
  record=$(wine_prefix_record)
  auth=$WINEPREFIX.Xauthority-$$
  local numberfile=$auth.number
  cookie=$(mcookie)
  # The X server takes every cookie of its file: an entry under any name serves, and the
  # clients' entry is named once Xvfb has chosen a free display number.
  xauth -q -f "$auth" add :0 . "$cookie"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$auth" 3>"$numberfile" &
  xvfb=$!
  until number=$(tr -dc 0-9 <"$numberfile" 2>/dev/null) && [ -n "$number" ]; do
    if [ "$waited" -ge 300 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      kill "$xvfb" 2>/dev/null
      rm -f "$auth" "$numberfile"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rm -f "$numberfile"
  xauth -q -f "$auth" add ":$number" . "$cookie"
  local served=
  if DISPLAY=":$number" XAUTHORITY="$auth" wineserver -p"$wine_prefix_linger"; then
    echo ":$number $xvfb $auth" >"$record.new" && mv "$record.new" "$record" && served=1
    wineserver -w
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$auth"
  # The record goes last, and only while it is still this keeper's: a new server may already
  # have one (its bring-up holds the lock until the record is written).
  [ -n "$served" ] || return 1
  {
    flock 7
    local display pid
    read -r display pid _ 2>/dev/null <"$record" && [ "$pid" = "$xvfb" ] && rm -f "$record"
  } 7>"$WINEPREFIX.lock"
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = serve ] && [ $# -eq 2 ]; then
  wine_prefix_serve "$2"
elif [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = hold-registry ] && [ $# -ge 3 ]; then
  wine_prefix_hold_registry "$2"
  shift 2
  "$@" 6>&-
fi
