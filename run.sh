#!/usr/bin/env bash
# The project's commands: ./run.sh --help lists them (the text is usage() below).
set -euo pipefail

usage() {
  cat <<'EOF'
usage: ./run.sh COMMAND [arguments]

  demo [--seconds S]          converts a generated test signal (30 s unless --seconds says) and
                              checks the WAV against it, frame for frame
  convert [options] INPUT OUTPUT.wav
                              converts your own file; the options are lpcm2wav's and may stand
                              anywhere (./run.sh convert --help lists them); paths as you type them
  convert --guess INPUT       ranks the formats INPUT may be in, with the command lines of the best
  play [options] INPUT        plays your own file on this machine's default sound device through
                              the module and Wine's audio driver; the options are lpcmplay's
                              (./run.sh play --help lists them and the keys)
  bench [lpcm_bench options]  runs our parser against the platform's WAVE parser
  bench guess                 measures how often lpcm2wav --guess finds the true format, over a
                              corpus that espeak-ng and sox make (build/bench/guess)
  test                        installs what is missing, builds every preset, runs every test
  dist [--verify]             builds the release package build/dist/velmora-lpcm-VERSION.zip and
                              its installer velmora-lpcm-VERSION-setup.exe; --verify builds them
                              twice in two directories and compares
  --help                      shows this; COMMAND --help shows one command's usage

demo, convert, play and bench take --arch x86 (the 32-bit module and programs, the default for demo and
convert and play) or --arch x64 (the 64-bit ones); bench without --arch runs both. demo, convert
and play build only what they run. Commands may run at the same time: each builds a tree only while no other
command builds it, and none ends the Wine server while another command uses it.
EOF
}
# One command's usage, for COMMAND --help: printed before anything is built or installed.
command_usage() {  # COMMAND
  case "$1" in
    demo) cat <<'EOF' ;;
usage: ./run.sh demo [--seconds S] [--arch x86|x64]

Generates a big-endian stereo tone sweep of S seconds (30 unless --seconds says; 1 to 3600),
converts it with lpcm2wav through the parser in a DirectShow graph under Wine and checks the WAV
against the source, frame for frame. The files are in build/demo. Builds only the module,
lpcm2wav and lpcmtool of the architecture (x86 unless --arch says).
EOF
    convert) cat <<'EOF' ;;
usage: ./run.sh convert [options] INPUT OUTPUT.wav [--arch x86|x64]
       ./run.sh convert --guess INPUT [--rate HZ] [--arch x86|x64]

Converts a headerless big-endian LPCM file into a WAV file with lpcm2wav under Wine, of the
architecture x86 unless --arch says: with the filter's own conversion code, or through the module
in a graph with --via-filter. Paths are taken as you type them, from the
folder you are in. Options may stand anywhere; --rate=48000 and -r48000 work too.
  -r, --rate HZ        the input's sample rate (default 44100)
  -b, --bits 8|16      bits per sample (default 16)
  -c, --channels 1|2   channels (default 2)
      --start SECONDS  begin that many seconds into the input (default 0)
  -q, --quiet          no progress and no summary; warnings and errors still show
  -n, --no-overwrite   refuse an OUTPUT that exists (by default it is replaced)
      --via-filter     convert through the registered module in a DirectShow graph
  -g, --guess          rank the formats INPUT may be in, with the command lines of the best
  -V, --version        lpcm2wav's version
Exit codes are lpcm2wav's: 0 written, 1 failed, 2 a malformed command line, 130 interrupted.
docs/converter.md has the whole description.
EOF
    play) cat <<'EOF' ;;
usage: ./run.sh play [options] INPUT [--arch x86|x64]

Plays a headerless big-endian LPCM file in real time with lpcmplay under Wine, through the module
of the architecture (x86 unless --arch says) and Wine's audio driver on this machine's default
sound device. Paths are taken as you type them, from the folder you are in.
  -r, --rate HZ        the input's sample rate (default 44100)
  -b, --bits 8|16      bits per sample (default 16)
  -c, --channels 1|2   channels (default 2)
      --start SECONDS  begin that many seconds into the input (default 0)
  -V, --version        lpcmplay's version
