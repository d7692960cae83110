// The stand-in document service: no project file is parsed; a read answers
// the document prepared for it.
#include "builder/blDocSvc.h"

#include "builder/blDoc.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"

namespace {

blDoc* g_blPreparedDocument = nullptr;

}  // namespace

void blDocSvc::PrepareDocument(blDoc* document) { g_blPreparedDocument = document; }

blDoc* blDocSvc::ReadFile(spInstance* host, const CHAR* path) {
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!fi || !path || !fi->Ops()->IsFile(fi, path)) {
    exTHROW(10);
    return nullptr;
  }
  blDoc* document = g_blPreparedDocument;
  if (!document) {
    exTHROW(12);
    return nullptr;
  }
  g_blPreparedDocument = nullptr;
  CHAR name[256] = "";
  fi->Ops()->SplitPath(fi, path, nullptr, name);
  document->Ops()->SetFilename(document, path);
  document->Ops()->SetName(document, name);
  return document;
}

blDoc* blDocSvc::NewDocument(spInstance* host, const CHAR* path) {
  blDoc* document = blDoc::Create(host, path);
  if (!document) exTHROW(1);
  return document;
}
