// The texture map (`rnTexMap`): the pixel image a material draws with. One
// engine object whose block holds a 28-byte header followed directly by its
// pixel data, so a map is saved, loaded and copied as one block. Maps chain
// through `next` (a material's map list). Here: the block layout, the flag
// and type words, the operation table in slot order, the descriptor kind
// with its four creation operations, and the declarations of every
// operation; the creation, chain, picture and alpha operations live in
// rnTexMap.cpp, conversion and compression in rnTexMapConvert.cpp, pixel
// operations, drawing and display in rnTexMapPixels.cpp.
#pragma once

#include <cstddef>

#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/render/ctColor.h"

struct fiFile;
struct osDevice;
struct rnPort;
struct rnTexMap;
struct rnTexMapClass;
struct uArray;

// txType.
enum TexTypesEnum : INT8 { txRGB = 0, txGrayscale = 1, txPalette = 2, txJPEG = 3, txWAVE = 4 };
typedef INT8 TexType;

// txFlags.
enum TexFlagsEnum : UINT8 {
  txUpdate = 1,     // pixels changed since the render device last took them
  txConverted = 2,  // the alpha plane was taken from the pixels for pixel operations
  txHasBump = 4,
  txHasAlphaComp = 8,
  txHasAlphaTint = 16,
  txHasGreyScale = 32,
  txBumpConverted = 64,
  txHasShadeMap = 128,
  txHasAlpha = 24,  // txHasAlphaComp | txHasAlphaTint
};
typedef INT8 TexFlags;
// The five content flags: the alpha byte of each 32-bit pixel carries
// content for the render device.
constexpr UINT8 kTexContentFlags = 0xBC;

// Pixel operations of DoPixelOp.
enum TexPixelOps : INT32 {
  txCopy = 0,
  txAdd = 1,
  txMul = 2,
  txComp = 3,
  txAlpha = 4,
  txClear = 5,
  txBlend = 6,
  txRGBtoAlpha = 7,
  txClearAlpha = 8,
};

// Compression options (20 bytes).
enum rnCompressType : INT32 { rnCompPalette = 0, rnCompJPEG = 1, rnCompWAVE = 2 };
struct rnCompressOptions {
  INT32 type;         // rnCompressType
  BOOL grayscale;     // ask the codecs for a grey image (not for maps with content flags)
  INT32 jpegBits;     // 5 or 8
  BOOL jpegScale;     // passed to the JPEG codec; also required for 5-bit samples
  INT32 jpegQuality;  // both codecs; 10 or more also forbids the palette form
};
static_assert(sizeof(rnCompressOptions) == 20);

// A device map's block: the header, a port and this word ('DEVC').
constexpr UINT32 kTexDeviceMagic = 0x44455643;
constexpr UINT32 kTexDeviceBlockSize = 36;
// The alpha plane's tag when conversion makes it.
constexpr UINT32 kTexAlphaPlaneTag = FourCC("FRLA");
// The map header's size; the data starts here.
constexpr UINT32 kTexMapHeaderSize = 28;
// Sides and row bytes are 16-bit fields: the largest side, and the largest
// row pitch (a multiple of 4) that NewTexMap makes.
constexpr INT32 kTexMaxSide = 32767;
constexpr INT32 kTexMaxRowBytes = 32764;