Keys in the terminal: space pauses and resumes, Left and Right go 5 seconds back and ahead, Home
goes back to the start, q or Esc quits. Where there is no sound device it says so and exits 1.
docs/player.md has the whole description.
EOF
    bench) cat <<'EOF' ;;
usage: ./run.sh bench [lpcm_bench options] [--arch x86|x64]
       ./run.sh bench guess [--arch x86|x64]

bench runs our parser against the platform's WAVE parser in a graph of the same architecture
under Wine, both architectures unless --arch says, then lpcm2wav against sox on the same file;
the tables go to build/bench/bench.txt too.
bench guess makes a corpus with espeak-ng and sox and measures how often lpcm2wav --guess finds
the true format (build/bench/guess). docs/benchmarks.md says what they measure.
EOF
    test) cat <<'EOF' ;;
usage: ./run.sh test

Installs what is missing (Debian packages), builds every preset and runs every test: the native
suites with AddressSanitizer, ThreadSanitizer and the fuzz targets, the release package, and both
Windows suites under Wine. Exits 0 only when every suite passed. docs/tests.md describes them.
EOF
    dist) cat <<'EOF' ;;
usage: ./run.sh dist [--verify]

Builds the release package build/dist/velmora-lpcm-VERSION.zip and its installer
velmora-lpcm-VERSION-setup.exe, each with its SHA-256 checksum beside it. --verify builds them
twice in two directories and compares them byte for byte. docs/package.md describes them.
EOF
    *) return 1 ;;
  esac
}

# The caller's directory: the paths a user gives are relative to it, not to the repository.
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian packages the builds and tests need: both MinGW-w64 cross compilers (posix threads), and
# Wine with its 32-bit half (wine32, so the i386 architecture is added) and its 64-bit half (wine64),
# and makensis (nsis) for the installer.
packages=(cmake ninja-build g++ clang libclang-rt-dev googletest libbenchmark-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 xvfb xauth imagemagick
          python3 nsis)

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

# Configures a tree with its configure preset and builds it with a build preset: the tree's own
# (everything, or what the preset names, as native-fuzz's fuzz targets), or one that names a
# command's targets (win32-demo ...). The build runs as many jobs as CMake's own variable
# CMAKE_BUILD_PARALLEL_LEVEL says, else as many as Ninja chooses.
build() {  # configure-preset [build-preset]
  local preset=$1 build_preset=${2:-$1}
  mkdir -p "$root/build"
  # One build of a tree at a time: two commands building the same tree at once would corrupt it.
  # The second waits here for the first and then finds its work done.
  {
    flock 8
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$build_preset"
  } 8>"$root/build/.$preset.build-lock"
}

# The one Wine prefix of both Windows builds, which their test runners (build/<preset>/wine-run)
# use too, brought up by cmake/wine-prefix.sh: 64-bit, its server, and an X display of its own.
source "$root/cmake/wine-prefix.sh"
wineprefix="$root/build/wine64prefix"

# A Wine program of the prefix, through the loader that runs both architectures (wine-prefix.sh).
# No Wine process inherits the descriptor of the prefix's user lock (9, below) or of its registry
# lock (6, wine-prefix.sh).
run_wine() { "$wine_loader" "$@" 9>&- 6>&-; }

# An architecture's build preset and system directory (where its regsvr32 lives) in the prefix.
declare -A arch_preset=([x86]=win32 [x64]=win64)
declare -A arch_system=([x86]='C:\windows\syswow64' [x64]='C:\windows\system32')

