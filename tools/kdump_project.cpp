// kdump on project files (.bld), told by their header kind "Builder": the
// header, then the project's tree as the builder reads it, each object's
// class and name indented by depth, and for an item with a file its file
// name as the project stores it and the path it resolves to where the
// project lies now ("(missing)" when none is found). The tree is read into
// a scratch pool of an authoring host: no scratch package file is made and
// nothing is written.
#include <cstdio>
#include <cstring>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "kdump.h"
#include "platform/Paths.h"

namespace {

void PrintProjectObject(frObject* o, blDoc* doc, INT32 depth) {
  CHAR name[blNameSize] = "";
  o->Ops()->GetName(o, name);
  std::printf("%*s%s \"%s\"", 2 * depth, "", o->GetClass()->className.get(), name);
  if (blPackage::IsPackage(o) && (static_cast<blPackage*>(o)->pkgFlags & blPkgfMain)) std::printf(" (main)");
  std::printf("\n");
  CHAR file[blPathSize] = "";
  o->Ops()->GetFilename(o, file);
  if (file[0] && o != doc && blObject::IsItem(o)) {
    auto* item = static_cast<blObject*>(o);
    CHAR resolved[blPathSize];
    std::snprintf(resolved, sizeof resolved, "%s", file);
    const BOOL found = item->BlOps()->ResolveFile(item, resolved);
    std::printf("%*s  file     %s\n", 2 * depth, "", file);
    std::printf("%*s  resolved %s\n", 2 * depth, "", found ? resolved : "(missing)");
  }
  for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c))
    PrintProjectObject(c, doc, depth + 1);
}

}  // namespace

bool IsProjectFile(const std::vector<UINT8>& bytes) {
  if (!IsTextPropertyFile(bytes)) return false;
  const std::string text(bytes.begin(),
                         bytes.begin() + static_cast<ptrdiff_t>(bytes.size() < 512 ? bytes.size() : 512));
  const size_t at = text.find("File");
  if (at == std::string::npos) return false;
  const size_t kind = text.find_first_not_of(" \t\r\n\"", at + 4);
  return kind != std::string::npos && text.compare(kind, std::strlen(blProjectKind), blProjectKind) == 0;
}

int DumpProjectFile(const char* path, size_t size) {
  BuilderHost* host = OpenBuilderHost(0);
  if (!host) return Fail(exErrOutOfMemory);
  // The type model through which the records' properties are read.
  host->Ops()->ReloadClasses(host);
  mmSys* manager = host->GetMmSys();
  Pool* pool = manager->vtbl->NewPool(manager);
  spClass* strings = StrTableClassDesc();
  strings->vtbl->New(strings, pool);
  INT32 code = 0;
  CHAR message[256] = "";
  blDoc* doc = nullptr;
  {
    trText in(host);
    const std::string enginePath = platform::EnginePath(path);
    exTRY {
      in.OpenRead(enginePath.c_str());
      frObjectClass* reader = frObjectClassDesc();
      std::printf("project file: %zu bytes\n", size);
      if (!reader->Ops()->ReadFileStart(reader, &in, blProjectKind, blProjectLowestVersion,
                                        blProjectVersion)) {
        std::printf("  fileVersion  %u (out of range: nothing is read)\n", in.fileVersion);
        exTHROW(exErrIncompatibleVersion);
      }
      std::printf("  fileVersion  %u\n", in.fileVersion);
      std::printf("  filename     %s\n", in.fileName);
      ReadArgs args{&in, pool, nullptr, 0};
      frObject* first = reader->Ops()->ReadObjectTree(reader, &args);
      if (!first || !blDoc::IsDoc(first)) exTHROW(exErrFileCorrupt);
      doc = static_cast<blDoc*>(first);
      CHAR stored[256];
      blDoc::GetStoredFilename(doc, stored);
      std::printf("  stored as    %s\n", stored);
      // The files are resolved where the project lies now.
      doc->Ops()->SetFilename(doc, enginePath.c_str());
      std::printf("tree:\n");
      PrintProjectObject(doc, doc, 1);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exEND
  }
  // The document gives back its pool with its tree.
  if (doc)
    blDoc::Release(doc);
  else
    pool->vtbl->Release(pool);
  CloseBuilderHost(host);
  if (code == exErrNone) return 0;
  size_t end = std::strlen(message);
  while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r')) message[--end] = 0;
  return Fail(code, message);
}
