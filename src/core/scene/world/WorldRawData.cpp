// The world's conversion of a downloaded JPEG file into a material: a
// size-only pass of the JPEG decoder over the pool's raw block, a texture
// map of the view's screen depth (cropped to powers of two on request), the
// decoding pass into its pixels, and the package's pool turned from a
// raw-data pool into an ordinary one that holds the material as its model.
#include "core/scene/world/WorldRawData.h"

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/picture/TexCodec.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/text/spString.h"
#include "core/texture/rnTexMap.h"

namespace {

// Whether the URL's extension (after its last '.') is "jpg" or "jpeg".
bool RawDataIsJpegUrl(const CHAR* url) {
  const CHAR* dot = url ? FindLastChar(url, '.') : nullptr;
  return dot && (CompareNoCase(dot, ".jpg") == 0 || CompareNoCase(dot, ".jpeg") == 0);
}

// The depth of the new map: the screen's of the view's device, 16 without
// one. Texture maps hold 16- or 32-bit pixels only, so a screen of another
// depth gets the nearer of the two (24 bits: 32, 8 bits: 16).
INT32 RawDataMapDepth(spInstance* host) {
  cvRender* view = host ? host->GetView() : nullptr;
  rnRender* device = view ? view->GetRender() : nullptr;
  if (!device) return 16;
  return device->Ops()->GetScreenDepth(device) > 16 ? 32 : 16;
}

// The second pass: the picture into the map's pixels, as much of it as the
// map holds (its top-left part when cropped).
bool RawDataDecode(void* raw, INT32 bytes, rnTexMap* map) {
  JpegImageRecord decode{};
  decode.data = static_cast<UINT8*>(raw);
  decode.dataBytes = bytes;
  decode.image = map->Data();
  decode.imageBytes = static_cast<INT32>(BlockHeader(map)->size - kTexMapHeaderSize);
  decode.imageBits = map->txDepth;
  decode.width = map->txWidth;
  decode.height = map->txHeight;
  decode.imageRowBytes = map->txRowBytes;
  return JpegDecompress(&decode) != FALSE;
}

}  // namespace

void WorldConvertRawData(Geometry* world, Package* pkg, pKeywordVal params, fiFile* /*stream*/) {
  if (!pkg) return;
  Pool* pool = pkg->GetPool();
  void* raw = pkg->Ops()->GetRawData(pkg);
  if (!raw || !pool || !RawDataIsJpegUrl(pkg->Ops()->GetURL(pkg))) return;

  // The raw block holds the file and one byte more. Its size is the
  // download's, anything from 0 up: a block of one byte or none holds no
  // file, and the picture's sides stay 32-bit values until the texture map
  // accepts or refuses them.
  const UINT32 blockSize = BlockHeader(raw)->size;
  if (blockSize <= 1 || blockSize - 1 > 0x7FFFFFFFu) return;
  JpegImageRecord info{};
  info.data = static_cast<UINT8*>(raw);
  info.dataBytes = static_cast<INT32>(blockSize - 1);
  info.imageBits = 24;
  if (!JpegDecompress(&info)) return;

  spInstance* host = world ? spHandle::GetSpInstance(world) : HostOfPool(pool);
  const BOOL crop = KvalFindBool(host, params, "crop", FALSE);
  auto* material = static_cast<Material*>(MaterialClass()->vtbl->New(MaterialClass(), pool));
  if (!material) return;

  // Converted only when the map is made, attached and decoded whole; a
  // raise that returns (as raises may) leaves it FALSE too.
  BOOL converted = FALSE;
  exTRY {
    const INT32 depth = RawDataMapDepth(host);
    INT32 width = info.width;
    INT32 height = info.height;
    if (crop) {
      width = 1 << TexSizeLog2(host, width);
      height = 1 << TexSizeLog2(host, height);
    }
    rnTexMap* map = NewTexMap(pool, width, height, depth);
    if (map) material->Ops()->AttachMap(material, map, 0);
    if (!map || material->texMapH.get() != map) {
      exTHROW(exErrOutOfMemory);
    } else if (!RawDataDecode(raw, static_cast<INT32>(blockSize - 1), map)) {
      exTHROW(exErrFileCorrupt);
    } else {
      // The pool is an ordinary one now. Its root must not go on naming
      // the freed block (nor a block another holder keeps alive).
      pool->flags &= ~kPoolRawData;
      pool->root3 = nullptr;
      pool->vtbl->ReleaseBlock(pool, raw);
      converted = TRUE;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!converted) {
    material->vtbl->Release(material);
    return;
  }

  pkg->Ops()->AddModel(pkg, material);
  CHAR name[kIdentSize] = {};
  pkg->Ops()->GetName(pkg, name);
  material->Ops()->SetName(material, name);
}
