// Registration of a layer's class rows.
#include "core/kernel/spClassRows.h"

#include "core/kernel/exSys.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"

namespace {

// clang-format off
const spClassEntry kStreamRows[] = {
    // name             superclass        size identifier             edits         var    flags                     descriptor
    {"InetStream",      "spHandle",       156, &CLSID_InetStream,     nullptr,      FALSE, spfBuiltin | spfRuntime,  InetStreamClass},
};
// clang-format on

}  // namespace

spClassRows KernelStreamClassRows() {
  return {kStreamRows, static_cast<INT32>(sizeof(kStreamRows) / sizeof(kStreamRows[0]))};
}

void AddClassRows(spInstance* host, spClassRows rows) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  if (!table) return;
  for (INT32 i = 0; i < rows.count; ++i) {
    const spClassEntry& row = rows.rows[i];
    if (!row.descriptor) {
      exTHROW(exErrInvalidParam);
      return;
    }
    spClass* cls = row.descriptor();
    cls->flags |= row.flags;
    table->vtbl->AddClass(table, cls);
  }
}

void LoadProgramClassLayouts(spInstance* host) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  // A program built without the records (the compiler that makes them)
  // builds them from the declarations it compiles.
  if (table && spClassTable::HasInfoResource(host)) table->vtbl->LoadInfoResource(table, host->pool);
}
