#!/usr/bin/env bash
# The project's commands.
#   ./run.sh demo                       converts a generated 30-second test signal and checks it
#   ./run.sh convert INPUT OUTPUT [...] converts your own file (options as lpcm2wav takes them)
#   ./run.sh bench [lpcm_bench options] runs our parser against the platform's WAVE parser
#   ./run.sh test                       installs what is missing, builds every preset, runs every test
#   ./run.sh dist [--verify]            builds the release package build/dist/velmora-lpcm-VERSION.zip;
#                                       --verify builds it twice in two directories and compares
# demo, convert and bench take --arch x86 (the 32-bit module and programs, the default for demo and
# convert) or --arch x64 (the 64-bit ones); bench without --arch runs both.
set -euo pipefail
# The caller's directory: the paths a user gives are relative to it, not to the repository.
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian packages the builds and tests need: both MinGW-w64 cross compilers (posix threads), and
# Wine with its 32-bit half (wine32, so the i386 architecture is added) and its 64-bit half (wine64).
packages=(cmake ninja-build g++ clang libclang-rt-dev googletest libbenchmark-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 xvfb xauth imagemagick
          python3)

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

# The one Wine prefix of both Windows builds (the same as their test runners use): 64-bit, chosen
# explicitly, so that 64-bit programs run natively and 32-bit ones under WoW64, as on 64-bit
# Windows, whatever Wine packages the machine has.
wineprefix="$root/build/wine64prefix"

# Wine's 64-bit loader starts the programs of both architectures, and a system program named by its
# directory (system32 or syswow64) as that architecture; Debian's `wine` prefers the 32-bit loader.
run_wine() { "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@"; }

# An architecture's build preset and system directory (where its regsvr32 lives) in the prefix.
declare -A arch_preset=([x86]=win32 [x64]=win64)
declare -A arch_system=([x86]='C:\windows\syswow64' [x64]='C:\windows\system32')

# One wineserver for the whole run, so each test program starts fast.
start_wine() {
  export WINEARCH=win64 WINEPREFIX="$wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== preparing the Wine prefix"
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # The server and the prefix's services start detached from our output, so that no test's pipe
  # is held open by them. A server that already runs for this prefix is used as it is.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  run_wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  trap 'WINEPREFIX="$wineprefix" wineserver -k 2>/dev/null || true' EXIT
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

show_wine_results() {  # preset
  # The GoogleTest verdicts of the Windows programs, as they printed them under Wine in the run
  # that all cases of a program share (the test `<program>.run`).
  local log="$root/build/$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "== GoogleTest results of the $1 programs under Wine"
  awk '/^[0-9]+\/[0-9]+ Testing: /{name = $3; run = sub(/\.run$/, "", name)}
       run && /\[  PASSED  \]|\[  FAILED  \]|tests? ran/{sub(/\r$/, ""); print "  " name ": " $0}' "$log" |
    sort -s -k1,1
}

cmd_test() {
  install_missing
  # native-thread-safety only builds: clang checks the lock annotations, and a finding fails the build.
  for preset in native-asan native-tsan native-thread-safety win32 win64; do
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
  # The release package, which the win64 suite's package tests unpack and check.
  echo "== building the release package"
  if ! (dist_build "$root" "$root/build/dist" >/dev/null); then failures=$((failures + 1)); fi
  # Both Windows builds in the one 64-bit prefix: the 32-bit programs under WoW64.
  start_wine
  for preset in win32 win64; do
    local began=$SECONDS
    run_suite "$preset"
    show_wine_results "$preset"
    echo "== $preset suite: $((SECONDS - began)) s"
  done
  if [ "$failures" -ne 0 ]; then
    echo "== $failures suite(s) failed"
    exit 1
  fi
  echo "== all suites passed"
}

# The architecture chosen with --arch (or the default): sets `arch` and `preset`.
choose_arch() {  # ARCH
  case "$1" in
    x86|x64) arch=$1 preset=${arch_preset[$1]} ;;
    *) echo "$0: unknown architecture '$1' (x86 or x64)" >&2; exit 2 ;;
  esac
}

# The module of `preset` registered in the private prefix by its own architecture's regsvr32, as
# a user installs it.
prepare_module() {
  install_missing
  echo "== building the module ($preset)" >&2
  mkdir -p "$root/build"
  if ! build "$preset" >"$root/build/$preset-build.log" 2>&1; then
    tail -n 30 "$root/build/$preset-build.log" >&2
    echo "building failed; the whole log is build/$preset-build.log" >&2
    exit 1
  fi
  start_wine
  echo "== registering build/$preset/module/velmora_lpcm.ax with the $arch regsvr32 in the private Wine prefix" >&2
  run_wine "${arch_system[$arch]}\\regsvr32.exe" /s "$(winepath -w "$root/build/$preset/module/velmora_lpcm.ax")" \
    </dev/null >/dev/null 2>&1 || { echo "registering the module failed" >&2; exit 1; }
}

