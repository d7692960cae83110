// kdump: prints the structure of an engine file, recognised by its first
// bytes. A pool image (its first word a format version from 221 to 224):
// version, sizes, the checksum test, the roots, then the image is loaded by
// the engine and each block is listed with its bind position, its offset in
// the image, its class name (an engine object) or allocation tag, size,
// count, flags and fixup; the file holds the image alone or followed by
// the 4 bytes that writers of the format store after it (listed, not
// checked). A text property file (its first token File) is read by
// kdump_text.cpp, a geometry or behaviour file (a text property file whose
// header names one) by kdump_unitfile.cpp, a project file (its header kind
// "Builder") by kdump_project.cpp, a symbol table (its first bytes
// "SymT") by kdump_symt.cpp, a package file ('KEN2') or a content file ('KENC') by
// kdump_package.cpp, which lists each chunk's pool image through this file,
// a MIDI file ("MThd") by kdump_midi.cpp, a content cache index ("cach") by
// kdump_cache.cpp, a BMP, TGA or JPEG picture by
// kdump_picture.cpp, an LWF wavelet stream ("WV") or a texture map's wavelet
// blob ("WV" at byte 4) by kdump_lwf.cpp, a WAV, AIFF, AVI or MPEG audio file
// by kdump_soundfile.cpp, an AVI file then also as the DirectShow stand-in
// plays it (kdump_movie.cpp). "kdump --png OUT FILE" also writes the pixels that
// the engine reads from a picture to OUT as an RGBA PNG, the image an LWF
// stream or a wavelet blob decodes to, or that of a pool image's first
// txWAVE map, or a movie's picture at time 0 ("kdump --png OUT --at T FILE":
// at T seconds); "kdump --wav OUT FILE" writes the samples the engine reads from
// a sound file as a WAV. A content file's header is also shown as the
// player shells read it, a "shell.prf" profile is listed, and "kdump --core
// FILE" shows a core library's version line (kdump_shell.cpp), as does a
// core package ("KWN ", "KWN2") with its signature. The ActiveX control's
// property stream ("AxK5") and its "Pct" picture files (by their name) are
// shown as the control reads them (kdump_ax.cpp), the debugger's ".scp"
// document (by its name) as the debugger reads it (kdump_scp.cpp).
// The compiled script classes of an image (kdump_bytecode.cpp) and its
// compressed transform keys (kdump_xform.cpp) follow its blocks, listed
// from the image's bytes whether or not the engine loads it; a texture map's
// header (kdump_texmap.cpp) and a material's map chain and attribute
// records (kdump_material.cpp) are described under their block's line. A
// raw-data pool (flag 0x20: a file read whole, in the block root 3 names)
// is listed from its bytes by kdump_rawdata.cpp.
//
// Exits 0 when the file reads whole; otherwise prints "error N: text" (the
// engine's code and its text, then the error message where there is one)
// and exits with N. The engine runs on a thread whose stack lies below 2 GiB.
#include "kdump.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolHost.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/texture/rnTexMap.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"

