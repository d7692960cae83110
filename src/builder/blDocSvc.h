// Stand-in for the builder's document service blDocSvc: reading a project
// file and making a new project document. The stand-in reads no project
// files: ReadFile answers a document a test prepared for the next read.
#pragma once

#include "core/kernel/piCom.h"

struct blDoc;
struct spInstance;

struct blDocSvc {
  // The project at path. Raises 10 when no file is at path, and 12 when
  // no document was prepared; the prepared document takes path as its file
  // name and the path's file name part as its name, and is handed over.
  static blDoc* ReadFile(spInstance* host, const CHAR* path);
  // A new project document for path (blDoc::Create); raises 1 when memory
  // runs out.
  static blDoc* NewDocument(spInstance* host, const CHAR* path);

  // Stand-in: the document the next ReadFile answers (null: none).
  static void PrepareDocument(blDoc* document);
};