# A user's path as the Windows programs see it, relative paths taken from the caller's directory.
# The path is only ever an argument, never part of a command string.
windows_path() {
  local path=$1
  [[ $path = /* ]] || path="$caller_dir/$path"
  winepath -w -- "$(realpath -m -- "$path")" 2>/dev/null
}

cmd_demo() {
  choose_arch "${arch_option:-x86}"
  prepare_module
  local out="$root/build/demo"
  mkdir -p "$out"
  local tool="$root/build/$preset/tools/lpcmtool/lpcmtool.exe" converter="$root/build/$preset/tools/lpcm2wav/lpcm2wav.exe"
  echo "== generating a 30-second big-endian stereo tone sweep"
  run_wine "$tool" sweep "$(windows_path "$out/sweep.pcm")" --seconds 30 --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== converting it with the $arch lpcm2wav through the parser in a DirectShow graph"
  run_wine "$converter" "$(windows_path "$out/sweep.pcm")" "$(windows_path "$out/sweep.wav")" \
    --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== checking the WAV against the source, frame for frame"
  run_wine "$tool" compare "$(windows_path "$out/sweep.pcm")" "$(windows_path "$out/sweep.wav")" \
    --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== done: the WAV is $out/sweep.wav (source: $out/sweep.pcm)"
}

cmd_convert() {
  [ $# -ge 2 ] || { echo "usage: $0 convert INPUT OUTPUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [--start SECONDS] [--quiet] [--arch x86|x64]" >&2; exit 2; }
  local input=$1 output=$2; shift 2
  choose_arch "${arch_option:-x86}"
  prepare_module
  run_wine "$root/build/$preset/tools/lpcm2wav/lpcm2wav.exe" "$(windows_path "$input")" "$(windows_path "$output")" "$@"
}

# Our parser against the platform's WAVE parser in a graph of the same architecture, which Wine
# runs through GStreamer's WAV parser (Debian's gstreamer1.0-plugins-good for i386 and for amd64).
# Not part of the tests: it measures speed.
cmd_bench() {
  local arches=(x86 x64)
  [ -n "${arch_option:-}" ] && arches=("$arch_option")
  local a
  for a in "${arches[@]}"; do choose_arch "$a"; done
  packages+=(gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-good)
  local out="$root/build/bench"
  mkdir -p "$out"
  : >"$out/bench.txt"
  for a in "${arches[@]}"; do
    choose_arch "$a"
    prepare_module
    echo "== running the $arch bench (inputs in $out)" | tee -a "$out/bench.txt"
    run_wine "$root/build/$preset/bench/lpcm_bench.exe" --dir "$(windows_path "$out")" "$@" </dev/null | tee -a "$out/bench.txt"
  done
  echo "== the tables are also in $out/bench.txt"
}

# The release package: both modules and converters in Release, the client headers, README.txt,
# LICENSE.txt and SHA256SUMS, in build/dist, with the zip's own checksum beside it (ZIP.sha256).
# Only the two targets the package holds are built, -j 4 at most.
declare -A dist_toolchain=([x86]=mingw-i686 [x64]=mingw-x86_64)
dist_files=(velmora_lpcm.ax:module/velmora_lpcm.ax lpcm2wav.exe:tools/lpcm2wav/lpcm2wav.exe)

# The time every package entry carries: the commit's, unless SOURCE_DATE_EPOCH names one.
dist_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then echo "$SOURCE_DATE_EPOCH"; return; fi
  git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800
}

# Builds the package of the sources in SRC into OUT; prints the zip's path.
dist_build() {  # SRC OUT
  local src=$1 out=$2 a version= specs=()
  mkdir -p "$out"
  for a in x86 x64; do
    local tree="$out/build-$a"
    echo "== building the $a Release module and converter in $tree" >&2
    if ! { cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/${dist_toolchain[$a]}.cmake" \
             -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
           cmake --build "$tree" -j 4 --target velmora_lpcm lpcm2wav; } >"$out/build-$a.log" 2>&1; then
      tail -n 30 "$out/build-$a.log" >&2
      echo "building failed; the whole log is $out/build-$a.log" >&2
      exit 1
    fi
    # The version that project(VERSION) gave the build, and so its version resource.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
    local file
    for file in "${dist_files[@]}"; do specs+=("$a/${file%%:*}=$tree/${file#*:}"); done
  done
  [ -n "$version" ] || { echo "no project version in the build's cache" >&2; exit 1; }
  # The whole public header set: velmora_lpcm.h and what it includes.
  local header
  for header in "$src"/include/*.h; do specs+=("include/${header##*/}=$header"); done
  local binaries=() spec
  for spec in "${specs[@]}"; do [[ $spec = *.ax=* || $spec = *.exe=* ]] && binaries+=("${spec#*=}"); done
  python3 "$src/tests/package/binaries_check.py" "${binaries[@]}" --forbid "$src" --forbid "$out" >"$out/binaries-check.log" ||
    { cat "$out/binaries-check.log" >&2; echo "the binaries are not reproducible" >&2; exit 1; }
  local zip="$out/velmora-lpcm-$version.zip"
  python3 "$src/dist/make_package.py" --version "$version" --epoch "$(dist_epoch)" --readme "$src/dist/README.txt" \
    --text "LICENSE.txt=$src/LICENSE" --out "$zip" --stage "$out/velmora-lpcm-$version" "${specs[@]}"
  echo "$zip"
}

# A copy of the working tree's files (committed and changed, not ignored) in DIR.
dist_copy_sources() {  # DIR
  rm -rf "$1"; mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$root" --null -T - -cf - | tar -C "$1" -xf -
}

dist_list() {  # ZIP
  python3 - "$1" <<'PY'
import sys, zipfile
for entry in zipfile.ZipFile(sys.argv[1]).infolist():
    print("  %9d  %s" % (entry.file_size, entry.filename))
PY
}

cmd_dist() {
  local verify=
  case "${1:-}" in
    '') ;;
    --verify) verify=1 ;;
    *) echo "usage: $0 dist [--verify]" >&2; exit 2 ;;
  esac
  install_missing
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(dist_epoch)
  if [ -z "$verify" ]; then
    local zip
    zip=$(dist_build "$root" "$root/build/dist")
    echo "== the package: $zip"
    dist_list "$zip"
    echo "== its checksum: $zip.sha256"
    cat "$zip.sha256"
    return
  fi
  # Two clean builds: the working tree into build/dist, and a copy of its sources elsewhere into a
  # directory of its own, so that neither path can end up in what is compared.
  local other="$root/build/dist-verify"
  rm -rf "$root/build/dist" "$other"
  dist_copy_sources "$other/src"
  local one two
  one=$(dist_build "$root" "$root/build/dist")
  two=$(dist_build "$other/src" "$other/out")
  echo "== comparing the two builds"
  local a file differ=0 name
  for a in x86 x64; do
    for file in "${dist_files[@]}"; do
      name=$a/${file%%:*}
      if cmp -s "${one%.zip}/$name" "${two%.zip}/$name"; then echo "  same: $name"; else echo "  DIFFERENT: $name"; differ=1; fi
    done
  done
  for file in "$one" "$one.sha256"; do
    name=$(basename "$file")
    if cmp -s "$file" "$(dirname "$two")/$name"; then echo "  same: $name"; else echo "  DIFFERENT: $name"; differ=1; fi
  done
  sha256sum "$one" "$two"
  dist_list "$one"
  [ "$differ" -eq 0 ] || { echo "== the two builds differ" >&2; exit 1; }
  echo "== reproducible: both builds are byte for byte the same"
}

# --arch X (or --arch=X) may stand anywhere after the command; everything else passes on.
command=${1:-}
[ $# -gt 0 ] && shift
arch_option= rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) [ $# -ge 2 ] || { echo "$0: --arch needs x86 or x64" >&2; exit 2; }; arch_option=$2; shift 2 ;;
    --arch=*) arch_option=${1#--arch=}; shift ;;
    *) rest+=("$1"); shift ;;
  esac
done
if [ -n "$arch_option" ]; then
  [ "$command" != test ] || { echo "$0: test builds and runs both architectures; it takes no --arch" >&2; exit 2; }
  choose_arch "$arch_option"
fi

case "$command" in
  test) cmd_test ;;
  demo) cmd_demo ;;
  convert) cmd_convert "${rest[@]}" ;;
  bench) cmd_bench "${rest[@]}" ;;
  dist) [ -z "$arch_option" ] || { echo "$0: dist packages both architectures; it takes no --arch" >&2; exit 2; }
        cmd_dist "${rest[@]}" ;;
  *) echo "usage: $0 demo [--arch x86|x64] | convert INPUT OUTPUT [options] [--arch x86|x64] | bench [options] [--arch x86|x64] | test | dist [--verify]" >&2; exit 2 ;;
esac
