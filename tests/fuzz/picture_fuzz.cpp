// libFuzzer target for the picture readers: the fuzz bytes are a picture
// file, read through every named-file entry (probe, size, colour table,
// pixels) and, as a memory stream, through every reader of each format
// (BMP, TGA, PICT, JPEG), the texture map's stream reader and the render
// port service's picture port. Destination
// buffers are exactly as large as the caller says, so AddressSanitizer sees
// any write past a row or the last row; readers must answer FALSE or fill
// the buffer, never raise (an exhausted memory manager aside), and leave no
// scratch block behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/rnTexMap.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "picture_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

struct PictureFuzzEngine {
  spInstance* host = nullptr;
  fiSys* fi = nullptr;
  std::filesystem::path file;
  std::string enginePath;
};

PictureFuzzEngine& TheEngine() {
  static PictureFuzzEngine e = [] {
    PictureFuzzEngine e;
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    void* svc = nullptr;
    if (CreateFiSys(e.host, &svc) != 0) std::abort();
    e.host->SetService(spSvcFILE, svc);
    e.fi = static_cast<fiSys*>(svc);
    void* ports = nullptr;
    if (CreateRnPortSvc(e.host, &ports) != 0) std::abort();
    e.host->SetService(spSvcRNPORT, ports);
    e.file = FuzzScratchPath("picture-fuzz-");
    e.enginePath = platform::EnginePath(e.file.c_str());
    return e;
  }();
  return e;
}

