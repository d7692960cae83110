#!/usr/bin/env bash
# The seeds of filetype_fuzz: filetype_seeds.sh writes into
# tests/data/fuzz/filetype the test project's media and text items, the
# engine's own package, project and preference files and a DXF model, each
# behind the byte that picks its extension in the target (its own or
# another), and copies cut short.
set -euo pipefail
cd "$(dirname "$0")/../data"
out=fuzz/filetype
media=revuriz/project/media
mkdir -p "$out"
rm -f "$out"/*

# The target's extensions by their byte.
declare -A pick=([ksc]=0 [tav]=1 [sym]=2 [mdl]=3 [txt]=4 [wav]=5 [avi]=6 [bmp]=7 [mp3]=8 [prf]=9 [phn]=10
                 [dxf]=11 [kep]=12 [none]=13)

# seed NAME EXTENSION FILE [BYTES]: FILE behind EXTENSION's byte, whole or
# its first BYTES.
seed() {
  local name=$1 extension=$2 file=$3 keep=${4:-}
  {
    printf "\\x$(printf %02x "${pick[$extension]}")"
    if [ -n "$keep" ]; then head -c "$keep" "$file"; else cat "$file"; fi
  } > "$out/$name"
}

seed model mdl $media/cube.mdl
seed model-as-txt txt $media/cube.mdl
seed model-cut-kind mdl $media/cube.mdl 10
seed model-cut-header mdl $media/cube.mdl 40
seed model-cut-body mdl $media/cube.mdl 200
seed behavior none $media/spin.bvr
seed behavior-cut none $media/spin.bvr 120
seed task txt $media/guard.tsk
seed task-cut mdl $media/guard.tsk 20
seed script ksc $media/Turner.ksc
seed script-unnamed none $media/Turner.ksc
seed picture-as-script tav $media/picture.bmp
seed bmp bmp $media/picture.bmp
seed bmp-cut bmp $media/picture.bmp 30
seed tga none $media/picture.tga
seed tga-cut none $media/picture.tga 40
seed jpg txt $media/picture.jpg
seed jpg-cut txt $media/picture.jpg 12
seed pict none $media/picture.pct
seed pict-cut none $media/picture.pct 530
seed wav wav $media/voice8k.wav
seed wav-as-avi avi $media/music22k.wav
seed wav-cut wav $media/voice8k.wav 11
seed aif none $media/voice8k.aif
seed aif-cut none $media/music22k.aif 11
seed mp3 mp3 $media/song.mp3
seed mp3-cut mp3 $media/song.mp3 65537
seed mid none $media/tune.mid
seed mid-cut none $media/tune.mid 3
seed avi avi $media/video.avi
seed avi-cut avi $media/video.avi 11
seed ini prf $media/tool.ini
seed foreign-prefs prf $media/painter.prf
seed prefs prf core/prefs/builder-every-key.prf
seed project none fuzz/project/saved.bld
seed package kep package/sample.kep
seed package-cut kep package/sample.kep 19
seed dxf dxf mesh/cube.dxf
printf '\x0aFile Phoneme\r\n{\r\n\tfileVersion 201;\r\n\tversion { 5, 0} ;\r\n\tauthor "";\r\n\tcopyright "";\r\n};\r\n' \
  > "$out/phoneme"
printf '\x0d\0\0\0\x10mdat01234567\0\0\0\x08moov' > "$out/movie"
