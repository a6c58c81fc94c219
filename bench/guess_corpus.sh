#!/usr/bin/env bash
# guess_corpus.sh DIR: the format guess's benchmark corpus, made from material that no one here
# wrote: speech from espeak-ng and music-like signals from sox (chords, plucked strings, noise
# bursts, fades), plus quiet and silence-heavy files, each written by sox as raw data in every
# format the guess knows (DIR/FORMAT/SOURCE-RATE.raw) at rates from 8 kHz to 48 kHz.
set -euo pipefail
dir=$1
sources=$dir/sources
rm -rf "$dir"
mkdir -p "$sources"
cd "$sources"

# Every source as a 48 kHz float WAV, in mono (NAME.1.wav) and in stereo (NAME.2.wav).
speech() {  # NAME VOICE SPEED TEXT
  espeak-ng -v "$2" -s "$3" -w "$1.espeak.wav" "$4"
  sox "$1.espeak.wav" -e floating-point -b 32 -r 48000 "$1.1.wav" rate 48000 norm -3
  # Stereo as a room gives it: the right channel a little later and quieter than the left.
  sox "$1.1.wav" "$1.2.wav" remix 1 1v0.8 delay 0 0.0015
  rm "$1.espeak.wav"
}
speech speech-en en 160 "The quick brown fox jumps over the lazy dog, and then it runs back home again."
speech speech-de de 150 "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich."
speech speech-fr fr+f2 170 "Le vif renard brun saute par-dessus le chien paresseux, puis il rentre."
speech speech-es es 120 "El veloz murciélago hindú comía feliz cardillo y kiwi."
speech speech-en-fast en-us+m3 260 "Numbers: one two three four five six seven eight nine ten eleven twelve."

synth() {  # NAME CHANNEL-SPEC-FOR-MONO... -- CHANNEL-SPEC-FOR-STEREO... -- EFFECTS...
  local name=$1; shift
  local mono=() stereo=() effects=()
  while [ "$1" != -- ]; do mono+=("$1"); shift; done; shift
  while [ "$1" != -- ]; do stereo+=("$1"); shift; done; shift
  effects=("$@")
  # Three voices (the -n input's channels), mixed into one channel or spread over two.
  sox -r 48000 -c 3 -n -e floating-point -b 32 "$name.1.wav" synth "${mono[@]}" remix - "${effects[@]}" norm -3
  sox -r 48000 -c 3 -n -e floating-point -b 32 "$name.2.wav" synth "${stereo[@]}" remix 1,2 2,3 "${effects[@]}" norm -3
}
synth chord 3 sine C4 sine E4 sine G4 -- 3 sine A3 sine C4 sine E4 -- fade 0.05 3 0.5
synth pluck 3 pluck A2 pluck E3 pluck A3 -- 3 pluck D3 pluck F3 pluck A3 -- fade 0 3 2.5
synth organ 3 square 110 triangle 220 sine 440 -- 3 square 98 triangle 196 sine 392 -- tremolo 5 40 fade 0.2 3 0.4
synth bursts 0.25 pinknoise 0.25 brownnoise 0.25 whitenoise -- 0.25 pinknoise 0.25 brownnoise 0.25 whitenoise -- \
  fade 0.01 0.25 0.05 pad 0 0.35 repeat 4
synth sweep 3 sine 100-4000 sine 150-3000 sine 80 -- 3 sine 100-4000 sine 150-3000 sine 80 -- fade 1.5 3 1.5
# Quiet: speech 36 dB down, a few steps of the 8-bit formats at most.
sox speech-en.1.wav quiet-speech.1.wav gain -n -36
sox speech-en.2.wav quiet-speech.2.wav gain -n -36
# Silence-heavy: a plucked chord between long stretches of digital silence (written undithered,
# so the silence stays exact zeros).
for c in 1 2; do sox pluck.$c.wav sparse-pluck.$c.wav trim 0 1 pad 2.5 2.5; done
sparse=(sparse-pluck)

declare -A encoding=(
  [u8]="-e unsigned-integer -b 8" [s8]="-e signed-integer -b 8"
  [s16be]="-e signed-integer -b 16 -B" [s16le]="-e signed-integer -b 16 -L")
for source in *.1.wav; do
  name=${source%.1.wav}
  dither=()
  [[ " ${sparse[*]} " = *" $name "* ]] && dither=(-D)
  for channels in 1 2; do
    label=mono; [ "$channels" = 2 ] && label=stereo
    for layout in u8 s16be s16le s8; do
      mkdir -p "$dir/$layout-$label"
      for rate in 8000 11025 16000 22050 32000 44100 48000; do
        # shellcheck disable=SC2086
        sox "${dither[@]}" "$name.$channels.wav" -t raw ${encoding[$layout]} -c "$channels" \
          "$dir/$layout-$label/$name-$rate.raw" rate "$rate"
      done
    done
  done
done
echo "$(find "$dir" -name '*.raw' | wc -l) files in $dir"
