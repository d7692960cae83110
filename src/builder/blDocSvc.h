// Stand-in for the builder's document service blDocSvc: reading a project
// file and making a new project document. The stand-in reads the stand-in
// project file (blStandInProject.h), or answers a document a test prepared
// for the next read.
#pragma once

#include "core/kernel/piCom.h"

struct blDoc;
struct spInstance;

struct blDocSvc {
  // The project at path. Raises 10 when no file is at path. A prepared
  // document is handed over; otherwise the stand-in project file at path is
  // read into a new document: 16 when its header is not of kind "Builder"
  // with fileVersion 201 to 203 (or it has none), 9 for a malformed
  // statement, 12 when it has no main package; nothing is left behind
  // then. The document takes path as its file name and the path's file name
  // part as its name.
  static blDoc* ReadFile(spInstance* host, const CHAR* path);
  // A new project document for path (blDoc::Create) with its first
  // package "main", the main package; raises 1 when memory runs out.
  static blDoc* NewDocument(spInstance* host, const CHAR* path);

  // Stand-in: the document the next ReadFile answers (null: none).
  static void PrepareDocument(blDoc* document);
};
