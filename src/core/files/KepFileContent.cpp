// Content files and web files: WritePackageFile writes one pool (the
// document and what it needs) as a 'KENC' content file for the web player;
// the web file of a chunk is found by its package's name beside the package
// file.
//
// Content file layout (little-endian):
//   0    132 bytes  the header (KepFileHeader; offset 8 the header length,
//                   12/14 the window size, 16 the pool's saved size, 88 the
//                   seven strings' offsets)
//   132  strings    seven zero-terminated texts (an absent one is one zero)
//   ...  version 224 and later: the dependency block (FileTable.cpp)
//   ...  the pool image, written through the compressed stream
//
// Mended: a web file's name came from a package's name, which comes from
// file content, and was joined onto the package's folder; a name with a
// path separator, a drive colon or ".." is refused.
#include <cstring>
#include <mutex>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFileLocal.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/spString.h"

using kepLocal::BindPosition;
using kepLocal::WriteOrRaise;

namespace {

struct ProjectEntry {
  spInstance* host;
  const KepProjectInfo* info;
};

struct ProjectRegistry {
  std::mutex lock;
  std::vector<ProjectEntry> all;
};

ProjectRegistry& Projects() {
  static ProjectRegistry r;
  return r;
}

// The text of a project string, "" when none.
const CHAR* ProjectText(const KepProjectInfo* p, strHandle handle) {
  if (!p || !p->pool || handle == 0) return "";
  StrTable* table = StrTableOfHandle(p->pool, handle);
  UINT32 length = 0;
  const CHAR* text = table ? StrTable::Text(table, handle, &length) : nullptr;
  return text ? text : "";
}

UINT32 ContentPlayerFlags(KepFile* self, const KepProjectInfo* p) {
  UINT32 flags = self->playerFlags;
  if (!p) return flags;
  if (p->hardware) flags |= kpfHardware;
  if (p->useNativeSound) flags |= kpfUseNativeSound;
  if (p->use32BitPlayer) flags |= kpfUse32BitPlayer;
  if (p->globalAntiAlias == kGlobalAAMedium) flags |= kpfAAMedium;
  if (p->globalAntiAlias == kGlobalAAHigh) flags |= kpfAAHigh;
  return flags;
}

UINT32 ContentVersion(const Pool* pool) {
  return pool->version == kContentUnsetVersion ? kContentDefaultVersion : pool->version;
}

// Fills the fresh pool of a content file: the document (its copy answered in
// *doc), the fifth root and a _Logo material of the package's model list,
// copied.
void FillContentPool(KepFile* self, Pool* fresh, Document** doc) {
  Pool* source = self->directoryPool;
  fresh->version = ContentVersion(source);
  *doc = static_cast<Document*>((*doc)->vtbl->CopyObject(*doc, fresh, 0));
  if (auto* root = static_cast<spHandle*>(source->root4.get()))
    fresh->root4 = root->vtbl->CopyObject(root, fresh, 0);
  spInstance* host = kepLocal::HostOf(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* logo = classes ? classes->Ops()->FindClassByName(classes, "_Logo") : nullptr;
  ModelArray* models = source->root2;
  if (logo && models && fresh->root2)
    if (spHandle* found = models->Ops()->FindObject(models, logo, nullptr))
      if (spHandle* copy = found->vtbl->CopyObject(found, fresh, 0))
        fresh->root2 = fresh->root2->Ops()->AddModel(fresh->root2, copy);
}

}  // namespace

const KepProjectInfo* KepProjectInfo::Of(spInstance* host) {
  ProjectRegistry& r = Projects();
  std::lock_guard<std::mutex> g(r.lock);
  for (const ProjectEntry& e : r.all)
    if (e.host == host) return e.info;
  return nullptr;
}

void KepProjectInfo::Register(spInstance* host, const KepProjectInfo* info) {
  ProjectRegistry& r = Projects();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.all.begin(); it != r.all.end(); ++it)
    if (it->host == host) {
      r.all.erase(it);
      break;
    }
  if (info) r.all.push_back({host, info});
}

