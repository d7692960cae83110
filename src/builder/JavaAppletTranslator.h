// The Java applet export: a model exporter that writes a model as a binary
// scene file (.qvb) for the applet player, one further scene file per
// behaviour, material and sound item of the project, the textures as JPEG
// files and the sounds as .au files beside it, copies the applet's class
// files, packs everything into a Java archive with the archive tool, and
// writes the page "index.html" that embeds the applet class CVRender.
#pragma once

#include "builder/ModelExporter.h"

struct fiFile;
struct QvbWriter;

struct JavaAppletTranslator : ModelExporter {
  ptr32<fiFile> outStream;  // the scene file being written; null between files
  CHAR outFolder[256];      // the folder of the output path
  ptr32<QvbWriter> writer;  // the writer of the current file while one is written
  ptr32<frObject> currentObject;
  // The class file lists live in the Write call (they are made and freed
  // there); these words stay 0.
  ptr32<void> javaClasses;
  ptr32<void> baseClasses;
  ptr32<void> writtenScenes;
  ptr32<void> writtenMedia;

  // The model exporter's Write: 1 when the main scene file was written
  // whole and the archive tool ran and succeeded; else 0. Refused (0)
  // without a file name or a root, or when the object class is not an
  // auGeometry class. Errors raised opening a scene file (36 read-only, 11
  // otherwise, the path as message) pass to the caller.
  static INT32 Write(ModelExporter* self);
};
static_assert(sizeof(JavaAppletTranslator) == 568);

// A new applet translator from the host's pool, zero-filled, one reference.
ModelExporter* CreateJavaAppletTranslator(spInstance* host);

// Writes outFolder\index.html for the archive title.jar (the title escaped
// for HTML). FALSE when the page cannot be written.
BOOL WriteAppletPage(spInstance* host, const CHAR* outFolder, const CHAR* title, INT32 width, INT32 height);