// rnTexMap's 40 operations after spHandle's 17 (Release and Copy replaced
// there), in slot order.
struct rnTexMapMethods : spHandleMethods {
  rnTexMap* (*CopyTextureList)(rnTexMap* self, CopyArgs* args);
  INT32 (*GetNumMaps)(rnTexMap* self);
  rnTexMap* (*GetNthMap)(rnTexMap* self, INT32 n);
  rnTexMap* (*SetNthMap)(rnTexMap* self, rnTexMap* map, INT32 n);
  void (*DisposeTextureList)(rnTexMap* self);
  void (*AddRefTextureList)(rnTexMap* self);
  void (*InsertAfter)(rnTexMap* self, rnTexMap* map);
  rnTexMap* (*DetachMap)(rnTexMap* self, rnTexMap* map, INT32* n);
  rnTexMap* (*AttachMap)(rnTexMap* self, rnTexMap* map, INT32 n);
  void (*AppendMap)(rnTexMap* self, rnTexMap* map);
  void (*WriteTextureHandle)(rnTexMap* self, fiFile* stream);
  void (*WriteTextureList)(rnTexMap* self, const CHAR* path, uArray* names);
  INT32 (*GetMapListPixel)(rnTexMap* self, INT32 mapNumber, INT32 s, INT32 t);
  rnTexMap* (*CropMap)(rnTexMap* self);
  void (*StretchBlt)(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dstRect);
  rnTexMap* (*ConvertTextureList)(rnTexMap* self, rnCompressOptions* options);
  rnTexMap* (*ConvertMap)(rnTexMap* self, rnCompressOptions* options);
  rnTexMap* (*DecompressTextureList)(rnTexMap* self, INT32 pixelBits);
  void (*WriteTextureFile)(rnTexMap* self, const CHAR* name);
  void (*StretchAlpha)(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dst);
  void (*DoPixelOp)(rnTexMap* self, INT32 op, rnTexMap* src, const ctColor* scaler, const INT32* srcBounds,
                    const INT32* dstPt);
  BOOL (*CreateDevice)(rnTexMap* self);
  void (*ForeColor)(rnTexMap* self, const ctColor* color, ctColor* oldColor);
  void (*BackColor)(rnTexMap* self, const ctColor* color, ctColor* oldColor);
  void (*GetPos)(rnTexMap* self, INT32* x, INT32* y);
  void (*MoveTo)(rnTexMap* self, INT32 x, INT32 y);
  INT32 (*DrawMode)(rnTexMap* self, INT32 mode);
  void (*TextString)(rnTexMap* self, const CHAR* text);
  void (*TextOut)(rnTexMap* self, const CHAR* text, UINT32 length);
  UINT32 (*TextWidth)(rnTexMap* self, const CHAR* text, UINT32 length);
  void (*TextMetrics)(rnTexMap* self, INT32* ascent, INT32* descent, INT32* leading);
  void (*TextFont)(rnTexMap* self, UINT32 font, UINT32 face, INT32 points);
  void (*TextFontByName)(rnTexMap* self, const CHAR* fontName, UINT32 face, INT32 points);
  void (*TextLimit)(rnTexMap* self, INT32 width, CHAR* text);
  void (*LineTo)(rnTexMap* self, INT32 x, INT32 y);
  void (*FrameRect)(rnTexMap* self, const INT32* bounds);
  void (*EraseRect)(rnTexMap* self, const INT32* bounds);
  void (*PaintRect)(rnTexMap* self, const INT32* bounds, const ctColor* color);
  void (*CopyToAlpha)(rnTexMap* self, const INT32* bounds);
  void* (*GetDataPtr)(rnTexMap* self);
};
constexpr INT32 methNumrnTexMap = 57;
static_assert(sizeof(rnTexMapMethods) == methNumrnTexMap * 8);
SP_SLOT_LIST(rnTexMapMethods, spHandleMethods, CopyTextureList, GetNumMaps, GetNthMap, SetNthMap,
             DisposeTextureList, AddRefTextureList, InsertAfter, DetachMap, AttachMap, AppendMap,
             WriteTextureHandle, WriteTextureList, GetMapListPixel, CropMap, StretchBlt, ConvertTextureList,
             ConvertMap, DecompressTextureList, WriteTextureFile, StretchAlpha, DoPixelOp, CreateDevice,
             ForeColor, BackColor, GetPos, MoveTo, DrawMode, TextString, TextOut, TextWidth, TextMetrics,
             TextFont, TextFontByName, TextLimit, LineTo, FrameRect, EraseRect, PaintRect, CopyToAlpha,
             GetDataPtr);

// The map header (28 bytes); the data follows at offset 28. Rows run top to
// bottom; txRowBytes is ((width × bits + 7) / 8) rounded up to a multiple
// of 4. Data by type: txRGB 32 bits B, G, R, A bytes (0xAARRGGBB); txRGB 16
// bits 15-bit colours (red bits 10-14, green 5-9, blue 0-4); txPalette the
// txColors 16-bit palette entries, then rows of packed indices (first pixel
// in the high bits); txGrayscale one level 0..31 per byte; txJPEG and
// txWAVE a compressed stream. A device map is 36 bytes: the header, its
// port and kTexDeviceMagic.
struct rnTexMap : spHandle {
  ptr32<rnTexMap> next;  // next map of the chain, or null
  TexType txType;        // TexTypesEnum
  TexFlags txFlags;      // TexFlagsEnum bits
  INT8 txDepth;          // bits per pixel
  UINT8 txColors;        // palette entries of a txPalette map (0 with depth 8: 256)
  INT16 txWidth;
  INT16 txHeight;
  INT16 txRowBytes;
  INT8 txHShift;            // TexSizeLog2(width)
  INT8 txVShift;            // TexSizeLog2(height)
  ptr32<void> txRef;        // the render device's binding, or null
  ptr32<UINT8> txAlphaRef;  // the alpha plane (width × height bytes), or null

  const rnTexMapMethods* Ops() const { return static_cast<const rnTexMapMethods*>(vtbl.get()); }