UINT32 KepFile::WritePackageFile(KepFile* self, const CHAR* name, MarkArgs* args) {
  spInstance* host = kepLocal::HostOf(self);
  fiSys* fi = host->GetFiSys();
  const KepProjectInfo* project = KepProjectInfo::Of(host);
  const CHAR* strings[kKepStrings];
  for (INT32 i = 0; i < 4; ++i) strings[i] = self->strings[i] ? self->strings[i].get() : "";
  strings[4] = ProjectText(project, project ? project->title : 0);
  strings[5] = ProjectText(project, project ? project->authorName : 0);
  strings[6] = ProjectText(project, project ? project->authorCopyright : 0);
  const CHAR* components = ProjectText(project, project ? project->components : 0);

  fiFile* stream = fi->Ops()->OpenFile(fi, name, fiModeWrite, 0);
  if (!stream) {
    kepLocal::RaiseNotWritable(fi, name);
    return 0;
  }
  Pool* fresh = nullptr;
  uArray* binds = nullptr;
  UINT32 size = 0;
  exTRY {
    BuilderPrefs* prefs = BuilderPrefs::Of(host);
    Pool* pool = self->directoryPool;
    Document* doc = self->document;
    if (!doc) exTHROW(exErrFileCorrupt);
    if (!prefs || !prefs->debugWeb) {
      pool = fresh = KepFile::NewPool(self);
      FillContentPool(self, fresh, &doc);
    }
    binds = NewArray(uArrayClassDesc(), host->pool, kPoolBindRoom, 4, 0);

    KepFileHeader h{};
    UINT32 offset = kKepHeaderSize;
    for (INT32 i = 0; i < kKepStrings; ++i) {
      h.record.strings[i] = offset;
      offset += static_cast<UINT32>(StrLength(strings[i])) + 1;
    }
    h.head.magic = kContentMagic;
    h.head.version = ContentVersion(pool);
    h.head.offset = offset;
    if (project)
      h.head.word12 = (static_cast<UINT32>(project->windowWidth) & 0xFFFF) |
                      (static_cast<UINT32>(project->windowHeight) & 0xFFFF) << 16;
    KepFileRecord& r = h.record;
    r.length = kKepRecordLength;
    r.directoryChunk = self->directoryChunk;
    r.flags = (self->flags & ~static_cast<UINT32>(kfReadOnly)) | kfWebFiles | kfContent;
    r.headerSize = kKepHeaderSize;
    r.objectIdCounter = self->objectIdCounter;
    r.bgColor = project ? project->bgColor : 0;
    r.playerFlags = ContentPlayerFlags(self, project);
    if (project)
      r.playerVersion = static_cast<UINT32>(project->playerVersion[0]) << 24 |
                        static_cast<UINT32>(project->playerVersion[1]) << 16 |
                        static_cast<UINT32>(project->playerVersion[2]) << 8 | project->playerVersion[3];
    r.bandwidth = self->bandwidth;
    r.duration = self->duration;

    MarkArgs all{mtMarkAll, FALSE};
    if (!args) args = &all;
    pool->vtbl->ClearMarks(pool);
    pool->vtbl->Mark(pool, args);
    BlockHeader(doc)->flags |= mmfMarked;
    doc->vtbl->Mark(doc, args);
    size = pool->vtbl->CollectObjects(pool, &binds, TRUE);
    const INT32 docAt = BindPosition(binds, doc);
    if (docAt < 0) exTHROW(exErrFileCorrupt);
    h.head.size = size;
    r.documentIndex = static_cast<UINT32>(docAt);

    WriteOrRaise(stream, &h, sizeof(h));
    for (const CHAR* s : strings) WriteOrRaise(stream, s, static_cast<UINT32>(StrLength(s)) + 1);
    if (h.head.version >= kContentDependencyVersion &&
        !self->owner->Ops()->WriteDependencyRecord(self->owner, stream, *components ? components : nullptr))
      stream->vtbl->RaiseError(stream, exErrWriteFailed);
    stream->compressed = TRUE;
    pool->vtbl->SavePool(pool, binds, stream);
    if (!stream->vtbl->Flush(stream)) stream->vtbl->RaiseError(stream, exErrWriteFailed);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  stream->vtbl->Release(stream);
  kepLocal::DropPool(fresh);
  if (binds) binds->vtbl->Release(binds);
  exPopTry(FALSE);
  return size + kKepHeaderSize;
}

Package* KepFile::FindPackage(KepFile* self, UINT32 chunkId) {
  Document* doc = self->document;
  return doc ? doc->Ops()->FindPackage(doc, chunkId) : nullptr;
}

BOOL KepFile::GetWebFileName(KepFile* self, UINT32 chunkId, CHAR* path) {
  path[0] = 0;
  Package* pkg = FindPackage(self, chunkId);
  if (!pkg || !self->stream) return FALSE;
  fiSys* fi = kepLocal::FileSvcOf(self);
  FILENAME full, folder;
  CHAR name[kIdentSize];
  if (!self->stream->vtbl->GetName(self->stream, full) || !pkg->Ops()->GetName(pkg, name) ||
      !IsPlainName(name))
    return FALSE;
  fi->Ops()->SplitPath(fi, full, folder, nullptr);
  fi->Ops()->JoinPath(fi, path, folder, name);
  // A join that does not fit (empty) or leaves no room for the extension
  // names no web file: the path is never cut into another name.
  if (!path[0] || StrLength(path) + 4 > fiMaxPath) {
    path[0] = 0;
    return FALSE;
  }
  StrAppend(path, ".kwc");
  return fi->Ops()->IsFile(fi, path);
}
