// The script layer's rows, hooks and configuration.
#include "script/ScriptConfiguration.h"

#include "core/kernel/Bytecode.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spSlots.h"
#include "script/Script.h"
#include "script/ScriptSvc.h"
#include "script/scMath.h"
#include "script/scMemory.h"
#include "script/scModel.h"
#include "script/scSymbol.h"
#include "script/spClassLayouts.h"

namespace {

// Joins the script layer to the kernel through class rows, service factories and two hooks.
// InstallScriptConfiguration hands the kernel a configuration holding the factory table and the
// class registration function, then installs the hooks. The tables are built once and shared by
// later callers.
constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;

// clang-format off
const spClassEntry kScriptRows[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    {"Script",          "Object",         44,  &CLSID_Script,         nullptr,      FALSE, kBuiltinRuntime, ScriptClass},
    {"scSymbol",        "spHandle",       20,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, scSymbolClassDesc},
    {"Bytecode",        "spHandle",       92,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, BytecodeClassDesc},
    {"Debugcode",       "spHandle",       20,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, DebugcodeClassDesc},
};
// clang-format on

const spConfiguration& ScriptConfiguration() {
  static const spConfiguration configuration = {.factories = &ScriptFactoryTable(),
                                                .RegisterClasses = RegisterScriptClasses};
  return configuration;
}

}  // namespace

spClassRows ScriptClassRows() {
  // The count follows the array, so a new row needs no other change here; the four rows give 4.
  return {kScriptRows, static_cast<INT32>(sizeof(kScriptRows) / sizeof(kScriptRows[0]))};
}

void AddScriptFactories(spFactoryTable* t) {
  t->factory[spSvcMATH] = CreateScMath;
  t->factory[spSvcMEMORY] = CreateScMemory;
  t->factory[spSvcMODEL] = CreateScModel;
  t->factory[spSvcSCRIPT] = CreateScriptSvc;
}

const spFactoryTable& ScriptFactoryTable() {
  static const spFactoryTable table = [] {
    // Works on a copy of the kernel's table: services not set by AddScriptFactories keep the
    // kernel's factories, and the kernel's own table is unchanged.
    spFactoryTable t = KernelFactoryTable();
    AddScriptFactories(&t);
    return t;
  }();
  return table;
}

void AddScriptClasses(spInstance* host) {
  RegisterKernelClasses(host);
  AddClassRows(host, KernelStreamClassRows());
  // The script rows come last because they name Object and spHandle as superclasses, which are not
  // among these rows.
  AddClassRows(host, ScriptClassRows());
}

void RegisterScriptClasses(spInstance* host) {
  AddScriptClasses(host);
  // Layouts are loaded only after every row is added; a caller wanting the classes without this
  // load uses AddScriptClasses.
  LoadProgramClassLayouts(host);
}

void InstallScriptLayer() {
  // Neither hook takes a host, so both are set apart from any single instance.
  SetClassLayoutBuilder(ClassLayoutBuilder());  // kernel: 'Info' records from the type model
  SetSlotDispatch(ScriptDispatchSlot);          // kernel: native slots of script classes
}

void InstallScriptConfiguration() {
  SetConfiguration(&ScriptConfiguration());
  InstallScriptLayer();
}