  // Inline accessors.
  UINT8* Data() { return reinterpret_cast<UINT8*>(this) + kTexMapHeaderSize; }
  // Palette entries of a txPalette map: txColors, except that a depth-8
  // map with txColors 0 has 256 (the count does not fit the byte).
  INT32 PaletteCount() const {
    return (txType == txPalette && txDepth == 8 && txColors == 0) ? 256 : txColors;
  }
  UINT16* GetPalettePtr() { return reinterpret_cast<UINT16*>(Data()); }
  UINT8* GetPalettePixelPtr() { return Data() + 2 * PaletteCount(); }
  rnTexMap* GetNext() const { return next.get(); }
  UINT8 Flags() const { return static_cast<UINT8>(txFlags); }
  void SetFlags(UINT8 f) { txFlags = static_cast<TexFlags>(f); }

  // spHandle's operations replaced.
  static UINT32 Release(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Chains, pictures, cropping and lookups (rnTexMap.cpp).
  static rnTexMap* CopyTextureList(rnTexMap* self, CopyArgs* args);
  static INT32 GetNumMaps(rnTexMap* self);
  static rnTexMap* GetNthMap(rnTexMap* self, INT32 n);
  static rnTexMap* SetNthMap(rnTexMap* self, rnTexMap* map, INT32 n);
  static void DisposeTextureList(rnTexMap* self);
  static void AddRefTextureList(rnTexMap* self);
  static void InsertAfter(rnTexMap* self, rnTexMap* map);
  static rnTexMap* DetachMap(rnTexMap* self, rnTexMap* map, INT32* n);
  static rnTexMap* AttachMap(rnTexMap* self, rnTexMap* map, INT32 n);
  static void AppendMap(rnTexMap* self, rnTexMap* map);
  static void WriteTextureHandle(rnTexMap* self, fiFile* stream);
  static void WriteTextureList(rnTexMap* self, const CHAR* path, uArray* names);
  static void WriteTextureFile(rnTexMap* self, const CHAR* name);
  static INT32 GetMapListPixel(rnTexMap* self, INT32 mapNumber, INT32 s, INT32 t);
  static rnTexMap* CropMap(rnTexMap* self);
  BOOL HasAlpha();
  BOOL ListHasAlpha();
  void SetAlpha(UINT8 alpha);
  void ListSetAlpha(UINT8 alpha);

  // Conversion and compression (rnTexMapConvert.cpp). The helpers without
  // a slot are members.
  static rnTexMap* ConvertTextureList(rnTexMap* self, rnCompressOptions* options);
  static rnTexMap* ConvertMap(rnTexMap* self, rnCompressOptions* options);
  static rnTexMap* DecompressTextureList(rnTexMap* self, INT32 pixelBits);
  rnTexMap* DecompressMap(INT32 pixelBits);
  INT32 GetColorMap(UINT16* table);
  void ConvertToPalette(rnTexMap* dst, const UINT16* table);
  void ConvertBits(rnTexMap* dst);
  void ConvertFromPalette(rnTexMap* dst, INT32 pixelBits);
  void ConvertFromGrayscale(rnTexMap* dst, INT32 pixelBits);
  void ConvertToGrayscale(rnTexMap* dst, INT32 channel);
  void ExtractAlphaPlane();

  // Pixel operations, drawing and display (rnTexMapPixels.cpp).
  static void StretchBlt(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dstRect);
  static void StretchAlpha(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dst);
  static void DoPixelOp(rnTexMap* self, INT32 op, rnTexMap* src, const ctColor* scaler,
                        const INT32* srcBounds, const INT32* dstPt);
  static BOOL CreateDevice(rnTexMap* self);
  static void ForeColor(rnTexMap* self, const ctColor* color, ctColor* oldColor);
  static void BackColor(rnTexMap* self, const ctColor* color, ctColor* oldColor);
  static void GetPos(rnTexMap* self, INT32* x, INT32* y);
  static void MoveTo(rnTexMap* self, INT32 x, INT32 y);
  static INT32 DrawMode(rnTexMap* self, INT32 mode);
  static void TextString(rnTexMap* self, const CHAR* text);
  static void TextOut(rnTexMap* self, const CHAR* text, UINT32 length);
  static UINT32 TextWidth(rnTexMap* self, const CHAR* text, UINT32 length);
  static void TextMetrics(rnTexMap* self, INT32* ascent, INT32* descent, INT32* leading);
  static void TextFont(rnTexMap* self, UINT32 font, UINT32 face, INT32 points);
  static void TextFontByName(rnTexMap* self, const CHAR* fontName, UINT32 face, INT32 points);
  static void TextLimit(rnTexMap* self, INT32 width, CHAR* text);
  static void LineTo(rnTexMap* self, INT32 x, INT32 y);
  static void FrameRect(rnTexMap* self, const INT32* bounds);
  static void EraseRect(rnTexMap* self, const INT32* bounds);
  static void PaintRect(rnTexMap* self, const INT32* bounds, const ctColor* color);
  static void CopyToAlpha(rnTexMap* self, const INT32* bounds);
  static void* GetDataPtr(rnTexMap* self);
  BOOL HasDevice();
  // A device map's port is the map's: its last release releases the port;
  // when its pool goes (the port block freed with it, unreleased), Unload
  // takes the port off the port service's record, so that no later block
  // at that address passes for it.
  void ReleaseDevice();
  static void Unload(spHandle* self);
  // Whether the map's rows of bytesPerPixel pixels lie inside what
  // GetDataPtr answers: its row bytes hold a row, and its block (or its
  // port) holds every row.
  BOOL PixelRowsFit(INT32 bytesPerPixel);
  // The alpha plane when it is a block of the low heap holding width x
  // height bytes, else null.
  UINT8* FittingAlphaPlane();
  osDevice* GetDevice();
  void PrepareAlphaPlane();

  // The table of rnTexMap (spHandle's 17 with Release, Copy and Load
  // replaced, then the 40 above).
  static const rnTexMapMethods* Methods();
};
static_assert(sizeof(rnTexMap) == 28);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(rnTexMap, next) == 4 && offsetof(rnTexMap, txType) == 8 &&
              offsetof(rnTexMap, txFlags) == 9 && offsetof(rnTexMap, txDepth) == 10 &&
              offsetof(rnTexMap, txColors) == 11 && offsetof(rnTexMap, txWidth) == 12 &&
              offsetof(rnTexMap, txHeight) == 14 && offsetof(rnTexMap, txRowBytes) == 16 &&
              offsetof(rnTexMap, txHShift) == 18 && offsetof(rnTexMap, txVShift) == 19 &&
              offsetof(rnTexMap, txRef) == 20 && offsetof(rnTexMap, txAlphaRef) == 24);
