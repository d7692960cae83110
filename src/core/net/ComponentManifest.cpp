// The component manifest: an XML file in the manifest folder (the
// configuration's hook) named from the engine version ("ver" + "0500" +
// "w.xml"). Only its `comp` elements matter; each gives a component's fields as attributes or as child
// elements with text, and becomes a record when it names every required
// field and the engine version lies in its core range (or it is "core").
// A `file` that is not a plain name (it would lead out of the component
// folder) refuses the whole manifest, which may itself be a download.
//
//   <components>
//     <comp name="render.sw.32" file="softrender" minvers="5.0.0.0" maxvers="5.0.1.9999"
//           mincore="5.0.0.0" maxcore="5.0.9.9999" descr="Software renderer"/>
//   </components>
//
// Mended fault: a manifest loaded into a list that had been emptied kept the
// old manifest text; the old text is freed first.
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/net/ComponentManagerLocal.h"
#include "core/objects/uArray.h"
#include "core/text/XmlReader.h"
#include "core/text/spString.h"

namespace {

constexpr UINT32 kManifestTag = FourCC("vers");
constexpr UINT32 kOneDay = 0x20000;  // one day in a packed file time (the day field starts at bit 17)
constexpr const CHAR* kProbeName = "kmr.tmp";

// The fields a `comp` element names; all but the copyright are required.
struct Field {
  const CHAR* name;
  ptr32<CHAR> ComponentRecord::*member;
  BOOL required;
};
// clang-format off
const Field kFields[] = {
    // name         field                            required
    {"name",        &ComponentRecord::name,          TRUE},
    {"file",        &ComponentRecord::file,          TRUE},
    {"minvers",     &ComponentRecord::minvers,       TRUE},
    {"maxvers",     &ComponentRecord::maxvers,       TRUE},
    {"mincore",     &ComponentRecord::mincore,       TRUE},
    {"maxcore",     &ComponentRecord::maxcore,       TRUE},
    {"descr",       &ComponentRecord::descr,         TRUE},
    {"copyright",   &ComponentRecord::copyright,     FALSE},
};
// clang-format on

struct ManifestParse {
  ComponentManager* self;
  ComponentRecord pending;
};

BOOL IsComp(const CHAR* element) { return element && CompareNoCase(element, "comp") == 0; }

void SetField(ComponentRecord* record, const CHAR* name, const CHAR* value) {
  for (const Field& f : kFields)
    if (CompareNoCase(name, f.name) == 0) record->*f.member = const_cast<CHAR*>(value);
}

// The end of a `comp` element: FALSE (the parse fails) when a required field
// is missing; otherwise the record joins the list when it is the core's or
// its core range holds the engine version.
BOOL EndComp(ManifestParse* p) {
  ComponentRecord& r = p->pending;
  for (const Field& f : kFields)
    if (f.required && !(r.*f.member)) return FALSE;
  if (!IsPlainName(r.file)) return FALSE;  // a file name that leads out of the component folder
  ComponentManager* self = p->self;
  if (CompareNoCase(r.name, "core") != 0 && !compLocal::InRange(self->engineVersion, r.mincore, r.maxcore))
    return TRUE;
  StrCopy(r.version, "unknown");
  INT32 index;
  uArray* list = self->components;
  self->components = list->AddElem(&r, &index);
  return self->components != nullptr;
}

BOOL OnManifestEvent(XmlReader* context, const XmlEvent* e, void* user) {
  auto* p = static_cast<ManifestParse*>(user);
  switch (e->kind) {
    case xmlElementStart:
      if (IsComp(e->element)) std::memset(static_cast<void*>(&p->pending), 0, sizeof p->pending);
      return TRUE;
    case xmlAttribute:
      if (IsComp(e->element)) SetField(&p->pending, e->attrName, e->attrValue);
      return TRUE;
    case xmlText:  // the text of a child element of a `comp` element
      if (context->parent && IsComp(context->parent->element)) SetField(&p->pending, e->element, e->text);
      return TRUE;
    case xmlElementEnd:
      return IsComp(e->element) ? EndComp(p) : TRUE;
    default:
      return TRUE;
  }
}

// Whether the manifest is a day older than a file made in its folder now.
BOOL IsStale(fiSys* fs, const CHAR* folder, const CHAR* manifest) {
  FILENAME probe;
  fs->Ops()->JoinPath(fs, probe, folder, kProbeName);
  fiFile* file = probe[0] ? fs->Ops()->OpenFile(fs, probe, fiModeWrite, 0) : nullptr;
  if (!file) return FALSE;
  file->vtbl->Release(file);
  UINT32 now = fs->Ops()->GetFileTime(fs, probe);
  fs->Ops()->DeleteFile(fs, probe);
  return fs->Ops()->GetFileTime(fs, manifest) + kOneDay < now;
}

// The whole file in a new 'vers' block with a terminating zero; null when it
// cannot be opened. A read error releases the stream and the block and is
// raised again.
CHAR* ReadText(ComponentManager* self, fiSys* fs, const CHAR* path) {
  fiFile* file = fs->Ops()->OpenFile(fs, path, fiModeRead, 0);
  if (!file) return nullptr;
  CHAR* text = nullptr;
  exTRY {
    INT32 length = file->vtbl->GetLength(file);
    INT32 done = 0;
    if (length >= 0 && length < 0x7FFFFFFF) {
      Pool* pool = PoolOf(self);
      text = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(length) + 1, kManifestTag));
    }
    if (!text || !file->vtbl->Read(file, text, length, &done) || done != length) {
      exSetErrorMessage(path);
      exTHROW(exErrReadFailed);
    }
    if (text) text[length] = 0;
    exPopTry(FALSE);
  }
  exCATCH {
    file->vtbl->Release(file);
    if (text) compLocal::FreeBlock(text);
    exRethrow();
  }
  exEND
  file->vtbl->Release(file);
  return text;
}

}  // namespace