# One wineserver for the whole run, so each program starts fast. Commands may run at once and share
# the prefix: each holds a shared lock on build/wine64prefix.users (descriptor 9) while it runs, and
# no command ever ends the server under another. wine_prefix_up makes the prefix if it is new and
# starts the server and its display, detached and holding no lock, unless they run; it exports the
# environment of the prefix's programs. The server ends by itself a while after its last program.
# With --alone, a server that something else started without the prefix's display is ended first
# when no other command uses the prefix (test does so; otherwise such a server is refused).
start_wine() {  # [--alone]
  mkdir -p "$root/build"
  exec 9>>"$wineprefix.users"
  local stray=
  if [ "${1:-}" = --alone ] && flock -n -x 9; then stray=--end-stray; else flock -s 9; fi
  wine_prefix_up "$wineprefix" $stray 9>&- || exit 1
  flock -s 9  # an exclusive hold becomes a shared one
}

# test ends the server, and with it every Wine program of the prefix and the prefix's display, when
# no other command uses the prefix; otherwise the server ends by itself once the last of them is done.
end_wine() {
  if flock -n -x 9; then wine_prefix_down "$wineprefix" 9>&-; fi
}

failures=0
# A suite run by its test preset, or (with --workflow) a native tree by its workflow preset, which
# configures, builds and tests it in one, under the tree's build lock (build, above).
run_suite() {  # preset [--workflow]
  local preset=$1
  local run=(ctest --preset "$preset")
  [ "${2:-}" = --workflow ] && run=(flock "$root/build/.$preset.build-lock" cmake --workflow --preset "$preset")
  echo "== tests: $preset"
  # Every GoogleTest case is a test of its own, hundreds a suite: the lines of the passing ones are
  # left out, and what remains is every other verdict (with its output) and ctest's summary. The
  # test preset says how many run at once and keeps every verdict as JUnit for CI
  # (build/<preset>/test-results.xml).
  local status
  set +e
  mkdir -p "$root/build"
  "${run[@]}" 2>&1 9>&- |
    grep --line-buffered -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then failures=$((failures + 1)); fi
  # ctest's summary names the skipped cases; this says why each was skipped.
  bash "$root/cmake/test_case_verdict.sh" --skipped "$root/build/$preset"
}

