// kdump's parts: the error line every part ends with, and the readers of text
// property files (kdump_text.cpp), symbol tables (kdump_symt.cpp), package
// and content files (kdump_package.cpp), compiled script classes
// (kdump_bytecode.cpp), compressed transform keys (kdump_xform.cpp), MIDI
// files (kdump_midi.cpp), PICT pictures (kdump_pict.cpp) and BMP, TGA and
// JPEG pictures (kdump_picture.cpp) beside the pool image reader (kdump.cpp).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "generic/Types.h"

struct Pool;
struct spInstance;
struct trText;

// The little-endian word at `offset` of the bytes (the caller checks that
// four bytes are there).
inline UINT32 WordAt(const std::vector<UINT8>& b, size_t offset) {
  UINT32 w;
  std::memcpy(&w, b.data() + offset, 4);
  return w;
}

// A block of a pool image, as its header in the image's bytes gives it.
struct KdBlock {
  size_t data;  // offset of the data in the image
  UINT32 size;
  UINT8 flags;
  UINT32 tag;
};

// The blocks of the first `end` bytes of an image in bind order, as far as
// their headers and data stay inside.
inline std::vector<KdBlock> KdBlocks(const std::vector<UINT8>& b, size_t end) {
  std::vector<KdBlock> blocks;
  for (size_t at = 68; at + 20 <= end;) {
    const UINT32 size = WordAt(b, at + 4);
    if (size > end - at - 20) break;
    blocks.push_back({at + 20, size, b[at + 11], WordAt(b, at + 16)});
    at += 20 + ((static_cast<size_t>(size) + 3) & ~size_t{3});
  }
  return blocks;
}

// A tag as its four characters in quotes when they are printable, else in hex.
std::string TagText(UINT32 tag);

// Prints "error N: text" (the engine's text of the code), followed by
// ": message" when a message is given, and answers the code.
int Fail(INT32 code, const char* message = nullptr);

// A host with every built-in service and the authoring classes (so that
// images can name real classes), or null when it cannot start.
spInstance* NewDumpHost();

// Prints a pool image held in memory (its header, then its blocks once the
// engine has loaded it from these bytes, which it must fill exactly or but
// for 4 trailing bytes); answers 0, or the error code after printing the
// error line.
int DumpPoolImage(spInstance* host, const std::vector<UINT8>& image);

// True when the first token of the bytes, after blanks, line ends and
// comments, is File: the header block of a text property file.
bool IsTextPropertyFile(const std::vector<UINT8>& bytes);

// Prints the header and the outline of a text property file; answers 0, or
// the error code after printing the error line.
int DumpText(const char* path, size_t size);
// Opens the text property file at path with a bare host (or the one
// makeHost makes) and runs print on it inside an error frame; answers 0, or
// the error code after printing the error line.
int DumpTextWith(const char* path, size_t size, void (*print)(trText* in, size_t size),
                 spInstance* (*makeHost)() = nullptr);

// True for a text property file whose header names a geometry (.mdl) or
// behaviour (.bvr) file and whose records are object records, each opening
// with its "Class" statement (kdump_unitfile.cpp).
bool IsUnitFile(const std::vector<UINT8>& bytes);
// Prints a geometry or behaviour file's header and its record tree (tag,
// name, both classes, statement names, children), classes the class table
// does not know marked; answers 0, or the error code after printing the
// error line.
int DumpUnitFile(const char* path, size_t size);

// True for a text property file whose header names a project file
// ("Builder", kdump_project.cpp).
bool IsProjectFile(const std::vector<UINT8>& bytes);
// Prints a project file's header and its tree as the builder reads it (class,
// name, each item's stored file and the path it resolves to); answers 0, or
// the error code after printing the error line.
int DumpProjectFile(const char* path, size_t size);

// True for the file names of the authoring tool's preferences (Revuriz.prf,
// digi.prf), in any case.
bool IsToolPrefsFileName(const char* path);
// Prints the tool's preferences: the header, each key with its value, and
// one line per window layout record; answers 0, or the error code after
// printing the error line.
int DumpToolPrefs(const char* path, size_t size);

// True when the bytes start with the magic of a 'SymT' chunk, "SymT".
bool IsSymbolTableFile(const std::vector<UINT8>& bytes);

// Loads a symbol table ('SymT' and 'strT' chunks) through the engine and
// prints its header and records; answers 0, or the error code after
// printing the error line.
int DumpSymbolTable(const char* path, size_t size);

// Prints the header of a package file ('KEN2'), its chunk table (read by
// the engine's package reader) and the pool image of every chunk stored in
// the file; answers 0, or the first error code after printing its line.
int DumpPackage(const char* path, const std::vector<UINT8>& bytes);

// Prints the header of a content file ('KENC'), its strings and its
// dependency records; answers 0, or 12 after printing the error line when
// a field points outside the file.
int DumpContent(const std::vector<UINT8>& bytes);