namespace {

typedef std::vector<UINT8> Bytes;

// The length of the image in the bytes by its totalSize (the engine's rule:
// the image alone or followed by 4 trailing bytes); all the bytes when
// they hold no image, so that the listing shows what is there.
size_t ImageLength(const Bytes& b) {
  const UINT32 n = PoolImageLength(WordAt(b, 4), static_cast<UINT32>(b.size()));
  return n ? n : b.size();
}

// The header as stored: version, sizes, checksum (summed here over the
// image's words with the checksum word as 0), roots, and the bytes after
// the image.
void PrintHeader(const Bytes& b) {
  const size_t n = ImageLength(b);
  UINT32 sum = 0;
  for (size_t i = 0; i + 4 <= n; i += 4)
    if (i != 8) sum += WordAt(b, i);
  std::printf("pool image: %zu bytes\n", b.size());
  std::printf("  version    %u\n", WordAt(b, 0));
  std::printf("  totalSize  %u\n", WordAt(b, 4));
  std::printf("  checksum   0x%08X (%s)\n", WordAt(b, 8), sum == WordAt(b, 8) ? "ok" : "does not match");
  std::printf("  imageSize  %u (72 + blocks)\n", WordAt(b, 12));
  std::printf("  flags      0x%02X\n", WordAt(b, 20));
  std::printf("  chunk id   %u\n", WordAt(b, 32));
  std::printf("  roots      %u %u %u %u %u\n", WordAt(b, 48), WordAt(b, 52), WordAt(b, 56), WordAt(b, 60),
              WordAt(b, 64));
  if (n < b.size())
    std::printf("  trailing   %zu bytes (%02X %02X %02X %02X), outside the image\n", b.size() - n, b[n],
                b[n + 1], b[n + 2], b[n + 3]);
}

// The blocks of the image that the engine has loaded as `pool`; class names
// come from its string table by the handles the image's tags hold.
void PrintBlocks(const Bytes& b, Pool* pool) {
  std::printf("blocks:\n");
  UINT32 position = 0;
  const size_t end = ImageLength(b);
  for (size_t at = 68; at + 20 <= end; at += 20 + ((WordAt(b, at + 4) + 3u) & ~3u)) {
    const UINT32 size = WordAt(b, at + 4), tag = WordAt(b, at + 16);
    const UINT32 refs = b[at + 8] | b[at + 9] << 8, flags = b[at + 11];
    std::string what;
    if (flags & 0x01) {
      CHAR name[kIdentSize];
      what = PoolStringText(pool, tag & strIndexMask, name, sizeof name) ? name : "?";
    } else {
      what = TagText(tag);
    }
    std::printf("  #%-4u @%-7zu %-16s size %-7u refs %-3u flags 0x%02X", ++position, at, what.c_str(), size,
                refs, flags);
    if (flags & 0x01) std::printf(" fixup %d", static_cast<INT32>(WordAt(b, at + 12)));
    std::printf("\n");
    if (what == "rnTexMap") DumpTextureMap(b, at + 20, size);
    if (what == "Phoneme") DumpPhonemeSet(b, end, at + 20, size);
    if (what == "Material" || what == "_Logo") DumpMaterial(b, end, at + 20, size);
    if (what == "Sound") DumpSound(b, at + 20, size, end);
    if (what == "Camera" || what == "CameraEx") DumpCamera(b, at + 20, size);
    if (what == "Light") DumpLight(b, at + 20, size);
    if (what == "Poly" || what == "PolyEx" || what == "Character") DumpPoly(b, end, at + 20, size);
    if (what == "Skindef") DumpSkindef(b, end, at + 20, size);
    if (what == "Link") DumpLink(b, end, at + 20, size);
    if (what == "Particle") DumpParticle(b, end, at + 20, size);
    if (what == "Wing" || what == "WingParticle") DumpWing(b, end, at + 20, size);
    if (what == "WingParticle") DumpWingParticle(b, at + 20, size);
    if (what == "BeSound") DumpSoundKeys(b, at + 20, size, end, pool);
  }
}

// The loaded pool's model list: each model's class and, for a tree object,
// its name.
void PrintModels(Pool* pool) {
  ModelArray* models = pool->root2;
  if (!models || !models->IsA(ModelArrayClassDesc())) return;
  std::printf("models:\n");
  for (INT32 i = 0; i < models->GetNumElements(); ++i) {
    spHandle* model = models->Model(i)->hModel;
    spClass* cls = model ? model->GetClass() : nullptr;
    std::printf("  %-16s", cls && cls->className ? cls->className.get() : "?");
    if (model && model->IsA(ObjectClass())) {
      auto* object = static_cast<Object*>(model);
      CHAR name[kIdentSize] = {};
      object->Ops()->GetName(object, name);
      std::printf(" \"%s\"", name);
    }
    std::printf("\n");
  }
}

// Loads the image through the engine and lists it: from the stream when one
// is given (header first, so that a short file fails as a short read), else
// from the bytes themselves. Either way the image must fill the bytes, or
// fill them but for the 4 trailing bytes.
int ListImage(spInstance* host, const Bytes& b, fiFile* stream) {
  if (b.size() < kPoolImageHeader || b.size() > 0x7FFFFFFFu) return Fail(exErrFileCorrupt);
  PrintHeader(b);
  if (IsRawDataPoolImage(b)) return DumpRawDataPool(b, ImageLength(b));
  mmSys* mm = host->GetMmSys();
  const UINT8* source = b.data();
  INT32 code = 0;
  Pool* pool = nullptr;
  exTRY {
    pool = stream ? mm->vtbl->LoadPool(mm, stream, nullptr, 0, nullptr)
                  : mm->vtbl->LoadPool(mm, nullptr, &source, static_cast<UINT32>(b.size()), nullptr);
    // The file holds one image and nothing after it but the trailing 4.
    if (!PoolImageLength(pool->totalSize, static_cast<UINT32>(b.size()))) exTHROW(exErrFileCorrupt);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (code == exErrNone) PrintBlocks(b, pool);
  if (code == exErrNone) PrintModels(pool);
  if (pool) pool->vtbl->Release(pool);
  DumpScriptCode(b, ImageLength(b));
  DumpCompressedKeys(b, ImageLength(b));
  return code ? Fail(code) : 0;
}

// Loads the image from the file through the engine and lists it.
int DumpPool(const char* path, const Bytes& b) {
  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  fiSys* fi = host->GetFiSys();
  const std::string enginePath = platform::EnginePath(path);
  fiFile* stream = fi->Ops()->OpenFile(fi, enginePath.c_str(), fiModeRead, 0);
  const INT32 code = stream ? ListImage(host, b, stream) : Fail(exErrFileNotFound, enginePath.c_str());
  if (stream) stream->vtbl->Release(stream);
  host->vtbl->Release(host);
  return code;
}

// --png of a pool image: the first txWAVE map's blob decoded (a block whose
// type byte says wavelet and whose blob holds "WV" at byte 4).
int DumpPoolWaveletPng(const Bytes& b, const char* png) {
  for (const KdBlock& block : KdBlocks(b, ImageLength(b))) {
    if (block.size < kTexMapHeaderSize + 8 || b[block.data + 8] != txWAVE) continue;
    const Bytes blob(b.begin() + static_cast<ptrdiff_t>(block.data + kTexMapHeaderSize),
                     b.begin() + static_cast<ptrdiff_t>(block.data + block.size));
    if (IsWaveletBlobBytes(blob)) return DumpWaveletBlob(blob, png);
  }
  std::printf("no wavelet map in this pool image\n");
  return Fail(exErrFileCorrupt);
}

// png, wav: the output of --png or --wav, or null; at: the time of a
// movie's picture.
int Dump(const char* path, const char* png, const char* wav, bool slices, double at) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(exErrFileNotFound, path);
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (IsWebFileBytes(b)) {
    const int rc = DumpWebFile(b, slices);
    return rc == 0 && WordAt(b, 0) == FourCC("KWN2") ? DumpCorePackage(path, b) : rc;
  }
  if (b.size() >= 4 && WordAt(b, 0) == FourCC("KWN ")) return DumpCorePackage(path, b);
  if (IsAxPropertyStream(b)) return DumpAxPropertyStream(b);
  if (IsDxfFileName(path)) return DumpDxf(b);
  if (IsLwoFileBytes(b)) return DumpLwo(b);
  if (IsQvbFileName(path)) return DumpQvb(b);
  if (IsPctFileName(path)) return DumpPctFile(b);
  if (IsScpFileName(path)) return DumpScpFile(b);
  if (IsLwfStreamBytes(b)) return DumpLwf(b, png);
  if (IsWaveletBlobBytes(b)) return DumpWaveletBlob(b, png);
  if (png && b.size() >= kPoolImageHeader && PoolVersionLoads(WordAt(b, 0)))
    return DumpPoolWaveletPng(b, png);
  if (png && IsMovieFileBytes(b)) return DumpMovie(path, png, at);
  if (png) return DumpPicture(path, b, png);
  if (wav) return DumpSoundFile(path, b, wav);
  const size_t length = std::strlen(path);
  if (length >= 4 && strcasecmp(path + length - 4, ".dib") == 0) return DumpDib(b);
  if (IsMidiFileBytes(b)) return DumpMidi(b);
  if (IsCacheIndexBytes(b)) return DumpCacheIndex(b);
  if (IsPictureFileBytes(b)) return DumpPicture(path, b, nullptr);
  if (IsPictFileBytes(b)) return DumpPict(b);
  if (b.size() >= 4 && WordAt(b, 0) == kKepMagic) return DumpPackage(path, b);
  if (b.size() >= 4 && WordAt(b, 0) == kContentMagic) {
    PrintShellHeader(b);
    const int rc = DumpContent(b);
    if (rc == 0) PrintMainWebFile(b);
    return rc;
  }
  if (length >= 9 && strcasecmp(path + length - 9, "shell.prf") == 0) return DumpShellProfile(b);
  if (b.size() >= kPoolImageHeader && PoolVersionLoads(WordAt(b, 0))) return DumpPool(path, b);
  if (IsSymbolTableFile(b)) return DumpSymbolTable(path, b.size());
  if (IsTextPropertyFile(b) && IsToolPrefsFileName(path)) return DumpToolPrefs(path, b.size());
  if (IsUnitFile(b)) return DumpUnitFile(path, b.size());
  if (IsProjectFile(b)) return DumpProjectFile(path, b.size());
  if (IsTextPropertyFile(b)) return DumpText(path, b.size());
  if (IsMovieFileBytes(b)) {
    DumpSoundFile(path, b, nullptr);  // a silent movie fails here: the movie's reading decides
    return DumpMovie(path, nullptr, 0);
  }
  if (IsSoundFileBytes(b)) return DumpSoundFile(path, b, nullptr);
  return Fail(exErrFileCorrupt);
}

}  // namespace