BOOL compLocal::ComponentFilePath(fiSys* fs, const CHAR* folder, const CHAR* file, const CHAR* extension,
                                  CHAR* out) {
  out[0] = 0;
  if (!IsPlainName(file)) return FALSE;
  FILENAME joined, probe, parent, expected;
  fs->Ops()->JoinPath(fs, joined, folder, file);
  fs->Ops()->JoinPath(fs, probe, folder, "x");  // the folder in the form a joined path keeps it
  if (!joined[0] || !probe[0] || StrLength(joined) + StrLength(extension) > fiMaxPath) return FALSE;
  fs->Ops()->SplitPath(fs, joined, parent, nullptr);
  fs->Ops()->SplitPath(fs, probe, expected, nullptr);
  if (fs->Ops()->ComparePaths(fs, parent, expected) != 0) return FALSE;
  StrAppend(StrCopy(out, joined), extension);
  return TRUE;
}

BOOL ComponentManager::LoadComponentManifest(ComponentManager* self, const CHAR* folder, BOOL ageCheck) {
  fiSys* fs = compLocal::Files(self);
  CHAR name[32];
  FILENAME path;
  StrAppend(StrAppend(StrCopy(name, compManifestPrefix), self->compactVersion), compManifestSuffix);
  fs->Ops()->JoinPath(fs, path, folder, name);
  if (!path[0] || !fs->Ops()->IsFile(fs, path)) return FALSE;
  BOOL stale = ageCheck && IsStale(fs, folder, path);

  CHAR* text = ReadText(self, fs, path);
  if (!text) return FALSE;
  compLocal::EmptyList(self);
  if (CHAR* old = self->manifest) compLocal::FreeBlock(old);
  self->manifest = text;

  ManifestParse parse{self, {}};
  XmlReader reader;
  InitXmlReader(&reader, OnManifestEvent, &parse);
  BOOL ok = FALSE;
  exTRY {
    ok = ParseXml(&reader, text);
  }
  exCATCH {
    ok = FALSE;
    exMarkRethrow();
  }
  exEND
  if (!ok) {
    compLocal::EmptyList(self);
    self->manifest = nullptr;
    compLocal::FreeBlock(text);
  }
  exPopTry(FALSE);
  if (!ok) return FALSE;
  if (stale) compLocal::StartRefresh(self);
  return TRUE;
}
