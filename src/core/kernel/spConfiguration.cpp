// The installed configuration and the kernel's own.
#include "core/kernel/spConfiguration.h"

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"

namespace {

// Made on first use, so it is there whichever start-up code asks first.
const spConfiguration& KernelConfiguration() {
  // The factories member holds the address of a function-local static, so it stays valid for as
  // long as this configuration does.
  static const spConfiguration configuration = {.factories = &KernelFactoryTable(),
                                                .RegisterClasses = RegisterKernelClasses};
  return configuration;
}
// Null stands for the kernel's own configuration. The pointer is kept as given, without a copy, so
// an installed structure has to outlive its time here.
const spConfiguration* g_configuration = nullptr;

const spConfiguration& Installed() { return g_configuration ? *g_configuration : KernelConfiguration(); }

}  // namespace

const spConfiguration* SetConfiguration(const spConfiguration* configuration) {
  // Read before the overwrite and never null: with nothing installed it is the address of the
  // kernel's own configuration. Passing the answer back to SetConfiguration therefore restores the
  // earlier behaviour, even though g_configuration then holds that address instead of null.
  const spConfiguration* previous = g_configuration ? g_configuration : &KernelConfiguration();
  g_configuration = configuration;
  return previous;
}

// The factories pointer is dereferenced unchecked, so every installed configuration must set it.
const spFactoryTable& DefaultFactoryTable() { return *Installed().factories; }

void RegisterDefaultClasses(spInstance* host) { Installed().RegisterClasses(host); }

const spFactoryTable& KernelFactoryTable() {
  static const spFactoryTable table = [] {
    // Value initialisation nulls every slot, so a service not assigned below has a null factory.
    spFactoryTable t{};
    t.factory[spSvcMMLOW] = CreateMmLow;
    t.factory[spSvcEX] = CreateExSys;
    t.factory[spSvcMM] = CreateMmSys;
    t.factory[spSvcTASK] = CreateTaskSvc;
    t.factory[spSvcFILE] = CreateFiSys;
    t.factory[spSvcOFT] = CreateFileTable;
    t.factory[spSvcHANDLE] = CreateSpHandleSvc;
    t.factory[spSvcCLSTAB] = CreateSpClassTable;
    t.factory[spSvcCOMPONENTMANAGER] = CreateComponentManager;
    t.factory[spSvcTIME] = CreateSpTime;
    t.factory[spSvcINET] = CreateInet;
    return t;
  }();
  return table;
}

void RegisterKernelClasses(spInstance* host) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  // A null host, or one without a class table, registers nothing and raises no error.
  if (!table) return;
  constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;
  // clang-format off
  const struct { spClass* (*descriptor)(); UINT32 flags; } kRows[] = {
      // descriptor            flags
      {spHandleClass,          kBuiltinRuntime},
      {ObjectClass,            kBuiltinRuntime},
      {PackageClass,           kBuiltinRuntime},
      {DocumentClass,          kBuiltinRuntime},
      {uArrayClassDesc,        kBuiltinRuntime},
      {StrTableClassDesc,      kBuiltinRuntime},
      {spObjRefTableClassDesc, kBuiltinRuntime},
      {ModelArrayClassDesc,    kBuiltinRuntime},
      {ObjArrayClassDesc,      spfBuiltin},
  };
  // clang-format on
  for (const auto& row : kRows) {
    // Rows run top to bottom because a superclass must be in the table before its subclasses;
    // spHandle therefore comes first.
    spClass* cls = row.descriptor();
    // Set before AddClass, so the table receives the class with its final flags. The OR keeps
    // flags the descriptor already has, and registering it again for another host changes nothing
    // in them.
    cls->flags |= row.flags;
    table->vtbl->AddClass(table, cls);
  }
  // No 'Info' records: the program's records follow the whole engine's
  // registration order, which the kernel alone does not have, so its classes
  // keep the layouts their own descriptors give.
}
