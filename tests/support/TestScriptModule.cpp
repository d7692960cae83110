/*
 * Gives compiled test scripts a system module to call and keeps the texts they pass to it.
 * Installing it builds a service block with the method table, marks the block with its slot count
 * and puts it in the script machine's Sys entry, so the script machine has to exist first. A
 * script's call then lands in one of the local functions, which turn string handles into text
 * through the string table of the host that the current error service belongs to. Received texts
 * go into one static list shared by every module, which each installation empties. The declaration
 * text at the end describes the same slots to the script compiler, so it and the method table must
 * change together.
 */
#include "support/TestScriptModule.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "script/ScriptSvc.h"

namespace {

// The text of a string handle in the host's string table ("" for none).
std::string HandleText(strHandle handle) {
  // The host is taken from the current error service, not from the module. With no service, no
  // host, no string table or a zero handle, the answer falls through to the empty text instead of
  // failing.
  spInstance* host = exGetSys() ? exGetSys()->host.get() : nullptr;
  StrTable* strings = host ? StrTableOfPool(host->pool) : nullptr;
  const CHAR* text = strings && handle ? strings->Ops()->GetPtr(strings, handle) : nullptr;
  return text ? text : "";
}

// Walks from the object's own class up through its superclasses and compares names, so an object
// answers TRUE for its own class and for each ancestor. A null object is no instance of anything,
// and a class without a name is passed over.
BOOL ObjIsA(TestScriptModule*, spHandle* obj, strHandle className) {
  if (!obj) return FALSE;
  const std::string wanted = HandleText(className);
  for (spClass* c = obj->GetClass(); c; c = c->superClass)
    if (c->className && wanted == c->className.get()) return TRUE;
  return FALSE;
}

spClass* FindClass(TestScriptModule*, strHandle className) {
  // Unlike HandleText, this needs a current error service with a host, because both are used
  // without a test.
  spInstance* host = exGetSys()->host;
  spClassTable* table = host->GetSpClassTable();
  return table->Ops()->FindClassByName(table, HandleText(className).c_str());
}

void FireEvent(TestScriptModule*, spHandle*, strHandle theEvent) {
  // The handle is turned into text at once, so the record does not depend on the string table
  // entry living on.
  TestScriptModule::Received().push_back(HandleText(theEvent));
}

void FireEventStr(TestScriptModule*, const CHAR* theEvent) {
  // A null pointer is logged as "(null)", which lets a test tell it from an empty text.
  TestScriptModule::Received().push_back(theEvent ? theEvent : "(null)");
}

void Navigate(TestScriptModule*, const CHAR* url, const CHAR* target) {
  // Each call adds two entries, the address first and then the target, so a test that counts
  // entries must count two for every Navigate.
  TestScriptModule::Received().push_back(url ? url : "(null)");
  TestScriptModule::Received().push_back(target ? target : "(null)");
}

const TestScriptModuleMethods* ModuleMethods() {
  static const TestScriptModuleMethods* table = [] {
    TestScriptModuleMethods m{};
    // The base service operations fill slots 0 to 17 first; the assignments after this add the
    // script-visible ones at 18 to 22.
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.ObjIsA = ObjIsA;
    m.FindClass = FindClass;
    m.FireEvent = FireEvent;
    m.FireEventStr = FireEventStr;
    m.Navigate = Navigate;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

TestScriptModule* TestScriptModule::Install(spInstance* host) {
  auto* module = static_cast<TestScriptModule*>(NewService(host, sizeof(TestScriptModule), ModuleMethods()));
  mmSys* mm = host->GetMmSys();
  // The tag is the table's size in 8-byte slots: 18 base slots and 5 of its own give 23, so slot
  // 22, Navigate, is the last one the script machine accepts.
  mm->vtbl->SetBlockTag(mm, module, sizeof(TestScriptModuleMethods) / 8);
  auto* machine = static_cast<ScriptSvc*>(host->GetService(spSvcSCRIPT));
  machine->builtin.Sys = module;
  // The list outlives hosts, so texts left by an earlier test are dropped here.
  Received().clear();
  return module;
}

std::vector<std::string>& TestScriptModule::Received() {
  static std::vector<std::string> texts;
  return texts;
}

// The order of the virtual declarations fixes the slot numbers that scripts call. The 18
// operations of spService put ObjIsA at slot 18, and the 17 of spHandle with the 27 of Object make
// 44. Adding, dropping or moving one shifts every slot after it, so placeholders such as Unused1
// have to stay.
const char* const kTestSystemDeclarations = R"(// Engine types for the code generator's tests.
typedef uint32 HRESULT;
typedef uint32 strHandle;
typedef uint8 *STRING;
struct GUID { uint32 data1; uint16 data2; uint16 data3; uint8 data4[8]; };
struct CopyArgs;
struct EnumArgs;
struct MarkArgs;
struct KeywordVal;
struct WriteStreamArgs;
struct ReadStreamArgs;
class Pool;
class uArray;
class Package;
class fiFile;
class spInstance;
class spClass;
class Behavior;
class spHandle;
class Object;
typedef spHandle *pspHandle;
typedef Object *ptrObject;
typedef spInstance *pspInstance;
typedef Package *pPackage;
typedef Behavior *pBehavior;
typedef spClass *pspClass;

class spHandle {
  virtual HRESULT QueryInterface(GUID *iid, uint32 *out);
  virtual uint32 AddRef();
  virtual uint32 Release();
  virtual void Init();
  virtual void Dispose();
  virtual pspHandle Copy(CopyArgs *args);
  virtual boolean Enum(EnumArgs *args);
  virtual void Mark(MarkArgs *args);
  virtual void PreSave();
  virtual int32 Save(Pool *tmpPool, uArray *bindList, uArray *newAddresses);
  virtual void Load(int32 fixup, uArray *bindList);
  virtual void Unload();
  virtual void OnPreload(Package *package, boolean success, uint32 *parameters, fiFile *stream);
  virtual pspInstance GetSpInstance();
  virtual pspHandle CopyObject(Pool *target, uint32 options);
  virtual pspHandle ChangeClass(spClass *newClass);
  virtual pPackage GetPackage();
}

class Object : spHandle {
  strHandle hName;
  Object *hPrev;
  Object *hNext;
  Object *hChild;
  Object *hParent;
  uint32 flags;
  spHandle *itsAuObj;
  uint32 id;
  spHandle *patchObject;
  virtual void OnAttach();
  virtual void OnDetach();
  virtual boolean OnUpdate();
  virtual void DoCommand(STRING command);
  virtual boolean OnCommand(STRING command, Package *package, KeywordVal *keyVals, fiFile *stream);
  virtual boolean WriteStream(WriteStreamArgs *args);
  virtual int32 ReadStream(ReadStreamArgs *args);
  virtual boolean GetName(STRING ident);
  virtual void SetName(STRING text);
  virtual boolean IsNamed(STRING text);
  virtual ptrObject Root();
  virtual ptrObject Head();
  virtual ptrObject Tail();
  virtual boolean IsAncestorOf(Object *object);
  virtual void Insert(Object *target);
  virtual void Append(Object *target);
  virtual void Attach(Object *parent);
  virtual void AttachList(Object *list);
  virtual void Detach();
  virtual ptrObject ListFind(STRING name);
  virtual ptrObject HFind(STRING name, spClass *cls);
  virtual ptrObject HFindId(uint32 id);
  virtual ptrObject HFindHandle(strHandle handle, STRING name, spClass *cls);
  virtual pBehavior BeFind(STRING behaviorName, STRING geometryName, spClass *cls);
  virtual pBehavior BeFindTags(uint32 behaviorTag, uint32 geometryTag, spClass *cls);
  virtual void HDispose();
  virtual ptrObject ListCopy(CopyArgs *args);
}

class spService {
  uint32 refCount;
  uint32 component;
  virtual HRESULT QueryInterface(GUID *iid, uint32 *out);
  virtual uint32 AddRef();
  virtual uint32 Release();
  virtual void Unused1();
  virtual void Unused2();
  virtual int32 Unused3();
  virtual int32 Unused4();
  virtual void Unused5();
  virtual void Unused6();
  virtual int32 Unused7();
  virtual void Unused8();
  virtual void Unused9();
  virtual void Unused10();
  virtual pspInstance GetInst();
  virtual int32 Unused11();
  virtual int32 Unused12();
  virtual int32 Unused13();
  virtual void Unused14();
}

class scSystem : spService {
  virtual boolean ObjIsA(Object *obj, strHandle className);
  virtual pspClass FindClass(strHandle className);
  virtual void FireEvent(Object *obj, strHandle theEvent);
  virtual void FireEventStr(STRING theEvent);
  virtual void Navigate(STRING url, STRING target);
}

struct scBuiltin {
  scSystem *Sys;
  spService *Mem;
  spService *Mdl;
  spService *Util;
  spService *Math;
};
)";
