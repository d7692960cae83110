// The installed builder answers of the authoring units, and the "none"
// answers.
#include "frame/frBuilderAccess.h"

namespace {

// Until a builder is installed, callers can use the entries named here untested and get null, zero
// or no action. GetMaterialFile still writes a terminator, so the caller's buffer reads as an
// empty name, and LocateFile answers -1 because 0 already means cancel. The entries declared after
// LoadModel are not named here and so are null; callers must test those before calling.
const frBuilderAccess kNoBuilderAccess = {
    .GetBlDoc = [](auObject*) -> blDoc* { return nullptr; },
    .FindMainPackage = [](blDoc*) -> blPackage* { return nullptr; },
    .LoadChunk = [](blPackage*) -> Pool* { return nullptr; },
    .UnloadChunk = [](blPackage*) {},
    .MarkScriptDirty = [](blPackage*) {},
    .AddSelect = [](blDoc*, frObject*, INT32, INT32, INT32) {},
    .DeselectEx = [](blDoc*, const frSelectInfo*, spClass*, BOOL) {},
    .GetSelection = [](blDoc*) -> frSelect* { return nullptr; },
    .ClearSelect = [](blDoc*) {},
    .LoadScriptClass = [](spInstance*, const CHAR*) -> spClass* { return nullptr; },
    .FindChunkPackage = [](blDoc*, Pool*) -> blPackage* { return nullptr; },
    .FindObject = [](blDoc*, spHandle*) -> blObject* { return nullptr; },
    .AddModel = [](blDoc*, spHandle*) -> blObject* { return nullptr; },
    .RemoveModel = [](blDoc*, spHandle*) -> blObject* { return nullptr; },
    .MaterialFileCount = [](blObject*) -> INT32 { return 0; },
    .GetMaterialFile = [](blObject*, INT32, CHAR* out) { out[0] = 0; },
    .SetMaterialFile = [](blObject*, INT32, const CHAR*) {},
    .InsertMaterialFile = [](blObject*, INT32, const CHAR*) {},
    .RemoveMaterialFile = [](blObject*, INT32) {},
    .MaterialCRC = [](blObject*) -> UINT32 { return 0; },
    .MaterialExtension = [](blObject*) -> const CHAR* { return ".pic"; },
    .LocateFile = [](const CHAR*, const CHAR*, CHAR*) -> INT32 { return -1; },
    .LoadModel = [](blDoc*, spClass*, const CHAR*) -> spHandle* { return nullptr; },
};
const frBuilderAccess* g_frBuilderAccess = &kNoBuilderAccess;

}  // namespace

// Only the pointer is kept, so the table must outlive its installation. Passing the returned
// pointer back restores the earlier answers.
const frBuilderAccess* SetFrameBuilderAccess(const frBuilderAccess* access) {
  const frBuilderAccess* previous = g_frBuilderAccess;
  // Null selects the "none" table, which keeps the dereference in FrameBuilderAccess valid.
  g_frBuilderAccess = access ? access : &kNoBuilderAccess;
  return previous;
}

const frBuilderAccess& FrameBuilderAccess() { return *g_frBuilderAccess; }
