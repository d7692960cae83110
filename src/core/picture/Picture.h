// Picture files: probing, reading and writing BMP, PICT (version 2), Targa
// (TGA 2.0) and JPEG pictures. Pixels in memory are 32-bit words
// 0xAARRGGBB (bytes B, G, R, A), rows `stride` bytes apart, top row first.
// Every probe, reader and writer answers FALSE when a file cannot be
// opened, a header does not match or a read or write fails; none raises,
// except that an exhausted memory manager reaches the caller's error frame.
// The dispatch, BMP, TGA and the JPEG file entries live in PictureFile.cpp,
// PICT in Pict.cpp.
#pragma once

#include "generic/Types.h"

struct fiFile;
struct spInstance;

// A colour table: the entry count, then up to 256 entries R, G, B, 0.
struct PicturePalette {
  INT32 count;
  UINT8 entries[256][4];
};
static_assert(sizeof(PicturePalette) == 1028);

// The caller's extra block: 512 bytes in a PICT file header, 255 in a TGA
// image ID. The texture maps keep their flag keyword there.
constexpr INT32 kPictCommentBytes = 512;
constexpr INT32 kTgaCommentBytes = 255;

// Named files, opened through the file service.
BOOL IsPictureFile(spInstance* host, const CHAR* path);
BOOL GetPictureFileInfo(spInstance* host, const CHAR* path, INT32* depth, INT32* width, INT32* height);
BOOL ReadIndexedPictureFile(spInstance* host, const CHAR* path, PicturePalette* palette);
BOOL ReadPictureFile(spInstance* host, const CHAR* path, void* pixels, INT32 width, INT32 height,
                     INT32 stride, CHAR* extra);
BOOL WritePictureFile(spInstance* host, const CHAR* path, INT32 sourceBits, INT32 outputBits,
                      const void* pixels, INT32 width, INT32 height, INT32 stride, const CHAR* extra);

// BMP. A memory stream holds a bare bitmap without the file header.
BOOL ReadBmpInfo(fiFile* stream, INT32* bits, INT32* width, INT32* height);
BOOL ReadBmpPixels(fiFile* stream, void* pixels, PicturePalette* palette, INT32 width, INT32 height,
                   INT32 stride);
BOOL ReadBmpIndexed(fiFile* stream, UINT8* indices, PicturePalette* palette, INT32 width, INT32 height,
                    INT32 stride);
BOOL WriteBmp(fiFile* stream, const void* pixels, const PicturePalette* palette, INT32 sourceBits,
              INT32 outputBits, INT32 width, INT32 height, INT32 stride);

// TGA 2.0 (files without the footer are not recognised).
BOOL ReadTgaInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height);
BOOL ReadTgaPixels(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride, CHAR* extra);
BOOL WriteTga(fiFile* stream, INT32 sourceBits, INT32 outputBits, const void* pixels, INT32 width,
              INT32 height, INT32 stride, const CHAR* extra);

// JPEG files through the codec glue (TexCodec.h).
BOOL IsJpegFile(fiFile* stream);
BOOL GetJpegInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height);
BOOL ReadJpeg(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride);
BOOL WriteJpeg(spInstance* host, fiFile* stream, const void* pixels, INT32 width, INT32 height, INT32 stride);

// PICT version 2 (and version 1 where the reader accepts it).
BOOL ReadPict(fiFile* stream, INT32 outputBits, void* pixels, PicturePalette* palette, INT32 width,
              INT32 height, INT32 stride, INT32* depth, INT32* outWidth, INT32* outHeight, CHAR* extra);
BOOL ReadPictInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height);
BOOL ReadPictPalette(fiFile* stream, PicturePalette* palette);
BOOL ReadPictPixels(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride, CHAR* extra);
BOOL WritePict(fiFile* stream, INT32 sourceBits, INT32 outputBits, const void* pixels,
               const PicturePalette* palette, INT32 width, INT32 height, INT32 stride, const CHAR* extra);
// PackBits run coding of one row (bytes, or 16-bit units for the words).
// `out` needs room for length + (length + 127) / 128 bytes. The unpackers
// stop at the end of the source, after unpackedBytes bytes or at the end of
// the room, whichever comes first, and zero the rest of the room; TRUE when
// they produced min(unpackedBytes, room) bytes.
INT32 PackBits(const UINT8* row, INT32 length, UINT8* out);
BOOL UnpackBits(const UINT8* source, INT32 length, INT32 unpackedBytes, UINT8* destination, INT32 room);
BOOL UnpackWords(const UINT8* source, INT32 length, INT32 unpackedBytes, UINT8* destination, INT32 room);

// How the opcode walk measures an opcode's data (after the 16-bit opcode):
// `bytes` fixed bytes; or `bytes` bytes, then a count (a byte, a 16-bit word
// or a 32-bit word) and that many bytes; or a region or polygon whose
// 16-bit size counts itself. Bitmaps end the walk, as do the end of the
// picture and the opcodes the reader refuses. The data is padded to an even
// offset.
enum PictDataKind : INT32 {
  pictFixed,
  pictByteCount,
  pictWordCount,
  pictLongCount,
  pictSized,
  pictBitmap,
  pictEnd,
  pictRefused,
};
struct PictOpcodeData {
  PictDataKind kind;
  INT32 bytes;
};
PictOpcodeData PictOpcode(UINT32 opcode);
