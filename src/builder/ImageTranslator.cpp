// The picture exporter over the engine's picture writers.
#include "builder/ImageTranslator.h"

#include <cstring>

#include "core/picture/Picture.h"
#include "core/text/spString.h"

// Supplies the method table and the calls behind an exporter that turns a picture in memory into a
// file. The setters only store what they are given; checking and writing happen in Write, so the
// name and the picture must be set before it, in either order. The pixels are kept as a pointer,
// not copied.
const BitmapExporterMethods* ImageTranslator::Methods() {
  // Built on the first call and shared by all exporters made here.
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

BitmapExporter* CreateImageTranslator(spInstance* host) {
  auto* self =
      static_cast<ImageTranslator*>(NewService(host, sizeof(ImageTranslator), ImageTranslator::Methods()));
  if (!self) return nullptr;  // a raise that returned
  // Clearing starts behind the spService part, which NewService has set up. The zeros leave an
  // empty name and null pixels, so Write answers 0 until both are set.
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(ImageTranslator) - sizeof(spService));
  return self;
}

// The picture writer picks its format by the extension's first letter, which
// would write a PICT into ".psd" or ".png": only whole extensions of the four
// formats reach it.
BOOL IsImageTranslatorName(const CHAR* fileName) {
  static const CHAR* const kExtensions[] = {"bmp", "jpg", "jpeg", "pic", "pct", "pict", "tga"};
  // The last dot of the whole path counts: "a.b.TGA" gives "TGA" and passes, while "dir.x/file"
  // gives "x/file" and matches nothing.
  const CHAR* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
  if (!dot) return FALSE;
  for (const CHAR* e : kExtensions)
    if (StrCmpNoCase(dot + 1, e) == 0) return TRUE;
  return FALSE;
}

INT32 ImageTranslator::Write(BitmapExporter* exporter) {
  auto* self = static_cast<ImageTranslator*>(exporter);
  // The depth taken from the source is stored, so it also holds for later writes until SetDepth
  // changes it.
  if (self->outputDepth == 0) self->outputDepth = self->sourceDepth;
  if (!self->fileName[0] || self->width <= 0 || self->height <= 0 || !self->pixels) return 0;
  if (!IsImageTranslatorName(self->fileName)) return 0;
  return WritePictureFile(GetInst(self), self->fileName, self->sourceDepth, self->outputDepth, self->pixels,
                          self->width, self->height, self->rowBytes, nullptr)
             ? 1
             : 0;
}

void ImageTranslator::SetFileName(BitmapExporter* exporter, const CHAR* name) {
  auto* self = static_cast<ImageTranslator*>(exporter);
  self->fileName[0] = 0;
  if (name) {
    std::strncpy(self->fileName, name, sizeof self->fileName - 1);
    // strncpy adds no terminator when the name has 255 characters or more.
    self->fileName[sizeof self->fileName - 1] = 0;
  }
}

void ImageTranslator::SetPicture(BitmapExporter* exporter, INT32 sourceDepth, INT32 width, INT32 height,
                                 INT32 rowBytes, const void* pixels) {
  auto* self = static_cast<ImageTranslator*>(exporter);
  self->sourceDepth = sourceDepth;
  self->width = width;
  self->height = height;
  self->rowBytes = rowBytes;
  self->pixels = pixels;
}

void ImageTranslator::SetDepth(BitmapExporter* exporter, INT32 bits) {
  static_cast<ImageTranslator*>(exporter)->outputDepth = bits;
}
