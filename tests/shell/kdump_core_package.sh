#!/usr/bin/env bash
# kdump on core packages that kcorepack writes: kdump_core_package.sh KCOREPACK KDUMP LIBRARY
# A "KWN2" package with a trailer and a "KWN " package of the library are
# listed with their words, the library's length and the signature's check.
set -euo pipefail
pack=$1 dump=$2 library=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(stat -c %s "$library")
"$pack" --keygen "$work/secret.key" > /dev/null
"$pack" --trailer 24 --key "$work/secret.key" "$library" "$work/rudo224.kwn"
"$pack" --plain --key "$work/secret.key" "$library" "$work/plain.kwn"
scrambled=$("$dump" "$work/rudo224.kwn")
plain=$("$dump" "$work/plain.kwn")
expect() {
  if ! grep -qE "$2" <<< "$1"; then
    echo "missing: $2"
    echo "$1"
    exit 1
  fi
}
expect "$scrambled" "magic +'KWN2'"
expect "$scrambled" "unpacked size +$((size + 32))"
expect "$scrambled" "library +$size bytes"
expect "$scrambled" "trailer +length word 24, 24 bytes after it"
expect "$scrambled" "signature +64 bytes, (verifies|does not verify)"
expect "$plain" "magic +'KWN '"
expect "$plain" "library +$size bytes"
echo "kdump lists both core packages"