#pragma GCC diagnostic pop

// The descriptor operations: the twelve of spClass, then the four that make
// every map.
struct rnTexMapClassMethods : spClassMethods {
  rnTexMap* (*NewTexMap)(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height, INT32 bits);
  rnTexMap* (*NewIndexedTexMap)(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height, INT32 colors);
  rnTexMap* (*ReadPictureTexMap)(rnTexMapClass* self, Pool* pool, const CHAR* fileName, BOOL crop);
  rnTexMap* (*ReadStreamTexMap)(rnTexMapClass* self, Pool* pool, fiFile* stream, BOOL crop);
};
static_assert(sizeof(rnTexMapClassMethods) == 16 * 8);
SP_SLOT_LIST(rnTexMapClassMethods, spClassMethods, NewTexMap, NewIndexedTexMap, ReadPictureTexMap,
             ReadStreamTexMap);

// The variable-size descriptor of rnTexMap: a standard descriptor with
// spfVariable whose operation table is an rnTexMapClassMethods.
struct rnTexMapClass : spClass {
  const rnTexMapClassMethods* Ops() const { return static_cast<const rnTexMapClassMethods*>(vtbl.get()); }

  static rnTexMap* NewTexMap(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height, INT32 bits);
  static rnTexMap* NewIndexedTexMap(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height, INT32 colors);
  static rnTexMap* ReadPictureTexMap(rnTexMapClass* self, Pool* pool, const CHAR* fileName, BOOL crop);
  static rnTexMap* ReadStreamTexMap(rnTexMapClass* self, Pool* pool, fiFile* stream, BOOL crop);

  static const rnTexMapClassMethods* Methods();
};
static_assert(sizeof(rnTexMapClass) == sizeof(spClass));

// The descriptor of rnTexMap ({2EF227BD-11AA-11D2-BA3A-0060081AEDA8}, 28
// bytes, super spHandle, variable size), built on first use.
rnTexMapClass* rnTexMapClassDesc();

// Whether p is a live texture map of the pool's heap: a block with the
// engine-object flag and a reference whose class is rnTexMap (or one named
// "rnTexMap"). Only such a block's header may be read through p.
BOOL LiveTexMap(Pool* pool, const void* p);

// The descriptor operations through its table.
inline rnTexMap* NewTexMap(Pool* pool, INT32 width, INT32 height, INT32 bits) {
  rnTexMapClass* cls = rnTexMapClassDesc();
  return cls->Ops()->NewTexMap(cls, pool, width, height, bits);
}
// NewTexMap for a decoder that writes every pixel byte before the map is
// used: the pixel bytes are left as allocated (a block of a segment of its
// own, taken from reused pages, holds their old bytes) instead of filled.
// Raises as NewTexMap does.
rnTexMap* NewTexMapToWrite(Pool* pool, INT32 width, INT32 height, INT32 bits);
inline rnTexMap* NewIndexedTexMap(Pool* pool, INT32 width, INT32 height, INT32 colors) {
  rnTexMapClass* cls = rnTexMapClassDesc();
  return cls->Ops()->NewIndexedTexMap(cls, pool, width, height, colors);
}
