#!/usr/bin/env bash
# guess_corpus.sh DIR: the format guess's benchmark corpus, made from material that no one here
# wrote: speech from espeak-ng and music-like signals from sox (chords, plucked strings, noise
# bursts, fades), plus quiet and silence-heavy files, each written by sox as raw data in every
# format the guess knows (DIR/SET/FORMAT/SOURCE-RATE.raw) at rates from 8 kHz to 48 kHz.
# Two sets: base, the sources and rates the guess's rules were chosen on, and wider, which they
# were not: other voices and languages, other signals, other ways of placing a sound in two
# channels (the right channel ahead, a fraction of a sample apart, panned, two voices), fainter
# files, and the base sources at rates base does not have.
set -euo pipefail
dir=$(realpath -m "$1")
sources=$dir/sources
rm -rf "$dir"
mkdir -p "$sources"
cd "$sources"

# Every source as a 48 kHz float WAV, in mono (NAME.1.wav) and in stereo (NAME.2.wav).
speech() {  # NAME VOICE SPEED TEXT [STEREO-EFFECTS...]: by default as a room gives it, the right
            # channel a little later and quieter than the left
  local name=$1 voice=$2 speed=$3 text=$4
  shift 4
  local stereo=("$@")
  [ ${#stereo[@]} -gt 0 ] || stereo=(remix 1 1v0.8 delay 0 0.0015)
  espeak-ng -v "$voice" -s "$speed" -w "$name.espeak.wav" "$text"
  sox "$name.espeak.wav" -e floating-point -b 32 -r 48000 "$name.1.wav" rate 48000 norm -3
  sox "$name.1.wav" "$name.2.wav" "${stereo[@]}"
  rm "$name.espeak.wav"
}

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

# Writes every source of the current directory in every format at the given rates into SET.
write_set() {  # SET RATE...
  local set=$1; shift
  local rates=("$@")
  declare -A encoding=(
    [u8]="-e unsigned-integer -b 8" [s8]="-e signed-integer -b 8"
    [s16be]="-e signed-integer -b 16 -B" [s16le]="-e signed-integer -b 16 -L")
  local source name dither channels label layout rate
  for source in *.1.wav; do
    name=${source%.1.wav}
    dither=()
    [[ " ${sparse[*]} " = *" $name "* ]] && dither=(-D)
    for channels in 1 2; do
      label=mono; [ "$channels" = 2 ] && label=stereo
      for layout in u8 s16be s16le s8; do
        mkdir -p "$dir/$set/$layout-$label"
        for rate in "${rates[@]}"; do
          # shellcheck disable=SC2086
          sox "${dither[@]}" "$name.$channels.wav" -t raw ${encoding[$layout]} -c "$channels" \
            "$dir/$set/$layout-$label/$name-$rate.raw" rate "$rate"
        done
      done
    done
  done
}

speech speech-en en 160 "The quick brown fox jumps over the lazy dog, and then it runs back home again."
speech speech-de de 150 "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich."
speech speech-fr fr+f2 170 "Le vif renard brun saute par-dessus le chien paresseux, puis il rentre."
speech speech-es es 120 "El veloz murciélago hindú comía feliz cardillo y kiwi."
speech speech-en-fast en-us+m3 260 "Numbers: one two three four five six seven eight nine ten eleven twelve."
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
write_set base 8000 11025 16000 22050 32000 44100 48000
# The base sources at the rates base does not have.
write_set wider 12000 24000 37800
mkdir ../base-sources
mv ./*.wav ../base-sources/

# New sources, in wider at every rate.
speech voice-it it+f3 150 "Ma la volpe col suo balzo ha raggiunto il quieto Fido, poi torna a casa."
speech voice-pt pt+m5 140 "Luís argüia à Júlia que braçõcs, fé, chá, óxido, pôr, zângão eram palavras do português."
speech voice-nl nl 170 "Pa's wijze lynx bezag vroom het fikse aquaduct, en liep toen weer naar huis."
speech voice-pl pl+f4 150 "Pchnąć w tę łódź jeża lub ośm skrzyń fig, a potem wrócić do domu."
speech voice-whisper en-gb+whisper 150 "A whispered sentence has no voice at all, only breath and noise."
# Other stereo placements: the right channel ahead of the left; the two a fraction of a sample
# apart at most rates; panned, the same sound louder on the left; two voices, one a channel.
speech ahead-sv sv+m2 150 "Flygande bäckasiner söka hwila på mjuka tuvor." remix 1v0.8 1 delay 0 0.0004
speech close-cs cs+croak 150 "Příliš žluťoučký kůň úpěl ďábelské ódy." remix 1 1v0.9 delay 0 0.00002
speech panned-fi fi 150 "Törkylempijävongahdus on suomen kielen pangrammi." remix 1 1v0.4
espeak-ng -v hu -s 150 -w other.espeak.wav "Árvíztűrő tükörfúrógép, és még egy mondat a másik csatornán."
sox other.espeak.wav -e floating-point -b 32 -r 48000 other.wav rate 48000
speech duet-ro ro 150 "Un câine vioi sare peste vulpea leneșă."
sox -M duet-ro.1.wav other.wav duet-ro.2.wav norm -3
rm other.espeak.wav other.wav
synth saw 3 sawtooth C3 sawtooth G3 sawtooth E4 -- 3 sawtooth D3 sawtooth A3 sawtooth F4 -- fade 0.1 3 0.5
synth bells 3 exp A4 trapezium E5 sine A5 -- 3 exp B4 trapezium F5 sine B5 -- tremolo 3 30 fade 0 3 2
synth drone 3 square 55 sawtooth 82.5 sine 165 -- 3 square 55 sawtooth 82.5 sine 165 -- overdrive 10 fade 0.5 3 0.5
synth wind 3 pinknoise 3 brownnoise 3 pinknoise -- 3 pinknoise 3 brownnoise 3 pinknoise -- \
  bandpass 800 2q tremolo 0.5 60 fade 1 3 1
synth arpeggio 0.4 pluck C4 pluck E4 pluck G4 -- 0.4 pluck E4 pluck G4 pluck C5 -- pad 0 0.1 repeat 5 reverb 50
# Fainter still, and a bright signal faint: 42 dB down, at most a step or two of 8 bits.
sox voice-nl.1.wav faint-nl.1.wav gain -n -42
sox voice-nl.2.wav faint-nl.2.wav gain -n -42
sox saw.1.wav faint-saw.1.wav gain -n -30
sox saw.2.wav faint-saw.2.wav gain -n -30
sparse=()
write_set wider 8000 11025 12000 16000 22050 24000 32000 37800 44100 48000
echo "$(find "$dir/base" -name '*.raw' | wc -l) files in $dir/base, $(find "$dir/wider" -name '*.raw' | wc -l) in $dir/wider"
