// The PNG exporter: 32-bit frame pixels (0x00RRGGBB words) become RGB rows.
#include "core/render/PngExporter.h"

#include <cstdint>
#include <utility>

#include "core/picture/PngWriter.h"

// Converts a 32-bit frame into packed RGB bytes held in memory and writes them out as a PNG on
// request. The slots receive the base type and cast it down without a check, so this table belongs
// only on PngExporter objects. SetPicture must succeed before Write can: it clears the old picture
// first, and a rejected one leaves width at 0, which makes Write answer 0.
const BitmapExporterMethods* PngExporter::Methods() {
  static const BitmapExporterMethods* table = [] {
    BitmapExporterMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Write = Write;
    m.SetFileName = SetFileName;
    m.SetPicture = SetPicture;
    m.SetDepth = SetDepth;
    return MakeStaticTable(m);
  }();
  return table;
}

PngExporter::PngExporter(std::string file) : path(std::move(file)) {
  vtbl = Methods();
  refCount = 1;
  component = nullptr;
}

void PngExporter::SetPicture(BitmapExporter* self, INT32 bitsPerPixel, INT32 width, INT32 height,
                             INT32 rowBytes, const void* pixels) {
  auto* png = static_cast<PngExporter*>(self);
  png->width = png->height = 0;
  png->rgb.clear();
  png->written = false;
  // Rows may be padded, so rowBytes can exceed 4 * width. The product is taken in 64 bits so that
  // a large width cannot wrap and pass the test.
  if (bitsPerPixel != 32 || width <= 0 || height <= 0 || rowBytes < 4 * int64_t{width} || !pixels) return;
  png->rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  UINT8* out = png->rgb.data();
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = static_cast<const UINT8*>(pixels) + static_cast<int64_t>(y) * rowBytes;
    for (INT32 x = 0; x < width; ++x, out += 3) {
      // Bytes B, G, R, unused.
      out[0] = row[4 * x + 2];
      out[1] = row[4 * x + 1];
      out[2] = row[4 * x];
    }
  }
  // Set last, once rgb holds width * height * 3 bytes, because Write takes a positive width as the
  // sign of a complete picture.
  png->width = width;
  png->height = height;
}

INT32 PngExporter::Write(BitmapExporter* self) {
  auto* png = static_cast<PngExporter*>(self);
  png->written =
      png->width > 0 && WritePng(png->path, png->width, png->height, 3, png->rgb.data(), png->width * 3);
  return png->written ? 1 : 0;
}

void PngExporter::SetFileName(BitmapExporter* self, const CHAR* name) {
  static_cast<PngExporter*>(self)->path = name ? name : "";
}

void PngExporter::SetDepth(BitmapExporter*, INT32) {}
