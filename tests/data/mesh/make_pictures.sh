#!/usr/bin/env bash
# Makes the picture fixtures of this folder once, with Debian's ImageMagick
# (convert, identify), and checks what it made (not needed to run the tests):
#
#   brick001.bmp .. brick003.bmp  a numbered sequence of 32 x 32 24-bit BMPs
#                                 of a brick wall; each frame has its own
#                                 brick colour and its courses moved down by
#                                 4 more pixels, so every frame differs
#   wall100x64.tga                a 100 x 64 24-bit TGA of bricks (sides not
#                                 both powers of two: the crop question)
#   brick_alpha.tga               a 32 x 32 32-bit TGA of bricks whose alpha
#                                 runs from 0 at the left to 255 at the right
#   brick.pic                     a 32 x 32 PICT (version 2, 32-bit direct
#                                 pixels) of the first frame's wall
#
# ImageMagick writes Targa files without the TGA 2.0 footer, which the
# engine's reader requires (a file without it is not taken for a TGA), so the
# 26-byte footer (no extension or developer area, "TRUEVISION-XFILE.", 0) is
# appended to each TGA it writes; the header and pixels stay ImageMagick's.
# ImageMagick 6 also stores a picture's rows in the order it holds them and
# takes the header's origin from the picture's orientation, which is
# bottom-left unless set: a picture written as drawn would stand upside down.
# So wall100x64.tga is written with its orientation set to top-left (rows
# top first, descriptor bit 5 set) and brick_alpha.tga flipped first, so that
# its rows are stored bottom first as its bottom-left origin says.
set -euo pipefail
cd "$(dirname "$0")"

# The draw commands of a wall of w x h pixels: courses of 16 x 8 pixel
# bricks (14 x 6 and 2 pixels of mortar), every other course half a brick
# along, the courses moved down by `shift` pixels.
bricks() {
  local w=$1 h=$2 shift=$3 draw="" y x row
  for ((row = -1; row * 8 + shift < h; row++)); do
    y=$((row * 8 + shift))
    for ((x = (row & 1) ? -8 : 0; x < w; x += 16)); do
      draw+="rectangle $((x + 1)),$((y + 1)) $((x + 14)),$((y + 6)) "
    done
  done
  printf '%s' "$draw"
}

# wall W H SHIFT BRICK_COLOUR OUT [OPTION...]: the wall on grey mortar as
# true colour, the options given before the file is written.
wall() {
  convert -size "$1x$2" xc:'#b8b4a8' -fill "$4" -draw "$(bricks "$1" "$2" "$3")" -type TrueColor "${@:6}" "$5"
}

# Appends the TGA 2.0 footer to a Targa file.
tga_footer() { printf '\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0' >>"$1"; }

wall 32 32 0 '#a0402a' BMP3:brick001.bmp
wall 32 32 4 '#c87830' BMP3:brick002.bmp
wall 32 32 8 '#6a3a28' BMP3:brick003.bmp

wall 100 64 2 '#a0402a' TGA:wall100x64.tga -orient top-left
tga_footer wall100x64.tga

wall 32 32 0 '#a0402a' PNG24:/tmp/kemra_brick_rgb.png
convert /tmp/kemra_brick_rgb.png \( -size 32x32 gradient:black-white -rotate -90 \) \
  -alpha off -compose CopyOpacity -composite -flip -type TrueColorAlpha TGA:brick_alpha.tga
tga_footer brick_alpha.tga
rm -f /tmp/kemra_brick_rgb.png

wall 32 32 0 '#a0402a' PICT:brick.pic

# Check: sides, depth and alpha as ImageMagick reads the files back.
check() {
  local got
  got=$(identify -format '%m %w %h %[channels] %[opaque]' "$1")
  [[ $got == "$2" ]] || { echo "$1: got '$got', wanted '$2'" >&2; exit 1; }
}
for n in 1 2 3; do check brick00$n.bmp "BMP3 32 32 srgb true"; done
check wall100x64.tga "TGA 100 64 srgb true"
check brick_alpha.tga "TGA 32 32 srgba false"
check brick.pic "PICT 32 32 srgb true"
alpha=$(identify -format '%[fx:minima.a*255] %[fx:maxima.a*255]' brick_alpha.tga)
[[ $alpha == "0 255" ]] || { echo "brick_alpha.tga: alpha from $alpha, wanted 0 255" >&2; exit 1; }
# Every frame of the sequence differs from the others.
for pair in "1 2" "2 3" "1 3"; do
  set -- $pair
  diff=$(compare -metric AE brick00"$1".bmp brick00"$2".bmp null: 2>&1 || true)
  ((diff > 100)) || { echo "brick00$1.bmp and brick00$2.bmp differ in only $diff pixels" >&2; exit 1; }
done
