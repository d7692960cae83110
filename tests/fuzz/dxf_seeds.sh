#!/usr/bin/env bash
# The seeds of dxf_fuzz: dxf_seeds.sh writes into tests/data/fuzz/dxf the
# ezdxf models of tests/data/mesh (make_dxf.py), DXF files of other programs
# from Debian's assimp test models (assimp-testmodels), whole and cut
# short, two small files of the entities the reader refuses: a polyface
# face with index 0 and a polygon mesh of 65536 x 65536 vertices, and a face
# on a layer whose name is longer than an object's.
set -euo pipefail
cd "$(dirname "$0")/../data"
out=fuzz/dxf
models=/usr/share/assimp/models/DXF
mkdir -p "$out"
rm -f "$out"/*

for name in cube sphere cylinder faces grids; do
  cp mesh/$name.dxf "$out/ezdxf-$name"
done
cp $models/lineTest.dxf "$out/linetest"
head -c 6000 $models/PinkEggFromLW.dxf > "$out/pinkegg-cut"
head -c 2400 $models/PinkEggFromLW.dxf > "$out/pinkegg-cut-short"
head -c 40000 $models/issue_2229.dxf | tail -c 12000 > "$out/polyfaces-middle"
head -c 30000 $models/issue_2229.dxf > "$out/polyfaces-cut"
head -c 8000 $models/wuson.dxf > "$out/block-cut"

printf '0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nPOLYLINE\r\n8\r\nP\r\n70\r\n64\r\n0\r\nVERTEX\r\n10\r\n1\r\n20\r\n2\r\n30\r\n3\r\n70\r\n192\r\n0\r\nVERTEX\r\n70\r\n128\r\n71\r\n0\r\n72\r\n1\r\n73\r\n1\r\n0\r\nSEQEND\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n' > "$out/polyface-index-0"
printf '0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\nG\n70\n17\n71\n65536\n72\n65536\n0\nVERTEX\n10\n0\n20\n0\n30\n0\n0\nSEQEND\n0\nEOF\n' > "$out/grid-2-32"
printf '0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n%s\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nEOF\n' "$(printf 'L%.0s' $(seq 100))" > "$out/layer-name-100"
