#!/usr/bin/env bash
# The project's commands.
#   ./run.sh demo                       converts a generated 30-second test signal and checks it
#   ./run.sh convert INPUT OUTPUT [...] converts your own file (options as lpcm2wav takes them)
#   ./run.sh bench [lpcm_bench options] runs our parser against the platform's WAVE parser
#   ./run.sh test                       installs what is missing, builds every preset, runs every test
set -euo pipefail
# The caller's directory: the paths a user gives are relative to it, not to the repository.
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian packages the builds and tests need; Wine is 32-bit, so the i386 architecture is added.
packages=(cmake ninja-build g++ clang libclang-rt-dev googletest libbenchmark-dev
          g++-mingw-w64-i686 wine wine32:i386 xvfb xauth imagemagick)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "== installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then as_root dpkg --add-architecture i386; fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
}

# One wineserver for the whole run, so each test program starts fast.
start_wine() {
  export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== preparing the Wine prefix"
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # The server and the prefix's services start detached from our output, so that no test's pipe
  # is held open by them. A server that already runs for this prefix is used as it is.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  trap 'WINEPREFIX="$root/build/win32/wineprefix" wineserver -k 2>/dev/null || true' EXIT
}

failures=0
run_suite() {  # preset [ctest arguments...]
  local preset=$1; shift
  echo "== tests: $preset"
  # Every GoogleTest case is a test of its own, hundreds a suite: the lines of the passing ones are
  # left out, and what remains is every other verdict (with its output) and ctest's summary.
  local status
  set +e
  ctest --preset "$preset" -j 2 "$@" 2>&1 |
    grep --line-buffered -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then failures=$((failures + 1)); fi
}

show_wine_results() {
  # The GoogleTest verdicts of the Windows programs, as they printed them under Wine in the run
  # that all cases of a program share (the test `<program>.run`).
  local log="$root/build/win32/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "== GoogleTest results of the win32 programs under Wine"
  awk '/^[0-9]+\/[0-9]+ Testing: /{name = $3; run = sub(/\.run$/, "", name)}
       run && /\[  PASSED  \]|\[  FAILED  \]|tests? ran/{sub(/\r$/, ""); print "  " name ": " $0}' "$log"
}

cmd_test() {
  install_missing
  # native-thread-safety only builds: clang checks the lock annotations, and a finding fails the build.
  for preset in native-asan native-tsan native-thread-safety win32; do
    echo "== building $preset"
    build "$preset"
  done
  # The libFuzzer targets (clang): a few seconds each from their seed corpora.
  echo "== building native-fuzz"
  cmake --preset native-fuzz >/dev/null
  cmake --build --preset native-fuzz -j "$(nproc)" --target fuzz_targets
  run_suite native-asan
  run_suite native-tsan
  run_suite native-fuzz
  start_wine
  run_suite win32
  show_wine_results
  if [ "$failures" -ne 0 ]; then
    echo "== $failures suite(s) failed"
    exit 1
  fi
  echo "== all suites passed"
}

# The module registered in the win32 build's private prefix, as a user installs it.
prepare_module() {
  install_missing
  echo "== building the module (win32)" >&2
  mkdir -p "$root/build"
  if ! build win32 >"$root/build/win32-build.log" 2>&1; then
    tail -n 30 "$root/build/win32-build.log" >&2
    echo "building failed; the whole log is build/win32-build.log" >&2
    exit 1
  fi
  start_wine
  echo "== registering build/win32/module/velmora_lpcm.ax with regsvr32 in the private Wine prefix" >&2
  wine regsvr32 /s "$(winepath -w "$root/build/win32/module/velmora_lpcm.ax")" </dev/null >/dev/null 2>&1 || {
    echo "registering the module failed" >&2; exit 1; }
}

# A user's path as the Windows programs see it, relative paths taken from the caller's directory.
# The path is only ever an argument, never part of a command string.
windows_path() {
  local path=$1
  [[ $path = /* ]] || path="$caller_dir/$path"
  winepath -w -- "$(realpath -m -- "$path")" 2>/dev/null
}

cmd_demo() {
  prepare_module
  local out="$root/build/demo"
  mkdir -p "$out"
  local tool="$root/build/win32/tools/lpcmtool/lpcmtool.exe" converter="$root/build/win32/tools/lpcm2wav/lpcm2wav.exe"
  echo "== generating a 30-second big-endian stereo tone sweep"
  wine "$tool" sweep "$(windows_path "$out/sweep.pcm")" --seconds 30 --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== converting it with lpcm2wav through the parser in a DirectShow graph"
  wine "$converter" "$(windows_path "$out/sweep.pcm")" "$(windows_path "$out/sweep.wav")" \
    --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== checking the WAV against the source, frame for frame"
  wine "$tool" compare "$(windows_path "$out/sweep.pcm")" "$(windows_path "$out/sweep.wav")" \
    --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== done: the WAV is $out/sweep.wav (source: $out/sweep.pcm)"
}

cmd_convert() {
  [ $# -ge 2 ] || { echo "usage: $0 convert INPUT OUTPUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [--start SECONDS] [--quiet]" >&2; exit 2; }
  local input=$1 output=$2; shift 2
  prepare_module
  wine "$root/build/win32/tools/lpcm2wav/lpcm2wav.exe" "$(windows_path "$input")" "$(windows_path "$output")" "$@"
}

# Our parser against the platform's WAVE parser, which Wine runs through GStreamer's WAV parser
# (Debian's gstreamer1.0-plugins-good for i386). Not part of the tests: it measures speed.
cmd_bench() {
  packages+=(gstreamer1.0-plugins-good:i386)
  prepare_module
  local out="$root/build/bench"
  mkdir -p "$out"
  echo "== running the bench (inputs in $out)"
  wine "$root/build/win32/bench/lpcm_bench.exe" --dir "$(windows_path "$out")" "$@" </dev/null | tee "$out/bench.txt"
  echo "== the table is also in $out/bench.txt"
}

case "${1:-}" in
  test) cmd_test ;;
  demo) cmd_demo ;;
  convert) shift; cmd_convert "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  *) echo "usage: $0 demo | convert INPUT OUTPUT [options] | bench [options] | test" >&2; exit 2 ;;
esac
