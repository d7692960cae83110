// The builder's answers to the authoring units, filled by name.
#include "builder/blFrameAccess.h"

#include "builder/blDoc.h"
#include "builder/blMaterial.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "frame/auObject.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"

namespace {

// A unit belongs to the project of its host when one of the project's
// packages holds the unit's pool; a unit of any other pool (a scratch copy,
// another program's pool) has no project.
blDoc* UnitDoc(auObject* unit) {
  // HostDocOf is asked only for a unit that is not null. Its answer is provisional: it names the
  // document of the unit's host, and the next line decides whether the unit really belongs to that
  // project.
  blDoc* doc = unit ? FrameEditRecorder().HostDocOf(unit) : nullptr;
  // This is the same lookup the table hands out as FindChunkPackage, so a unit gets a document
  // here exactly when that entry finds a package for its pool.
  return doc && blDocPackageOfPool(doc, PoolOf(unit)) ? doc : nullptr;
}

// The entries differ in what they accept: GetSelection, LoadModel and FindObjectName answer null
// for a null document, while ClearSelect, FindObject, AddModel and RemoveModel call through the
// document at once and need a real one. LoadScriptClass holds no function, so a caller has to test
// it before calling.
const frBuilderAccess kBuilderFrameAccess = {
    .GetBlDoc = UnitDoc,
    .FindMainPackage = blDoc::FindMainPackage,
    .LoadChunk = blPackage::LoadChunk,
    .UnloadChunk = blPackage::UnloadChunk,
    .MarkScriptDirty = [](blPackage* package) { package->pkgFlags |= blPkgfScriptDirty; },
    .AddSelect = blDoc::AddSelect,
    .DeselectEx = blDoc::DeselectEx,
    .GetSelection = [](blDoc* doc) -> frSelect* { return doc ? doc->selected.get() : nullptr; },
    .ClearSelect = [](blDoc* doc) { doc->DocOps()->ClearSelect(doc); },
    .LoadScriptClass = nullptr,
    .FindChunkPackage = blDocPackageOfPool,
    .FindObject = [](blDoc* doc, spHandle* model) { return doc->DocOps()->FindObject(doc, model); },
    .AddModel = [](blDoc* doc, spHandle* model) { return doc->DocOps()->AddModel(doc, model); },
    .RemoveModel = [](blDoc* doc, spHandle* model) { return doc->DocOps()->RemoveModel(doc, model); },
    .MaterialFileCount = [](blObject* item) -> INT32 {
      // The kind is tested before the cast because the units may pass an item of another kind.
      // Such an item counts as 0 files, so a loop over its files runs no times.
      return blMaterial::IsMaterialItem(item) ? blMaterial::GetNumFiles(static_cast<blMaterial*>(item)) : 0;
    },
    .GetMaterialFile =
        [](blObject* item, INT32 index, CHAR* out) {
          // Emptied first, so that an item that is no material gives an empty string and not what
          // the buffer held before.
          out[0] = 0;
          if (blMaterial::IsMaterialItem(item))
            blMaterial::GetNthEntry(static_cast<blMaterial*>(item), index, out);
        },
    .SetMaterialFile =
        [](blObject* item, INT32 index, const CHAR* name) {
          // An item of another kind is left alone, and the caller is not told.
          if (blMaterial::IsMaterialItem(item))
            blMaterial::SetNthFile(static_cast<blMaterial*>(item), index, name);
        },
    .InsertMaterialFile =
        [](blObject* item, INT32 index, const CHAR* name) {
          if (blMaterial::IsMaterialItem(item))
            blMaterial::InsertFile(static_cast<blMaterial*>(item), index, name);
        },
    .RemoveMaterialFile =
        [](blObject* item, INT32 index) {
          if (blMaterial::IsMaterialItem(item)) blMaterial::RemoveFile(static_cast<blMaterial*>(item), index);
        },
    .MaterialCRC = [](blObject* item) -> UINT32 {
      return blMaterial::IsMaterialItem(item) ? blMaterial::GetCRC(static_cast<blMaterial*>(item)) : 0;
    },
    .MaterialExtension = [](blObject* item) -> const CHAR* {
      // The fallback is a usable extension instead of null.
      return blMaterial::IsMaterialItem(item) ? blMaterial::GetExtension(static_cast<blMaterial*>(item))
                                              : ".pic";
    },
    .LocateFile = [](const CHAR* text, const CHAR* types, CHAR* path) -> INT32 {
      // The application's access is fetched at each call, so one registered after this table was
      // installed is still found. The answer is -1 both without an access and when its LocateFile
      // is not set.
      const blAppAccess* app = GetBuilderAppAccess();
      return app && app->LocateFile ? app->LocateFile(text, types, path) : -1;
    },
    .LoadModel = [](blDoc* doc, spClass* cls, const CHAR* name) -> spHandle* {
      return doc ? doc->DocOps()->LoadModel(doc, cls, name) : nullptr;
    },
    .FindObjectName = [](blDoc* doc, spClass* cls, const CHAR* name) -> blObject* {
      return doc ? doc->DocOps()->FindObjectName(doc, cls, name) : nullptr;
    },
};

}  // namespace

// Only the address is passed on; the table has static storage, so the pointer stays valid.
void InstallBuilderFrameAccess() { SetFrameBuilderAccess(&kBuilderFrameAccess); }
