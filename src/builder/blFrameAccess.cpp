// The builder's answers to the authoring units, filled by name.
#include "builder/blFrameAccess.h"

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "frame/frBuilderAccess.h"

namespace {

const frBuilderAccess kBuilderFrameAccess = {
    .FindMainPackage = blDoc::FindMainPackage,
    .LoadChunk = blPackage::LoadChunk,
    .UnloadChunk = blPackage::UnloadChunk,
    .MarkScriptDirty = [](blPackage* package) { package->pkgFlags |= blPkgfScriptDirty; },
    .AddSelect = blDoc::AddSelect,
    .DeselectEx = blDoc::DeselectEx,
};

}  // namespace

void InstallBuilderFrameAccess() { SetFrameBuilderAccess(&kBuilderFrameAccess); }