// Prints every class-code block (a Bytecode) among the first `end` bytes of
// a pool image, from the image's bytes: fields, slot map, method entries,
// literals, the verifier's verdict and each method's code, then the
// Debugcode its debugObj names with its tables.
void DumpScriptCode(const std::vector<UINT8>& image, size_t end);

// Prints every block of compressed transform keys (tag 'Cxky') among the
// first `end` bytes of a pool image, record by record: offset, flags, time,
// rotation rows, scales and position as stored (kdump_xform.cpp).
void DumpCompressedKeys(const std::vector<UINT8>& image, size_t end);

// Prints the header of a texture map block whose data lies at `data` in
// the image: type, depth, size, row bytes, shifts, flags, where next and
// the alpha plane point, the first palette entries (kdump_texmap.cpp).
void DumpTextureMap(const std::vector<UINT8>& image, size_t data, UINT32 size);

// Prints a phoneme set whose object lies at `data` in the image: its
// changed flag and the entries of its array, found among the first `end`
// bytes (kdump_sound.cpp).
void DumpPhonemeSet(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);

// Prints a material block whose data lies at `data` among the first `end`
// bytes of a pool image: its map chain (bind positions, each map's type,
// depth and size) and its attribute records (kdump_material.cpp).
void DumpMaterial(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// Prints a mesh (Poly or a subclass) whose data lies at `data` among the
// first `end` bytes of a pool image: its words after Geometry's and each of
// its arrays' stored form, counts and header values (kdump_poly.cpp).
void DumpPoly(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// Prints a skin's style and the count and element size of its seven arrays
// (kdump_skindef.cpp).
void DumpSkindef(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// Prints a bone (Link) whose data lies at `data` in the first `end` bytes of
// the image: each list's form, count, widths and first entries (kdump_link.cpp).
void DumpLink(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// Prints a particle system whose data lies at `data` in the first `end`
// bytes of the image: both particle arrays' counts and element sizes,
// activeIndex, waitingIndex and the check of the living list
// (kdump_particle.cpp).
void DumpParticle(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// Prints a winged-edge mesh (Wing) whose data lies at `data` in the first
// `end` bytes of the image: its level depths, each stored level's counts and
// the connectivity checker's verdict on level 0 (kdump_wing.cpp).
void DumpWing(const std::vector<UINT8>& image, size_t end, size_t data, UINT32 size);
// The particle group count of a bursting mesh.
void DumpWingParticle(const std::vector<UINT8>& image, size_t data, UINT32 size);
// Prints a sound object whose data lies at `data` in the first `end` bytes
// of the image: its kind and volumes, and its data block's header words
// against the block's size (kdump_soundobj.cpp).
void DumpSound(const std::vector<UINT8>& image, size_t data, UINT32 size, size_t end);
// Prints a sound track whose data lies at `data` in the first `end` bytes of
// the image: its rate and keys (time, sound name from the string table of
// the loaded pool, reference, loops, priority, flags) (kdump_soundkeys.cpp).
void DumpSoundKeys(const std::vector<UINT8>& image, size_t data, UINT32 size, size_t end, Pool* pool);

// Prints a camera (projection, light model, light-map reference) or a light
// (switches, colour, brightness, distances stored and x 72, spot angles)
// whose data lies at `data` in the image (kdump_scene.cpp).
void DumpCamera(const std::vector<UINT8>& image, size_t data, UINT32 size);
void DumpLight(const std::vector<UINT8>& image, size_t data, UINT32 size);

// True when the stored header flags the image as a raw-data pool (bit 5).
bool IsRawDataPoolImage(const std::vector<UINT8>& image);
// Prints a raw-data pool image from its bytes (kdump_rawdata.cpp): the block
// root 3 names (position, size, file bytes, JPEG or not) and every block;
// answers 0, or 12 after printing the error line when root 3 names no block.
int DumpRawDataPool(const std::vector<UINT8>& image, size_t end);

// True when the bytes start with the magic of a content cache index, "cach".
bool IsCacheIndexBytes(const std::vector<UINT8>& bytes);
// Prints a cache index's header and entries and the cache's verdict on it
// (kdump_cache.cpp); answers 0, or 12 after printing the error line when
// the cache would treat it as missing.
int DumpCacheIndex(const std::vector<UINT8>& bytes);

// True when the bytes start with the magic of a MIDI file, "MThd".
bool IsMidiFileBytes(const std::vector<UINT8>& bytes);

// Reads a MIDI file through the engine's reader and prints its header line
// and the merged sequence, one event a line; answers 0, or the error code
// after printing the error line.
int DumpMidi(const std::vector<UINT8>& bytes);

// Prints a PICT picture (the 512-byte block's comment, the frame, the
// opcode walk up to the first bitmap and that bitmap's pixel map, colour
// table, rectangles and region), then what the engine's reader answers for
// it; answers 0, or 12 after printing the error line when the engine does
// not read the picture's pixels.
int DumpPict(const std::vector<UINT8>& bytes);
// True when the bytes hold a PICT picture's version opcode after its 512-byte block.
bool IsPictFileBytes(const std::vector<UINT8>& bytes);
// True when the bytes start a BMP file ("BM") or a JPEG stream (FF D8 FF),
// or end with the TGA 2.0 footer's signature.
bool IsPictureFileBytes(const std::vector<UINT8>& bytes);

// Prints the headers of a BMP, TGA or JPEG picture (nothing for other
// bytes), then what the engine's readers answer for the file, whatever its
// format; with pngPath, also writes the pixels read there as an RGBA PNG.
// Answers 0, 12 after printing the error line when the engine does not
// read its pixels, 11 when the PNG cannot be written.
int DumpPicture(const char* path, const std::vector<UINT8>& bytes, const char* pngPath);
// A bitmap resource (a ".dib" file): its info header and whether the
// drawing stand-in decodes its pixels; 0, or 12 when it does not decode.
int DumpDib(const std::vector<UINT8>& bytes);

// LWF wavelet streams ("WV" and a version byte): the header's chunks, the
// strips' words and the codec's verdict (kdump_lwf.cpp); with a PNG path the
// decoded image is written there.
// mapPixels: the image is a texture map's (B, G, R, A written as R, G, B, A).
bool IsLwfStreamBytes(const std::vector<UINT8>& bytes);
int DumpLwf(const std::vector<UINT8>& bytes, const char* pngPath, bool mapPixels = false);
// A texture map's wavelet blob (u16 sides, then a stream whose "WV" is at
// byte 4): its sides, then the stream as above; and its sides and header
// alone, under a txWAVE map's block.
bool IsWaveletBlobBytes(const std::vector<UINT8>& bytes);
int DumpWaveletBlob(const std::vector<UINT8>& bytes, const char* pngPath);
void DumpWaveletBlobHeader(const std::vector<UINT8>& blob);

// Sound files (kdump_soundfile.cpp): WAV, AIFF, AVI or MPEG audio by their
// first bytes; the listing, then the engine's reading of the file, written
// as a WAV file to wavOut when it is given.
bool IsSoundFileBytes(const std::vector<UINT8>& b);
int DumpSoundFile(const char* path, const std::vector<UINT8>& b, const char* wavOut);

// Movies (kdump_movie.cpp): an AVI file as the DirectShow stand-in plays
// it (streams, duration, picture size); with pngOut the picture at `at`
// seconds written as an RGBA PNG.
bool IsMovieFileBytes(const std::vector<UINT8>& b);
int DumpMovie(const char* path, const char* pngOut, double at);

// Web packages and stream files (kdump_web.cpp): the head, block record,
// directory and record list, each section inflated, and with `slices` the
// slices of a stream.
bool IsWebFileBytes(const std::vector<UINT8>& b);
int DumpWebFile(const std::vector<UINT8>& b, bool slices);
// A content file read as a main web file: its main URL, stream file, stream
// command, bit rate and duration, each bounded by the header.
void PrintMainWebFile(const std::vector<UINT8>& b);

// The shells' view (kdump_shell.cpp): a content header as the shells read
// it, a shell.prf profile, and a core library's string 10 (--core).
void PrintShellHeader(const std::vector<UINT8>& b);
int DumpShellProfile(const std::vector<UINT8>& b);
int DumpCoreLibrary(const char* path);

// kdump --dialog ID FILE: DIALOG resource ID of a program or library file
// and its init data (kdump_dialog.cpp).
int DumpDialogResource(const char* path, UINT32 id);
// kdump --hci FILE: a recorded byte stream of the digitizer's electronics
// module, one reply a line (kdump_hci.cpp).
int DumpHciStream(const char* path);
// DXF files by their extension (kdump_dxf.cpp): the sections, the
// entities of each layer by type and each polyline's flags and vertices.
bool IsDxfFileName(const char* path);
int DumpDxf(const std::vector<UINT8>& b);
// LightWave object files (kdump_lwo.cpp): the chunk walk, surface names,
// points, triangles and surfaces.
bool IsLwoFileBytes(const std::vector<UINT8>& b);
int DumpLwo(const std::vector<UINT8>& b);
// Applet scene files by their extension (kdump_qvb.cpp): the records with
// their object chunks, and the chunks of geometries and meshes.
bool IsQvbFileName(const char* path);
int DumpQvb(const std::vector<UINT8>& b);

// The ActiveX control's files (kdump_ax.cpp): its property stream ("AxK5")
// and its "Pct" picture file (told by its name), checked as it reads them.
bool IsAxPropertyStream(const std::vector<UINT8>& b);
int DumpAxPropertyStream(const std::vector<UINT8>& b);
bool IsPctFileName(const char* path);
int DumpPctFile(const std::vector<UINT8>& b);
// The debugger's document (a ".scp" file, told by its name): its archive's
// strings, rectangle, script paths and breakpoints (kdump_scp.cpp).
bool IsScpFileName(const char* path);
int DumpScpFile(const std::vector<UINT8>& b);
// A core package ("KWN " or "KWN2") as the shells read it: its words, the
// unpacked size, the body seed, the library's length, the trailer, and
// whether the signature beside it (path + ".sig") verifies.
int DumpCorePackage(const char* path, const std::vector<UINT8>& b);
