// The stand-in document service: a read answers the document prepared for
// it, or reads the stand-in project file (blStandInProject.h).
#include "builder/blDocSvc.h"

#include "builder/blDoc.h"
#include "builder/blStandInProject.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"

namespace {

blDoc* g_blPreparedDocument = nullptr;

// The header and statements of the file into the document; the stream is
// closed when this returns or raises.
void ReadStandInFile(spInstance* host, const CHAR* path, blDoc* document) {
  trText in(host);
  in.OpenRead(path);
  if (!trStruct::CheckFileHeader(&in, blProjectKind, blProjectLowestVersion, blProjectVersion)) {
    exSetErrorMessage(path);
    exTHROW(exErrIncompatibleVersion);
    return;
  }
  document->fileVersion = in.fileVersion;
  blReadStandInProject(document, &in);
}

// A new document for path filled by fill(document); raises 1 when memory
// runs out. An error while filling releases the document and passes on.
template <class Fill>
blDoc* NewFilledDocument(spInstance* host, const CHAR* path, Fill&& fill) {
  blDoc* document = blDoc::Create(host, path);
  if (!document) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  exTRY {
    fill(document);
    exPopTry(FALSE);
  }
  exCATCH {
    blDoc::Release(document);
    exRethrow();
    return nullptr;
  }
  exEND
  return document;
}

}  // namespace

void blDocSvc::PrepareDocument(blDoc* document) { g_blPreparedDocument = document; }

blDoc* blDocSvc::ReadFile(spInstance* host, const CHAR* path) {
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!fi || !path || !fi->Ops()->IsFile(fi, path)) {
    exSetErrorMessage(path ? path : "");
    exTHROW(exErrFileNotFound);
    return nullptr;
  }
  CHAR name[256] = "";
  fi->Ops()->SplitPath(fi, path, nullptr, name);
  blDoc* document = g_blPreparedDocument;
  if (document)
    g_blPreparedDocument = nullptr;
  else
    document = NewFilledDocument(host, path, [&](blDoc* made) { ReadStandInFile(host, path, made); });
  if (!document) return nullptr;
  document->Ops()->SetFilename(document, path);
  document->Ops()->SetName(document, name);
  return document;
}

blDoc* blDocSvc::NewDocument(spInstance* host, const CHAR* path) {
  return NewFilledDocument(host, path, [](blDoc* made) { blAddStandInMainPackage(made); });
}
