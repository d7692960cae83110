// The render, picture and texture areas' rows.
#include "core/render/RenderConfiguration.h"

#include "core/kernel/spClassIds.h"
#include "core/render/ctab.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;

// The texture map's descriptor is of its own kind; the row wants the base.
spClass* TexMapRowDescriptor() { return rnTexMapClassDesc(); }

// clang-format off
const spClassEntry kRenderRows[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    {"rnTexMap",        "spHandle",       28,  &CLSID_rnTexMap,       nullptr,      TRUE,  kBuiltinRuntime, TexMapRowDescriptor},
};
// clang-format on

}  // namespace

spClassRows RenderClassRows() {
  return {kRenderRows, static_cast<INT32>(sizeof(kRenderRows) / sizeof(kRenderRows[0]))};
}

void AddRenderFactories(spFactoryTable* t) {
  t->factory[spSvcCTAB] = CreateCtab;
  t->factory[spSvcRNPORT] = CreateRnPortSvc;
}
