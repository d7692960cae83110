// Slot lists against declarations: every registered class whose method
// table carries slot infos is compared, slot by slot, with its declaration
// in a System table: each declared virtual method's argument words (its
// Args record) and result kind (its return type) must be what the slot's
// C++ type gives. The engine's own declarations come later, so the table
// here declares the kernel classes spHandle, Object and uArray as their
// operations are specified.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/scSymbol.h"
#include "support/SymbolBuilder.h"

namespace scslotdecl_test {

// The kernel classes' virtual methods: name, return type, argument types.
struct DeclaredMethod {
  // Compared as text with the name recorded in the slot info.
  const char* name;
  // A token from the same builder. The comparison sees its kind alone, so i32 and ptr are
  // interchangeable here, while none is not.
  SymTok result;
  // One token per argument, without the word that precedes the arguments in the Args record.
  std::vector<SymTok> args;
};

// Declares each class's methods at the slots after its superclass's.
SymTok DeclareClass(SymbolBuilder& b, const std::string& name, SymTok super,
                    const std::vector<DeclaredMethod>& methods) {
  // The class is created first, without fields, because b.Method needs its token to attach the
  // methods to.
  SymTok cls = b.Class(name, super, {});
  // Reads how many slots the superclass ended up with, so that class must be declared in full
  // before its subclasses. A root class starts at 0. spHandle has 17 methods in slots 0 to 16, so
  // Object and uArray both start at 17.
  UINT32 slot = super ? b.Get<SymClass>(super)->numSlots : 0;
  for (const DeclaredMethod& m : methods) {
    std::vector<SymbolBuilder::FieldSpec> params;
    // Arguments are named a0, a1 and so on; the comparison reads the size of the record and not
    // these names.
    for (size_t i = 0; i < m.args.size(); ++i) {
      std::string name = "a";  // (g++ 12 reports a false overlap for "a" + to_string)
      name += std::to_string(i);
      params.push_back({name, m.args[i]});
    }
    // The slot is handed over explicitly and rises by one per row, so a method's position in the
    // list fixes its index in the method table.
    b.Method(cls, m.name, m.result, static_cast<UINT32>(symmVirtual) | static_cast<UINT32>(symfPublic),
             slot++, params);
  }
  // Answered so that the caller can pass it as the superclass of later classes.
  return cls;
}

// The order of the rows matters: one inserted or dropped shifts the index of those after it, and a
// change to the length of spHandle's list also moves the slots of Object and uArray. A method that
// a subclass overrides must not be listed again under it, since DeclareClass would give it a new
// slot.
void DeclareKernelClasses(SymbolBuilder& b) {
  const std::vector<SymTok> t = b.BaseTypes();
  // These are positions in the list that BaseTypes answers and have to follow its order. Arguments
  // are compared by word count alone, so ptr serves for pointers of whatever type.
  const SymTok boolean = t[0], i32 = t[5], u32 = t[6], str = t[8], none = t[9], ptr = t[10];
  b.Package("system");
  const SymTok handle = DeclareClass(b, "spHandle", 0,
                                     {
                                         {"QueryInterface", i32, {ptr, ptr}},
                                         {"AddRef", u32, {}},
                                         {"Release", u32, {}},
                                         {"Init", none, {}},
                                         {"Dispose", none, {}},
                                         {"Copy", ptr, {ptr}},
                                         {"Enum", boolean, {ptr}},
                                         {"Mark", none, {ptr}},
                                         {"PreSave", none, {}},
                                         {"Save", i32, {ptr, ptr, ptr}},
                                         {"Load", none, {i32, ptr}},
                                         {"Unload", none, {}},
                                         {"OnPreload", none, {ptr, boolean, ptr, ptr}},
                                         {"GetSpInstance", ptr, {}},
                                         {"CopyObject", ptr, {ptr, u32}},
                                         {"ChangeClass", ptr, {ptr}},
                                         {"GetPackage", ptr, {}},
                                     });
  // Its 27 methods take slots 17 to 43, after the inherited 17.
  DeclareClass(b, "Object", handle,
               {
                   {"OnAttach", none, {}},
                   {"OnDetach", none, {}},
                   {"OnUpdate", boolean, {}},
                   {"DoCommand", none, {str}},
                   {"OnCommand", boolean, {str, ptr, ptr, ptr}},
                   {"WriteStream", boolean, {ptr}},
                   {"ReadStream", i32, {ptr}},
                   {"GetName", boolean, {str}},
                   {"SetName", none, {str}},
                   {"IsNamed", boolean, {str}},
                   {"Root", ptr, {}},
                   {"Head", ptr, {}},
                   {"Tail", ptr, {}},
                   {"IsAncestorOf", boolean, {ptr}},
                   {"Insert", none, {ptr}},
                   {"Append", none, {ptr}},
                   {"Attach", none, {ptr}},
                   {"AttachList", none, {ptr}},
                   {"Detach", none, {}},
                   {"ListFind", ptr, {str}},
                   {"HFind", ptr, {str, ptr}},
                   {"HFindId", ptr, {u32}},
                   {"HFindHandle", ptr, {u32, str, ptr}},
                   {"BeFind", ptr, {str, str, ptr}},
                   {"BeFindTags", ptr, {u32, u32, ptr}},
                   {"HDispose", none, {}},
                   {"ListCopy", ptr, {ptr}},
               });
  // Starts at slot 17 again, like Object: the two are siblings with a method table each, so equal
  // indexes do not collide.
  DeclareClass(b, "uArray", handle,
               {
                   {"AddElems", ptr, {ptr, i32, ptr}},
                   {"InsertElem", ptr, {i32, ptr}},
                   {"InsertElems", ptr, {i32, i32, ptr}},
                   {"RemoveElem", none, {i32, ptr}},
                   {"RemoveElems", i32, {i32, i32, ptr}},
                   {"GetElem", none, {i32, ptr}},
                   {"SetElem", none, {i32, ptr}},
                   {"GetElemPtr", ptr, {i32}},
                   {"GetElemOffset", u32, {i32}},
                   {"Clear", none, {}},
                   {"Resize", ptr, {i32}},
                   {"SetNumElements", ptr, {i32}},
                   {"Truncate", none, {i32}},
               });
}

// The result kind of a declared return type (through typedefs).
UINT32 ResultKindOf(const SymbolBuilder& b, SymTok type) {
  const SymRecord* r = b.Record(type);
  while (r && r->tag == scTagTypedef) r = b.Record(static_cast<const SymField*>(r)->type);
  // A null record, or a type that is not a base type after the typedefs are followed, answers 0xFF
  // instead of one of the three kinds, so it does not pass for an integer.
  if (!r || r->tag != scTagType) return 0xFF;
  const UINT32 base = static_cast<const SymType*>(r)->baseType;
  // Whatever is neither void nor float counts as an integer result, booleans, strings and pointers
  // included.
  return base == symVOID ? rkNone : base == symFLOAT ? rkReal : rkInteger;
}

// Compares every registered class with recorded infos against its
// declaration; answers the names of the classes compared.
std::vector<std::string> CompareWithDeclarations(spClassTable* table, const SymbolBuilder& b) {
  std::vector<std::string> compared;
  scSymbol* symbols = b.table();
  for (INT32 i = 1; i < table->count; ++i) {
    spClass* cls = table->Entry(i);
    UINT32 count = 0;
    // Table entries can be null. The count arrives together with the infos and bounds the reads
    // below.
    const spSlotInfo* infos = cls ? MethodTableInfos(cls->MethodTable(), &count) : nullptr;
    if (!infos) continue;
    // Classes without infos or without a declaration are skipped in silence, which is why the
    // compared names are returned for the caller to check.
    const SymTok decl = symbols->Ops()->FindToken(symbols, cls->className, scTagClass);
    if (!decl) continue;
    // Each class of the chain declares its own methods.
    for (SymTok c = decl; c; c = b.Get<SymClass>(c)->super) {
      // Inherited methods are checked against the table of the derived class, so for Object the 17
      // slots of spHandle are compared once more, in Object's own table.
      for (SymTok m = b.Get<SymClass>(c)->methods; m; m = b.Get<SymMethod>(m)->next) {
        const SymMethod* method = b.Get<SymMethod>(m);
        if (!(method->flags & symmVirtual)) continue;
        const std::string where = std::string(cls->className.get()) + "::" + b.NameOf(m);
        // Guards the read of infos below. The failure is recorded and the loop goes on, so one bad
        // index does not hide other mismatches.
        if (method->index >= count) {
          ADD_FAILURE() << where << ": slot " << method->index << " beyond the table";
          continue;
        }
        const spSlotInfo& info = infos[method->index];
        EXPECT_STREQ(info.name, b.NameOf(m).c_str()) << where;
        // The size of the Args record includes one leading word. QueryInterface with its two
        // pointers has 4 + 2 * 4 = 12 bytes, and (12 - 4) / 4 gives 2.
        EXPECT_EQ(info.argWords, (b.Get<SymBlock>(method->args)->size - 4) / 4) << where;
        EXPECT_EQ(info.resultKind, ResultKindOf(b, method->returnType)) << where;
      }
    }
    // Added even when slots disagreed: the list tells which classes were reached, not which
    // agreed.
    compared.push_back(cls->className.get());
  }
  return compared;
}

TEST(SlotDeclarations, RegisteredListsAgreeWithTheirDeclarations) {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* table = host->GetSpClassTable();
  table->Ops()->InitAuthoringClasses(table);
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  {
    // The enclosing block ends the builder's life before the pool it works on is released.
    SymbolBuilder b(pool, scLocSystem);
    DeclareKernelClasses(b);
    const std::vector<std::string> compared = CompareWithDeclarations(table, b);
    // Without this, a table in which no class carried infos would pass with nothing compared.
    for (const char* name : {"spHandle", "Object", "uArray"})
      EXPECT_NE(std::find(compared.begin(), compared.end(), name), compared.end()) << name;
  }
  // The pool came from the host's memory system, so it is released before the host.
  pool->vtbl->Release(pool);
  host->vtbl->Release(host);
}

}  // namespace scslotdecl_test