cmd_test() {
  [ $# -eq 0 ] || refuse test "$@"
  install_missing
  # The native trees by their workflow presets; native-thread-safety only builds: clang checks
  # the lock annotations, and a finding fails the build. The libFuzzer targets (clang) run a few
  # seconds each from their seed corpora.
  for preset in native-asan native-tsan native-thread-safety native-fuzz; do
    run_suite "$preset" --workflow
  done
  for preset in win32 win64; do
    echo "== building $preset"
    build "$preset"
  done
  # The release package, which the win64 suite's package tests unpack and check.
  echo "== building the release package"
  if ! python3 "$root/dist/build_package.py" --build "$root" >/dev/null; then failures=$((failures + 1)); fi
  # Both Windows builds in the one 64-bit prefix: the 32-bit programs under WoW64.
  start_wine --alone
  trap end_wine EXIT
  for preset in win32 win64; do
    local began=$SECONDS
    run_suite "$preset"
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

# `preset`'s tree built with the build preset named, its output in a log of this command's own
# (another command may be building at the same time), shown only when the build fails.
build_quietly() {  # build-preset
  mkdir -p "$root/build"
  local log="$root/build/$preset-build-$$.log"
  if ! build "$preset" "$1" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "building failed; the whole log is ${log#"$root/"}" >&2
    exit 1
  fi
  rm -f "$log"
}

# The module of `preset` and the command's programs, built with the command's build preset
# (win32-demo, win64-convert, ...: the module and those programs), and the module registered in
# the private prefix by its own architecture's regsvr32, as a user installs it.
prepare_module() {  # command program...
  local command=$1
  shift
  install_missing
  echo "== building the module and $* ($preset)" >&2
  build_quietly "$preset-$command"
  start_wine
  # Held until the command ends, with other commands: no test takes the registration away meanwhile.
  wine_prefix_hold_registry "$wineprefix" --shared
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
  local seconds=30
  while [ $# -gt 0 ]; do
    case "$1" in
      --seconds) [ $# -ge 2 ] || refuse demo "$1"; seconds=$2; shift 2 ;;
      --seconds=*) seconds=${1#--seconds=}; shift ;;
      *) refuse demo "$1" ;;
    esac
  done
  [[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 1 ] && [ "$seconds" -le 3600 ] ||
    { echo "$0: demo --seconds takes a whole number of seconds from 1 to 3600, not '$seconds'" >&2; exit 2; }
  choose_arch "${arch_option:-x86}"
  prepare_module demo lpcm2wav lpcmtool
  local out="$root/build/demo"
  mkdir -p "$out"
  local tool="$root/build/$preset/tools/lpcmtool/lpcmtool.exe" converter="$root/build/$preset/tools/lpcm2wav/lpcm2wav.exe"
  echo "== generating a $seconds-second big-endian stereo tone sweep"
  run_wine "$tool" sweep "$(windows_path "$out/sweep.pcm")" --seconds "$seconds" --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== converting it with the $arch lpcm2wav through the parser in a DirectShow graph"
  # In the demo's folder, so that the converter names the files as they are there, not by the
  # Windows path of the Linux folder; through the module in a graph, so that the demo shows it at work.
  (cd "$out" && run_wine "$converter" sweep.pcm sweep.wav --rate 44100 --bits 16 --channels 2 --via-filter </dev/null)
  echo "== checking the WAV against the source, frame for frame"
  run_wine "$tool" compare "$(windows_path "$out/sweep.pcm")" "$(windows_path "$out/sweep.wav")" \
    --rate 44100 --bits 16 --channels 2 </dev/null
  echo "== done: the WAV is $out/sweep.wav (source: $out/sweep.pcm)"
}

# The converter takes its arguments as given, options anywhere, and refuses what it does not know.
# It runs in the caller's directory, which Wine sees on its Z: drive, so that relative paths (and
# absolute ones, from Z:'s root) name the same files, and its messages name them as typed.
cmd_convert() {
  [ $# -gt 0 ] || { echo "usage: $0 convert [lpcm2wav options] INPUT OUTPUT.wav [--arch x86|x64] (./run.sh convert --help: the options)" >&2; exit 2; }
  choose_arch "${arch_option:-x86}"
  prepare_module convert lpcm2wav
  local converter="$root/build/$preset/tools/lpcm2wav/lpcm2wav.exe"
  # The guess's suggestions then name ./run.sh's commands.
  (cd "$caller_dir" && VELMORA_FRONT_END=run.sh run_wine "$converter" "$@")
}

# The player on the terminal: Wine gives it a console on it, so its status line and keys work
# there. Wine's audio driver plays on the machine's default device (ALSA's, unless another audio
# system serves Wine); where it finds none, the player says that no audio device takes the
# parser's output and exits 1, and so does this.
cmd_play() {
  [ $# -gt 0 ] || { echo "usage: $0 play [lpcmplay options] INPUT [--arch x86|x64] (./run.sh play --help: the options)" >&2; exit 2; }
  choose_arch "${arch_option:-x86}"
  prepare_module play lpcmplay
  local player="$root/build/$preset/tools/lpcmplay/lpcmplay.exe" status=0
  (cd "$caller_dir" && run_wine "$player" "$@") || status=$?
  exit "$status"
}

# Our parser against the platform's WAVE parser in a graph of the same architecture, which Wine
# runs through GStreamer's WAV parser (Debian's gstreamer1.0-plugins-good for i386 and for amd64);
# the player's graph plays on ALSA's null device (a configuration of the bench's own), so no sound
# card is needed. Then lpcm2wav against sox on one file. Not part of the tests: it measures speed.
cmd_bench() {
  if [ "${1:-}" = guess ]; then shift; bench_guess "$@"; return; fi
  local arches=(x86 x64)
  [ -n "${arch_option:-}" ] && arches=("$arch_option")
  local a
  for a in "${arches[@]}"; do choose_arch "$a"; done
  packages+=(gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-good sox time)
  local out="$root/build/bench"
  mkdir -p "$out"
  : >"$out/bench.txt"
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$out/alsa-null.conf"
  for a in "${arches[@]}"; do
    choose_arch "$a"
    prepare_module bench lpcm_bench lpcm2wav
    echo "== running the $arch bench (inputs in $out)" | tee -a "$out/bench.txt"
    ALSA_CONFIG_PATH="$out/alsa-null.conf" \
      run_wine "$root/build/$preset/bench/lpcm_bench.exe" --dir "$(windows_path "$out")" "$@" </dev/null |
      tee -a "$out/bench.txt"
  done
  bench_converter "$out" "${arches[@]}" | tee -a "$out/bench.txt"
  echo "== the tables are also in $out/bench.txt"
}

# lpcm2wav of each architecture against sox, converting the same 300 MB headerless 16-bit stereo
# file, and a tenth of it to show whether memory grows with the file: wall time and peak resident
# memory of each, in rounds that alternate the programs, min/median/max. The converter's time
# includes its start under Wine. Each WAV's audio is compared with sox's.
bench_converter() {  # OUT ARCH...
  local out=$1
  shift
  local rounds=3 sizes=(300 30) size round a program
  for size in "${sizes[@]}"; do
    [ "$(stat -c %s "$out/convert-$size.pcm" 2>/dev/null)" = $((size * 1000000)) ] ||
      head -c $((size * 1000000)) /dev/urandom >"$out/convert-$size.pcm"
  done
  local programs=(sox)
  for a in "$@"; do programs+=("lpcm2wav-$a"); done
  echo "== lpcm2wav against sox, $rounds rounds each, alternating"
  declare -A times=() memory=()
  for size in "${sizes[@]}"; do
    for round in $(seq "$rounds"); do
      for program in "${programs[@]}"; do
        local input="$out/convert-$size.pcm" wav="$out/convert-$size-$program.wav"
        rm -f "$wav"
        if [ "$program" = sox ]; then
          /usr/bin/time -f '%e %M' -o "$out/time.txt" \
            sox -t raw -r 44100 -e signed -b 16 -B -c 2 "$input" -t wav "$wav" </dev/null
        else
          choose_arch "${program#lpcm2wav-}"
          /usr/bin/time -f '%e %M' -o "$out/time.txt" "$wine_loader" \
            "$root/build/$preset/tools/lpcm2wav/lpcm2wav.exe" -q "$(windows_path "$input")" "$(windows_path "$wav")" \
            </dev/null 9>&-
        fi || { echo "$program failed on $input" >&2; cat "$out/time.txt" >&2; exit 1; }
        read -r seconds kilobytes <"$out/time.txt"
        times[$size $program]+="$seconds "
        memory[$size $program]+="$kilobytes "
      done
    done
  done
  # min/median/max of the values given.
  spread() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[int((NR+1)/2)], v[NR]}'
  }
  median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
  echo
  echo "| program | 300 MB: time (min / median / max, s) | peak RSS (min / median / max, MB) |" \
    "30 MB: time (s) | peak RSS (MB) | time / sox's (300 MB, median) | audio as sox's |"
  echo "|---|---|---|---|---|---|---|"
  local sox_median
  sox_median=$(median ${times[300 sox]})
  for program in "${programs[@]}"; do
    local mb300=() mb30=() k same
    for k in ${memory[300 $program]}; do mb300+=("$(awk -v k="$k" 'BEGIN {printf "%.1f", k / 1024}')"); done
    for k in ${memory[30 $program]}; do mb30+=("$(awk -v k="$k" 'BEGIN {printf "%.1f", k / 1024}')"); done
    same=-
    if [ "$program" != sox ]; then
      # Both WAVs carry a 44-byte header before the audio.
      if cmp -s <(tail -c +45 "$out/convert-300-$program.wav") <(tail -c +45 "$out/convert-300-sox.wav"); then
        same="the same bytes"
      else
        same="DIFFERENT"
      fi
    fi
    local ratio
    ratio=$(awk -v t="$(median ${times[300 $program]})" -v s="$sox_median" 'BEGIN {printf "%.2f", t / s}')
    echo "| $program | $(spread ${times[300 $program]}) | $(spread "${mb300[@]}") |" \
      "$(spread ${times[30 $program]}) | $(spread "${mb30[@]}") | $ratio | $same |"
  done
  rm -f "$out"/convert-*.wav "$out/time.txt"
}

# The format guess's accuracy: a corpus of speech (espeak-ng) and music-like signals (sox) in every
# format at several rates, made afresh, and guess_bench's table of top-1 and top-2 hits per true
# format. Not part of the tests: it measures accuracy. The guess runs the same in either
# architecture; the 32-bit one is used unless --arch says.
bench_guess() {
  [ $# -eq 0 ] || refuse "bench guess" "$1"
  choose_arch "${arch_option:-x86}"
  packages+=(espeak-ng sox)
  install_missing
  echo "== building guess_bench ($preset)" >&2
  build_quietly "$preset-bench-guess"
  local out="$root/build/bench/guess"
  mkdir -p "$out"
  echo "== making the corpus in $out/corpus with espeak-ng and sox"
  bash "$root/bench/guess_corpus.sh" "$out/corpus"
  start_wine
  echo "== guessing the format of every file of the corpus" | tee "$out/guess.txt"
  run_wine "$root/build/$preset/bench/guess_bench.exe" --dir "$(windows_path "$out/corpus")" </dev/null | tr -d '\r' |
    tee -a "$out/guess.txt"
  echo "== the table is also in $out/guess.txt"
}

# The release package, built (and with --verify built twice and compared) by dist/build_package.py.
cmd_dist() {
  local action=--show
  case "${1:-}" in
    '') ;;
    --verify) action=--verify ;;
    *) refuse dist "$1" ;;
  esac
  install_missing
  python3 "$root/dist/build_package.py" "$action" "$root"
}

# An argument the command does not take: refused, never ignored.
refuse() {  # COMMAND ARGUMENT...
  echo "$0: $1 does not take '$2' (./run.sh --help lists the commands and their arguments)" >&2
  exit 2
}

# --arch X (or --arch=X) may stand anywhere after the command; everything else goes to the command.
command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  -h|--help|help) usage; exit 0 ;;
esac
# COMMAND --help (or -h) anywhere before --: its usage, and nothing built or installed.
for argument in "$@"; do
  [ "$argument" != -- ] || break
  if [ "$argument" = --help ] || [ "$argument" = -h ]; then
    command_usage "$command" && exit 0
    break
  fi
done
arch_option= rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) [ $# -ge 2 ] || { echo "$0: --arch needs x86 or x64" >&2; exit 2; }; arch_option=$2; shift 2 ;;
    --) rest+=("$@"); break ;;
    --arch=*) arch_option=${1#--arch=}; shift ;;
    *) rest+=("$1"); shift ;;
  esac
done
if [ -n "$arch_option" ]; then
  [ "$command" != test ] || { echo "$0: test builds and runs both architectures; it takes no --arch" >&2; exit 2; }
  choose_arch "$arch_option"
fi

case "$command" in
  test) cmd_test "${rest[@]}" ;;
  demo) cmd_demo "${rest[@]}" ;;
  convert) cmd_convert "${rest[@]}" ;;
  play) cmd_play "${rest[@]}" ;;
  bench) cmd_bench "${rest[@]}" ;;
  dist) [ -z "$arch_option" ] || { echo "$0: dist packages both architectures; it takes no --arch" >&2; exit 2; }
        cmd_dist "${rest[@]}" ;;
  '') usage >&2; exit 2 ;;
  *) echo "$0: unknown command '$command'" >&2; usage >&2; exit 2 ;;
esac
