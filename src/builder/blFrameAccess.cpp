// The builder's answers to the authoring units, filled by name.
#include "builder/blFrameAccess.h"

#include "builder/blDoc.h"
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
  blDoc* doc = unit ? FrameEditRecorder().HostDocOf(unit) : nullptr;
  return doc && blDocPackageOfPool(doc, PoolOf(unit)) ? doc : nullptr;
}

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
};

}  // namespace

void InstallBuilderFrameAccess() { SetFrameBuilderAccess(&kBuilderFrameAccess); }
