#!/usr/bin/env bash
# Makes the speech fixtures of this folder once, with Debian's espeak-ng, sox
# and python3-mido (not needed to run the tests, which read the checked-in
# results, so no test depends on a voice's version). Every sound is 8 kHz,
# 16-bit mono, written as WAV and as AIFF; sounds.txt records where the
# silences that sox pads in lie, in seconds from the start of each file.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# speak NAME TEXT [WPM]: espeak-ng's voice (80 words a minute unless given)
# at 8 kHz, its own leading and trailing quiet trimmed, so the padded
# silences are the only ones at the ends.
speak() {
  espeak-ng -s "${3:-80}" -w "$tmp/$1.raw.wav" "$2"
  sox "$tmp/$1.raw.wav" -r 8000 -c 1 -b 16 "$tmp/$1.wav" \
    silence 1 0.01 1% reverse silence 1 0.01 1% reverse
}
# silence NAME SECONDS: digital silence of that length (-D: no dither, so
# the padded samples are zeros).
silence() { sox -D -n -r 8000 -c 1 -b 16 "$tmp/$1.wav" trim 0 "$2"; }
samples() { soxi -s "$1"; }

: > sounds.txt
echo "# file silence-start silence-end (seconds): the silences sox padded in" >> sounds.txt

# The vowels "aa", "ee", "oo" and a hummed "mm", each padded with 0.1 s of
# silence before and after.
silence pad 0.1
for v in "aa [[A:]]" "ee [[i:]]" "oo [[u:]]" "mm [[mmmmmm]]"; do
  name=${v%% *}
  speak "$name" "${v#* }"
  sox -D "$tmp/pad.wav" "$tmp/$name.wav" "$tmp/pad.wav" "vowel_$name.wav"
  sox "vowel_$name.wav" "vowel_$name.aiff"
  n=$(samples "$tmp/$name.wav")
  awk -v f="vowel_$name" -v n="$n" 'BEGIN {
    printf "%s 0.000000 0.100000\n", f
    printf "%s %.6f %.6f\n", f, 0.1 + n / 8000, 0.2 + n / 8000 }' >> sounds.txt
done

# A sentence in three phrases with silences of 0.3, 0.6, 0.4 and 0.3 s
# around and between them.
speak p1 "Hello there." 120
speak p2 "How are you today?" 120
speak p3 "I am fine, thank you." 120
parts=()
start=0
for s in "0.3 p1" "0.6 p2" "0.4 p3" "0.3 -"; do
  secs=${s%% *}
  phrase=${s#* }
  silence "s$start" "$secs"
  parts+=("$tmp/s$start.wav")
  awk -v f=sentence -v a="$start" -v d="$secs" 'BEGIN {
    printf "%s %.6f %.6f\n", f, a / 8000, a / 8000 + d }' >> sounds.txt
  start=$((start + $(samples "$tmp/s$start.wav")))
  if [ "$phrase" != "-" ]; then
    parts+=("$tmp/$phrase.wav")
    start=$((start + $(samples "$tmp/$phrase.wav")))
  fi
done
sox -D "${parts[@]}" sentence.wav
sox sentence.wav sentence.aiff

# A small Standard MIDI File: one track, four quarter notes at 120 beats a
# minute (0.5 s each), written with mido.
/usr/bin/python3 write_tune.py tune.mid
