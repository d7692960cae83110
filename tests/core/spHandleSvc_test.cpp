// The handle service: handles copied once per operation, fix-ups, releasing
// any handle, binding loaded objects to their classes by name, storing the
// class name, and the fields a script class adds to its built-in base.
#include "core/kernel/spHandleSvc.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "engine/EngineConfiguration.h"
#include "spHandleTestKit.h"

namespace {

class spHandleSvcTest : public ::testing::Test {
 protected:
  HandleHost h;
  Pool* from = h.NewPool();
  Pool* to = h.NewPool();
  CopyArgs args{};

  void SetUp() override {
    args.toPool = to;
    args.hBinds = NewArray(uArrayClassDesc(), to, 64, 8, 0);
    args.hFixups = NewArray(uArrayClassDesc(), to, 64, 8, 0);
  }

  // A block as a pool image leaves it: an engine object of size bytes whose
  // class is not bound yet.
  spHandle* LoadedObject(UINT32 size) {
    auto* o = static_cast<spHandle*>(from->vtbl->Alloc(from, size, 0));
    BlockHeader(o)->flags |= mmfObject;
    return o;
  }
  spClass* Registered(const CHAR* name, UINT32 size, UINT32 flags = 0) {
    spClass* cls = MakeTestClass(name, spHandleClass(), size, {}, nullptr, flags);
    h.classes()->Ops()->AddClass(h.classes(), cls);
    return cls;
  }
};

TEST_F(spHandleSvcTest, FactoryMakesAPlainServiceInTheHostPool) {
  spHandleSvc* svc = h.handles();
  EXPECT_EQ(svc->refCount, 1u);
  EXPECT_EQ(OwnerOf(svc), h.host()->pool.get());
  EXPECT_EQ(BlockHeader(svc)->size, 12u);
  EXPECT_EQ(h.ops()->GetInst(svc), h.host());
  EXPECT_EQ(AuthoringFactoryTable().factory[spSvcHANDLE], CreateSpHandleSvc);
}

TEST_F(spHandleSvcTest, CopyHandleCopiesEachHandleOncePerOperation) {
  spClass* cls = MakeTestClass("TLeaf", spHandleClass(), 8, {});
  spHandle* leaf = NewObject(cls, from);
  Word(leaf, 4) = 77;
  auto* first = static_cast<spHandle*>(h.ops()->CopyHandle(h.handles(), leaf, &args));
  auto* second = static_cast<spHandle*>(h.ops()->CopyHandle(h.handles(), leaf, &args));
  EXPECT_EQ(first, second);
  EXPECT_EQ(OwnerOf(first), to);
  EXPECT_EQ(Refs(first), 2);
  EXPECT_EQ(Word(first, 4), 77u);
  EXPECT_EQ(h.ops()->FindCopy(h.handles(), leaf, &args), first);

  // A plain block is copied into the target pool and recorded too.
  void* block = from->vtbl->Alloc(from, 12, FourCC("data"));
  void* copy = h.ops()->CopyHandle(h.handles(), block, &args);
  EXPECT_EQ(OwnerOf(copy), to);
  EXPECT_EQ(BlockHeader(copy)->tag, FourCC("data"));
  EXPECT_EQ(h.ops()->FindCopy(h.handles(), block, &args), copy);
  EXPECT_EQ(h.ops()->CopyHandle(h.handles(), block, &args), copy);
  EXPECT_EQ(Refs(copy), 2);
  EXPECT_EQ(h.ops()->FindCopy(h.handles(), NewObject(cls, from), &args), nullptr);
}

TEST_F(spHandleSvcTest, FixupsPointAtCopiesOrBecomeNull) {
  spClass* cls = MakeTestClass("TLinks", spHandleClass(), 16, {});
  spHandle* source = NewObject(cls, to);
  spHandle* copied = NewObject(cls, to);
  spHandle* notCopied = NewObject(cls, to);
  spHandle* elsewhere = NewObject(cls, from);
  spHandle* holder = NewObject(cls, to);
  Word(holder, 4) = LowWord(source);
  Word(holder, 8) = LowWord(notCopied);
  Word(holder, 12) = LowWord(elsewhere);  // another pool: not recorded
  for (INT32 offset : {4, 8, 12}) h.ops()->AddFixup(h.handles(), holder, offset, &args);
  EXPECT_EQ(args.hFixups->GetNumElements(), 2);
  spHandleSvc::AddBind(&args, source, copied);
  h.ops()->ApplyFixups(h.handles(), &args);
  EXPECT_EQ(Word(holder, 4), LowWord(copied));
  EXPECT_EQ(Word(holder, 8), 0u);
  EXPECT_EQ(Word(holder, 12), LowWord(elsewhere));
}

TEST_F(spHandleSvcTest, FreeHandleReleasesObjectsAndBlocks) {
  static std::vector<spHandle*> disposed;
  static const spHandleMethods* recording =
      TestMethods([](spHandleMethods& t) { t.Dispose = [](spHandle* self) { disposed.push_back(self); }; });
  disposed.clear();  // kept from an earlier run of the test
  spClass* cls = MakeTestClass("TFreed", spHandleClass(), 8, {}, recording);
  spHandle* o = NewObject(cls, from);
  void* block = from->vtbl->Alloc(from, 8, 0);
  from->vtbl->AddRefBlock(from, block);
  EXPECT_EQ(h.ops()->FreeHandle(h.handles(), block), 1u);
  EXPECT_EQ(h.ops()->FreeHandle(h.handles(), o), 0u);
  EXPECT_EQ(disposed, std::vector<spHandle*>{o});
  EXPECT_EQ(h.ops()->FreeHandle(h.handles(), nullptr), 0u);
}

TEST_F(spHandleSvcTest, BindClassByNameChecksTheName) {
  spClass* fixed = Registered("TFixed", 16);
  spClass* variable = Registered("TVariable", 12, spfVariable);

  spHandle* o = LoadedObject(16);
  EXPECT_EQ(RaisedCode([&] { spHandleSvc::BindClassNamed(h.handles(), o, from, "TFixed"); }), exErrNone);
  EXPECT_EQ(o->GetClass(), fixed);
  EXPECT_EQ(o->vtbl.get(), fixed->MethodTable());

  struct Case {
    const CHAR* name;
    UINT32 size;
    INT32 code;
  };
  const Case cases[] = {
      {"TFixed", 20, exErrFileCorrupt},    // another instance size
      {"TVariable", 40, exErrNone},        // an array may be longer than its class
      {"TVariable", 8, exErrFileCorrupt},  // but never shorter
      {"TNowhere", 16, exErrClassMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spHandle* b = LoadedObject(c.size);
    EXPECT_EQ(RaisedCode([&] { spHandleSvc::BindClassNamed(h.handles(), b, from, c.name); }), c.code);
    EXPECT_EQ(b->GetClass(), c.code ? nullptr : variable);
  }
  // The handler reads the name as the message.
  CHAR message[64] = "";
  spHandle* missing = LoadedObject(4);
  exTRY {
    spHandleSvc::BindClassNamed(h.handles(), missing, from, "TNowhere");
    exPopTry(FALSE);
  }
  exCATCH {
    exGetErrorMessage(message, sizeof(message));
    exPopTry(FALSE);
  }
  exEND
  EXPECT_STREQ(message, "TNowhere");

  // The pool's root 0 is bound as "StrTable" whatever its tag says.
  spClass* strTable = Registered("StrTable", 24, spfVariable);
  spHandle* root = LoadedObject(24);
  from->root0 = reinterpret_cast<StrTable*>(root);
  EXPECT_EQ(h.ops()->BindClassByName(h.handles(), root, from), root);
  EXPECT_EQ(root->GetClass(), strTable);
}

TEST_F(spHandleSvcTest, StoreClassNameClearsTheMethodTable) {
  spClass* cls = MakeTestClass("TStored", spHandleClass(), 8, {});
  StrTable* table = StrTableOfPool(from);
  strHandle name = 0;
  table->Ops()->Add(table, "TStored", &name);
  spHandle* o = NewObject(cls, from);
  EXPECT_EQ(h.ops()->StoreClassName(h.handles(), o, table), cls);
  EXPECT_EQ(o->vtbl.get(), nullptr);
  EXPECT_EQ(BlockHeader(o)->tag, name);
  // A name the table lacks, or no table: no handle.
  spClass* unnamed = MakeTestClass("TUnnamed", spHandleClass(), 8, {});
  spHandle* other = NewObject(unnamed, from);
  EXPECT_EQ(h.ops()->StoreClassName(h.handles(), other, table), unnamed);
  EXPECT_EQ(BlockHeader(other)->tag, 0u);
  spHandle* third = NewObject(cls, from);
  h.ops()->StoreClassName(h.handles(), third, nullptr);
  EXPECT_EQ(BlockHeader(third)->tag, 0u);
}

TEST_F(spHandleSvcTest, BindClassByNameReadsTheNameFromThePoolsTable) {
  spClass* fixed = Registered("TFixed", 16);
  spClass* sprite = Registered("mdSprite", 16);
  StrTable* table = StrTableOfPool(from);
  auto tagged = [&](const CHAR* name) {
    spHandle* o = LoadedObject(16);
    strHandle handle = 0;
    table = table->Ops()->Add(table, name, &handle);
    BlockHeader(o)->tag = handle & strIndexMask;  // an image keeps no pool bits
    return o;
  };
  spHandle* o = tagged("TFixed");
  EXPECT_EQ(h.ops()->BindClassByName(h.handles(), o, from), o);
  EXPECT_EQ(o->GetClass(), fixed);
  spHandle* s = tagged("Sprite");  // the stored name of mdSprite
  h.ops()->BindClassByName(h.handles(), s, from);
  EXPECT_EQ(s->GetClass(), sprite);
  // A tag that names no text of the table reads as an empty name.
  spHandle* lost = LoadedObject(16);
  BlockHeader(lost)->tag = 5;
  EXPECT_EQ(RaisedCode([&] { h.ops()->BindClassByName(h.handles(), lost, from); }), exErrClassMissing);
  EXPECT_EQ(lost->GetClass(), nullptr);
}

TEST_F(spHandleSvcTest, OwnFieldsOfScriptClasses) {
  spClass* base = MakeTestClass("TBuiltin", spHandleClass(), 8, {}, nullptr, spfBuiltin);
  // Adds 12 bytes: an object pointer first, then two plain words.
  spClass* script = MakeTestClass("TScript", base, 20, {PointerEntry(8)});
  spClass* huge = MakeTestClass("THuge", base, 308, {});
  spClass* loose = MakeTestClass("TLoose", nullptr, 20, {});  // no built-in class in its chain
  spHandle* o = NewObject(script, from);
  spHandle* target = NewObject(script, from);
  Word(o, 4) = 1;
  Word(o, 8) = LowWord(target);
  const UINT32 source[3] = {0xAAAA, 0xBBBB, 0xCCCC};

  EXPECT_EQ(h.ops()->GetOwnFieldsSize(h.handles(), o), 12);
  EXPECT_EQ(h.ops()->GetOwnFieldsSize(h.handles(), NewObject(loose, from)), 0);
  h.ops()->SetOwnFields(h.handles(), o, source, 4);
  EXPECT_EQ(Word(o, 8), LowWord(target));
  EXPECT_EQ(Word(o, 12), 0u);
  h.ops()->SetOwnFields(h.handles(), o, source, 100);
  EXPECT_EQ(Word(o, 4), 1u);
  EXPECT_EQ(Word(o, 8), LowWord(target));
  EXPECT_EQ(Word(o, 12), 0xBBBBu);
  EXPECT_EQ(Word(o, 16), 0xCCCCu);
  UINT32 out[4] = {};
  h.ops()->GetOwnFields(h.handles(), o, out, 8);
  EXPECT_EQ(out[0], LowWord(target));
  EXPECT_EQ(out[1], 0xBBBBu);
  EXPECT_EQ(out[2], 0u);

  // 300 added bytes are more than the buffer: nothing is written.
  spHandle* big = NewObject(huge, from);
  std::vector<UINT8> ones(300, 0xFF);
  h.ops()->SetOwnFields(h.handles(), big, ones.data(), 300);
  EXPECT_EQ(Word(big, 8), 0u);
  EXPECT_EQ(Word(big, 304), 0u);
}

}  // namespace