std::string TagText(UINT32 tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(tag >> (8 * i));
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", tag);
      return hex;
    }
    s += c;
  }
  return "'" + s + "'";
}

spInstance* NewDumpHost() { return NewToolHost(); }

int DumpPoolImage(spInstance* host, const std::vector<UINT8>& image) {
  return ListImage(host, image, nullptr);
}

int Fail(INT32 code, const char* message) {
  const char* text = exErrorText(code);
  if (message && *message)
    std::printf("error %d: %s: %s\n", code, text ? text : "Unknown error", message);
  else
    std::printf("error %d: %s\n", code, text ? text : "Unknown error");
  return code;
}

constexpr const char* kKdumpUsage =
    "usage: kdump [--png OUT [--at T] | --wav OUT | --slices | --core | --dialog ID | --hci] FILE\n"
    "       kdump --help | -h | --version\n";

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kdump", kKdumpUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  // --png OUT --at T FILE: a movie's picture at T seconds.
  const bool timed = argc == 6 && std::strcmp(argv[1], "--png") == 0 && std::strcmp(argv[3], "--at") == 0;
  double at = 0;
  if (timed) {
    char* end = nullptr;
    at = std::strtod(argv[4], &end);
    if (end == argv[4] || *end || !std::isfinite(at)) {
      std::fprintf(stderr, "kdump: --at takes a time in seconds\n");
      return Fail(exErrInvalidParam);
    }
  }
  const char* png = (argc == 4 || timed) && std::strcmp(argv[1], "--png") == 0 ? argv[2] : nullptr;
  const char* wav = argc == 4 && std::strcmp(argv[1], "--wav") == 0 ? argv[2] : nullptr;
  const bool slices = argc == 3 && std::strcmp(argv[1], "--slices") == 0;
  if (argc == 3 && std::strcmp(argv[1], "--core") == 0) {
    const std::string core = platform::EnginePath(argv[2]);
    return DumpCoreLibrary(core.c_str());
  }
  if (argc == 3 && std::strcmp(argv[1], "--hci") == 0) return DumpHciStream(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--dialog") == 0)
    return DumpDialogResource(argv[3], static_cast<UINT32>(std::strtoul(argv[2], nullptr, 10)));
  if (argc != 2 && !png && !wav && !slices) {
    std::fputs(kKdumpUsage, stderr);
    return Fail(exErrInvalidParam);
  }
  return platform::RunOnLowStack([&] { return Dump(argv[argc - 1], png, wav, slices, at); });
}