INT32 LiveBlocks(PictureFuzzEngine& e) {
  INT32 n = 0;
  mmBlockWalker walk(e.host->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++n;
  return n;
}

// A destination of width x height 32-bit pixels in rows of `stride` bytes,
// exactly sized.
struct PictureFuzzBuffer {
  PictureFuzzBuffer(INT32 w, INT32 h, INT32 extraBytes)
      : width(w), height(h), stride(w * 4 + extraBytes), bytes(static_cast<size_t>(h) * stride) {}
  INT32 width, height, stride;
  std::vector<UINT8> bytes;
};

// The sides to read with: the picture's own when they are small, else a
// fixed size; the control byte narrows or widens them.
void Sides(UINT8 control, INT32 w, INT32 h, INT32* outW, INT32* outH) {
  if (w < 1 || h < 1 || w > 512 || h > 512) w = 37, h = 23;
  switch (control & 3) {
    case 1:
      w = w > 1 ? w / 2 : 1;
      break;  // narrower than the picture
    case 2:
      w += 3, h += 2;
      break;  // larger than the picture
    case 3:
      h = h > 1 ? h / 2 : 1;
      break;  // fewer rows
    default:
      break;
  }
  *outW = w;
  *outH = h;
}

fiFile* MemoryOver(PictureFuzzEngine& e, const uint8_t* data, size_t size) {
  fiFile* s = e.fi->Ops()->OpenMemoryStream(e.fi, 0, 0, fiModeReadWrite);
  Check(s != nullptr);
  if (size) Check(s->vtbl->Write(s, data, static_cast<INT32>(size), nullptr));
  s->vtbl->Seek(s, 0);
  return s;
}

void RunFile(PictureFuzzEngine& e, UINT8 control) {
  const CHAR* path = e.enginePath.c_str();
  IsPictureFile(e.host, path);
  INT32 depth = 0, w = 0, h = 0;
  if (GetPictureFileInfo(e.host, path, &depth, &w, &h)) Check(w >= 1 && w <= 32767 && h >= 1 && h <= 32767);
  PicturePalette palette;
  ReadIndexedPictureFile(e.host, path, &palette);
  INT32 rw, rh;
  Sides(control, w, h, &rw, &rh);
  PictureFuzzBuffer out(rw, rh, (control >> 2 & 1) * 8);
  std::vector<CHAR> comment(kPictCommentBytes);
  if (ReadPictureFile(e.host, path, out.bytes.data(), out.width, out.height, out.stride, comment.data()))
    Check(std::find(comment.begin(), comment.end(), 0) != comment.end());  // the comment text is ended
  // A port of the picture: none, a port of its size, or error 13 with the
  // file's name (14 when its DIB section cannot be had). Pictures declaring
  // more than 4M pixels are left out, as below.
  if (int64_t{w} * h <= (int64_t{1} << 22)) {
    rnPortSvc* ports = e.host->GetRnPort();
    rnPort* port = nullptr;
    exTRY {
      port = ports->Ops()->ReadPicturePort(ports, e.host, path);
      exPopTry(FALSE);
    }
    exCATCH {
      const INT32 code = exGetErrorCode();
      Check(code == exErrFileMissing || code == exErrNoBackport || code == exErrOutOfMemory);
      if (code == exErrFileMissing) {
        CHAR message[512] = "";
        exGetErrorMessage(message, sizeof message);
        Check(e.enginePath == message);
      }
      exPopTry(FALSE);
    }
    exEND
    if (port) {
      Check(port->bytesPerPixel == 4 && port->bounds[2] == w && port->bounds[3] == (h < 0 ? -h : h));
      port->vtbl->Release(port);
    }
  }
}

// Each reader over a fresh memory stream of the bytes.
void RunMemory(PictureFuzzEngine& e, UINT8 control, const uint8_t* data, size_t size) {
  INT32 depth = 0, w = 0, h = 0, rw, rh;
  auto fresh = [&] { return MemoryOver(e, data, size); };
  auto with = [&](auto read) {
    fiFile* s = fresh();
    read(s);
    s->vtbl->Release(s);
  };
  with([&](fiFile* s) { ReadBmpInfo(s, &depth, &w, &h); });
  const int64_t bmpPixels = int64_t{w} * h;
  Sides(control, w, h, &rw, &rh);
  with([&](fiFile* s) {
    PictureFuzzBuffer out(rw, rh, 4);
    PicturePalette palette;
    ReadBmpPixels(s, out.bytes.data(), &palette, out.width, out.height, out.stride);
  });
  with([&](fiFile* s) {
    std::vector<UINT8> indices(static_cast<size_t>(rw + 3) * rh);
    PicturePalette palette;
    ReadBmpIndexed(s, indices.data(), &palette, rw, rh, rw + 3);
  });
  w = h = 0;
  with([&](fiFile* s) { ReadTgaInfo(s, &depth, &w, &h); });
  Sides(control, w, h, &rw, &rh);
  with([&](fiFile* s) {
    PictureFuzzBuffer out(rw, rh, 0);
    std::vector<CHAR> extra(kTgaCommentBytes);
    ReadTgaPixels(s, out.bytes.data(), out.width, out.height, out.stride, extra.data());
  });
  w = h = 0;
  with([&](fiFile* s) { IsJpegFile(s); });
  with([&](fiFile* s) { GetJpegInfo(s, &depth, &w, &h); });
  Sides(control, w, h, &rw, &rh);
  with([&](fiFile* s) {
    PictureFuzzBuffer out(rw, rh, 4);
    ReadJpeg(s, out.bytes.data(), out.width, out.height, out.stride);
  });
  w = h = 0;
  with([&](fiFile* s) { ReadPictInfo(s, &depth, &w, &h); });
  const int64_t pictPixels = int64_t{w} * h;
  Sides(control, w, h, &rw, &rh);
  with([&](fiFile* s) {
    PicturePalette palette;
    ReadPictPalette(s, &palette);
  });
  with([&](fiFile* s) {
    PictureFuzzBuffer out(rw, rh, 0);
    std::vector<CHAR> extra(kPictCommentBytes);
    ReadPictPixels(s, out.bytes.data(), out.width, out.height, out.stride, extra.data());
  });
  with([&](fiFile* s) {
    PictureFuzzBuffer out(rw, rh, 4);
    std::vector<CHAR> extra(kPictCommentBytes);
    PicturePalette palette;
    INT32 d, ow, oh;
    ReadPict(s, 32, out.bytes.data(), &palette, out.width, out.height, out.stride, &d, &ow, &oh,
             extra.data());
  });
  // The texture map's stream reader (a PICT, else a BMP, into a 32-bit map
  // of the picture's own size, cropped to powers of two or not) in a pool
  // of its own. Pictures declaring more than 4M pixels are left out: the
  // map of such a header is allocated and filled before its rows are read,
  // which is time, not a fault, for the fuzzer.
  if (std::max(bmpPixels, pictPixels) <= (int64_t{1} << 22)) {
    for (const BOOL crop : {FALSE, TRUE}) {
      with([&](fiFile* s) {
        mmSys* mm = e.host->GetMmSys();
        Pool* pool = mm->vtbl->NewPool(mm);
        pool->vtbl->AddRef(pool);  // in use: not one the memory manager may release for room
        rnTexMapClass* maps = rnTexMapClassDesc();
        if (rnTexMap* map = maps->Ops()->ReadStreamTexMap(maps, pool, s, crop)) map->Ops()->Release(map);
        pool->vtbl->Release(pool);
        pool->vtbl->Release(pool);
      });
    }
  }
}

void RunOne(const uint8_t* data, size_t size) {
  PictureFuzzEngine& e = TheEngine();
  // The last byte steers the destination sides; the picture is all the bytes.
  const UINT8 control = size ? data[size - 1] : 0;
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const INT32 before = LiveBlocks(e);
  exTRY {
    RunFile(e, control);
    RunMemory(e, control, data, size);
    exPopTry(FALSE);
  }
  exCATCH {
    Check(exGetErrorCode() == exErrOutOfMemory);  // only an exhausted memory manager may raise
    exPopTry(FALSE);
  }
  exEND
  Check(LiveBlocks(e) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
