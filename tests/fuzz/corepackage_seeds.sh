#!/usr/bin/env bash
# The seeds of corepackage_fuzz: corepackage_seeds.sh KCOREPACK LIBRARY FOLDER
# packs LIBRARY with kcorepack as "KWN2", "KWN2" with a trailer and "KWN ",
# each read from its file and through a reader of 64-byte pieces.
set -euo pipefail
pack=$1 library=$2 folder=$3
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$pack" --keygen "$work/secret.key" > /dev/null
"$pack" --key "$work/secret.key" "$library" "$work/kwn2.kwn"
"$pack" --trailer 24 --key "$work/secret.key" "$library" "$work/trailer.kwn"
"$pack" --plain --key "$work/secret.key" "$library" "$work/plain.kwn"
for name in kwn2 trailer plain; do
  { printf '\x00\x3f'; cat "$work/$name.kwn"; } > "$folder/$name-file"
  { printf '\x01\x3f'; cat "$work/$name.kwn"; } > "$folder/$name-pieces"
done
