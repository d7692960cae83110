// Layouts of declarations read from source: enumerator values, struct and
// class field offsets, virtual slots along the superclass chain, argument
// and local records in a method frame, the narrowing of a typedef's "Vals"
// enum, and the declarations the model refuses with their messages.
#include <gtest/gtest.h>

#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/HostOutputRecorder.h"
#include "support/ScriptCompileFixture.h"
#include "support/SymbolBuilder.h"

namespace {

// Parses declarations from text and checks the records they leave in the type model. A test calls
// ParseText, which opens a fresh compile, and may call ParseMore to add a further source to the
// same table; Messages then gives the errors of the latest parse. The small lookup helpers go from
// names to records through model_, so they see what the current compile declared. Expected
// offsets, sizes and slots are written out as numbers, which makes the tests a record of the
// layout rules.
class DeclLayoutTest : public ScriptCompileFixture {
 protected:
  DeclLayoutTest() {
    system_.Class("Geometry", 0, {});
    system_.Class("blObject", 0, {{"handle", s_.base[scBtInt32]}});  // an authoring class
  }

  INT32 ParseText(const std::string& text, const char* package = nullptr) {
    // Starting afresh is what lets the cases of one test reuse names such as A or S without
    // clashing.
    OpenCompile();
    // The package is opened before parsing so that the declarations fall inside it. Without a name
    // package_ keeps its earlier value.
    if (package) package_ = model_->BeginPackage(package);
    return ParseMore(text);
  }
  // Parses another source into the same table.
  INT32 ParseMore(const std::string& text) {
    const std::string source = Memory(text);
    EXPECT_TRUE(reader_->OpenSource(source.c_str()));
    // Earlier output is dropped so that Messages covers the latest parse alone.
    out_.Clear();
    ScriptParser parser(ScriptParser::kCompileDepth);
    return parser.ParseScript(reader_);
  }
  scSymbol* Table() { return model_->GetTable(scLocLocal); }
  // The messages of the last parse, "(line) text" each.
  std::string Messages() {
    CHAR path[kReaderPathBytes];
    UINT32 line = 0;
    reader_->GetPosition(MakePosition(0, 0), path, &line);
    const std::string prefix = std::string("error: ") + path;
    std::string all;
    // Cuts the word error and the path off the front, so what remains starts at the line number in
    // parentheses, as in "(2) declaration too large". An entry without that prefix, such as a
    // warning, is kept whole and so upsets the comparison.
    for (const std::string& l : out_.lines()) all += l.rfind(prefix, 0) == 0 ? l.substr(prefix.size()) : l;
    return all;
  }
  // A class table on the host that knows blObject as an authoring class.
  void AuthoringClasses() {
    void* out = nullptr;
    ASSERT_EQ(CreateSpClassTable(host(), &out), 0);
    auto* classes = static_cast<spClassTable*>(out);
    host()->SetService(spSvcCLSTAB, classes);  // the host releases it
    classes->Ops()->CreateTable(classes, host()->pool);
    // frObject goes in ahead of blObject, which names it as superclass, while Geometry names none.
    // RefusedDeclarations depends on the difference: deriving from blObject is refused as
    // undefined although system_ declares it, and deriving from Geometry is accepted.
    classes->Ops()->AddClass(classes, spClass::Create(spHandle::Methods(), "frObject", "", 16, nullptr));
    classes->Ops()->AddClass(classes,
                             spClass::Create(spHandle::Methods(), "blObject", "frObject", 20, nullptr));
    classes->Ops()->AddClass(classes, spClass::Create(spHandle::Methods(), "Geometry", "", 24, nullptr));
  }
  SymTok Compound(const char* type) { return model_->GetCompoundSymbol(model_->FindTypeByName(type)); }
  SymField* Member(const char* type, const char* name) {
    return model_->As<SymField>(model_->FindField(Compound(type), name), scTagField);
  }
  SymMethod* Method(const char* cls, const char* name) {
    // Methods are looked up by the token of the name and not by its text, hence the FindName step.
    return model_->As<SymMethod>(model_->FindMethod(Compound(cls), model_->FindName(name)), scTagMethod);
  }
  SymField* Child(SymTok parent, const char* name) {
    // Searches the children of a record, so it serves for a method's arguments and for the locals
    // of a block alike.
    return model_->As<SymField>(model_->FindInChain(model_->GetFirstChild(parent), model_->FindName(name)),
                                scTagField);
  }

  // The token from the latest BeginPackage, compared with what the model later finds by name.
  SymTok package_ = 0;
};

// Members go to the next multiple of their alignment and the total is rounded up. S has a at 0, b
// at 4 and c at 8, ends at 10 and becomes 12 bytes. T has s at 4, q at 16 and, after a gap of one
// byte, r at 20, and ends at 24.
TEST_F(DeclLayoutTest, EnumsStructsAndTypedefs) {
  ASSERT_EQ(ParseText("enum E { A, B = 5, C }\n"
                      "struct S { int8 a; int32 b; int16 c; }\n"
                      "struct T { int16 p; S s; int8 q[3]; int32* r; }\n"
                      "enum XVals { P, Q }\n"
                      "typedef uint8 X;\n"),
            0)
      << Messages();
  EXPECT_EQ(Messages(), "");
  SymTok e = Compound("E");
  EXPECT_EQ(model_->GetEnumValue(e, "A"), 0);
  EXPECT_EQ(model_->GetEnumValue(e, "B"), 5);
  // An enumerator without a value is one more than the one before it, so C follows the explicit 5.
  EXPECT_EQ(model_->GetEnumValue(e, "C"), 6);

  struct Row {
    const char* type;
    const char* field;
    UINT32 offset, size;
  };
  const Row rows[] = {
      {"S", "a", 0, 1},  {"S", "b", 4, 4},  {"S", "c", 8, 2},  {"T", "p", 0, 2},
      {"T", "s", 4, 12}, {"T", "q", 16, 3}, {"T", "r", 20, 4},
  };
  for (const Row& r : rows) {
    SymField* f = Member(r.type, r.field);
    ASSERT_NE(f, nullptr) << r.type << "." << r.field;
    EXPECT_EQ(f->offset, r.offset) << r.type << "." << r.field;
    EXPECT_EQ(f->size, r.size) << r.type << "." << r.field;
  }
  EXPECT_EQ(model_->GetSize(model_->FindTypeByName("S")), 12u);
  EXPECT_EQ(model_->GetSize(model_->FindTypeByName("T")), 24u);

  // typedef X of uint8 narrows the enum XVals to one byte and names it.
  SymTok vals = model_->ResolveType(model_->FindTypeByName("XVals"));
  EXPECT_EQ(model_->GetSize(vals), 1u);
  EXPECT_EQ(model_->GetAlignment(vals), 1u);
  // X resolves to the same token as XVals and not to plain uint8.
  EXPECT_EQ(model_->ResolveType(model_->FindTypeByName("X")), vals);
}

// Sub may declare the final h again because it gives no body, and the method then keeps slot 2.
// RefusedDeclarations has the same case with a body, which is an error.
TEST_F(DeclLayoutTest, ClassFieldsAndVirtualSlots) {
  ASSERT_EQ(ParseText("class Top { int32 a; void f(); void g(); final void h(); int8 pad[32]; }\n"
                      "class Sub : Top { int8 b; void g(); void k(); void h(); int32 c; }\n"
                      "class Deeper : Sub { void k(); void m(); void f(); }\n"
                      "class U { uuid(01234567-89AB-CDEF-0123-456789ABCDEF) }\n"),
            0)
      << Messages();
  EXPECT_EQ(Messages(), "");
  // Fields start after 4 leading bytes. Top is then 4 + 4 + 32 = 40 bytes, and Sub goes on from
  // there: b at 40, c at the next multiple of 4, which is 44, and 48 in all.
  EXPECT_EQ(Member("Top", "a")->offset, 4u);
  EXPECT_EQ(model_->GetSize(model_->FindTypeByName("Top")), 40u);
  EXPECT_EQ(Member("Sub", "b")->offset, 40u);
  EXPECT_EQ(Member("Sub", "c")->offset, 44u);
  EXPECT_EQ(model_->GetSize(model_->FindTypeByName("Sub")), 48u);
  // The final method takes a slot like the other two.
  EXPECT_EQ(model_->GetSlotCount(Compound("Top")), 3u);

  struct Row {
    const char* cls;
    const char* method;
    UINT32 slot;
  };
  const Row rows[] = {
      {"Top", "f", 0},    {"Top", "g", 1},    {"Top", "h", 2},  // in order
      {"Sub", "g", 1},    {"Sub", "h", 2},                      // inherited; final without a body
      {"Sub", "k", 3},                                          // after Top's numSlots
      {"Deeper", "k", 3}, {"Deeper", "f", 0},                   // found up the chain
      {"Deeper", "m", 4},
  };
  for (const Row& r : rows) {
    SymMethod* m = Method(r.cls, r.method);
    ASSERT_NE(m, nullptr) << r.cls << "::" << r.method;
    EXPECT_EQ(m->index, r.slot) << r.cls << "::" << r.method;
    // The parent is the class that holds the declaration, even when the slot was inherited.
    EXPECT_EQ(m->parent, Compound(r.cls)) << r.cls << "::" << r.method;
  }
  // Sub adds k to Top's three slots and Deeper adds m to Sub's four; redeclared methods reuse the
  // slot they already have.
  EXPECT_EQ(model_->GetSlotCount(Compound("Sub")), 4u);
  EXPECT_EQ(model_->GetSlotCount(Compound("Deeper")), 5u);
  GUID guid;
  ASSERT_TRUE(model_->GetUuid(Compound("U"), &guid));
  // Data1 is the first group of the uuid read as one 32-bit number.
  EXPECT_EQ(guid.Data1, 0x01234567u);
}

TEST_F(DeclLayoutTest, MethodFrames) {
  ASSERT_EQ(
      ParseText(
          "void f(int8 a, float b, int32 c, float d) { int32 x; int8 y; x = c; { int16 z; int32 w; } }"),
      0)
      << Messages();
  SymMethod* m = model_->As<SymMethod>(reader_->lastMethod, scTagMethod);
  ASSERT_NE(m, nullptr);
  SymBlock* args = model_->As<SymBlock>(m->args, scTagArgs);
  ASSERT_NE(args, nullptr);
  // Four leading bytes and one word per argument make 4 + 4 * 4 = 20. The int8 argument fills a
  // whole word too, so b starts at 8.
  EXPECT_EQ(args->size, 20u);
  EXPECT_EQ(args->count, 4u);
  EXPECT_EQ(Child(m->args, "a")->offset, 4u);
  EXPECT_EQ(Child(m->args, "b")->offset, 8u);
  EXPECT_EQ(Child(m->args, "d")->offset, 16u);
  // The flags have one bit per argument position: b is argument 1 and d is argument 3, hence the
  // shifts by 1 and by 3.
  EXPECT_EQ(m->flags & symmFloatArgMask, (symmFloatArg0 << 1) | (symmFloatArg0 << 3));
  // Locals continue where the arguments end, at 20. The one byte of y at 24 brings the frame to
  // 25, which is rounded up to 28.
  EXPECT_EQ(Child(m->locals, "x")->offset, 20u);
  EXPECT_EQ(Child(m->locals, "y")->offset, 24u);
  EXPECT_EQ(m->frameSize, 28u);

  // Entering the nested block lays it out after the outer one and raises
  // the frame.
  ParseNode* inner = WordNode(m->body)->child->next;
  SymTok innerBlock = tree_->GetBlockRecord(inner);
  ASSERT_TRUE(model_->AttachBlock(m->locals, innerBlock));
  // The outer frame ended at 28, so z starts there, w is aligned from 30 up to 32, and the frame
  // grows to 36.
  EXPECT_EQ(Child(innerBlock, "z")->offset, 28u);
  EXPECT_EQ(Child(innerBlock, "w")->offset, 32u);
  // Fetched again from its token, so that the frame size is read from the record as it stands
  // after AttachBlock.
  m = model_->As<SymMethod>(reader_->lastMethod, scTagMethod);
  EXPECT_EQ(m->frameSize, 36u);
}

// The size rows go past what a positive 32-bit number holds: 0x40000000 + 0x40000000 is
// 0x80000000, one more than 0x7FFFFFFF. The sum is reached by two arrays in a struct, by two
// nested structs, and by a superclass with its subclass, so all three paths need the limit.
TEST_F(DeclLayoutTest, RefusedDeclarations) {
  struct Case {
    const char* source;
    // An empty string means the source is accepted, as for the class derived from Geometry.
    const char* messages;
  };
  const Case cases[] = {
      {"class Top { final void h(); }\nclass Sub : Top { void h() { } }",
       "(2) method h is final, cannot be overridden\n"},
      {"enum E { A }\nclass D : E { int32 x; }", "(2) superclass E is not a class\n"},
      {"class A { }\nclass B : A { }\nclass A : B { }", "(3) class A cannot derive from itself\n"},
      {"class A : A { }", "(1) class A cannot derive from itself\n"},
      {"class S : blObject { int32 x; }", "(1) superclass blObject is undefined\n"},
      {"class S : Geometry { int32 x; }", ""},  // an engine class that is not an authoring one
      {"struct Big { int32 a[0x7FFFFFFF]; }", "(1) declaration too large\n"},
      {"struct Two { int8 a[0x40000000]; int8 b[0x40000000]; }", "(1) declaration too large\n"},
      {"struct Half { int8 a[0x40000000]; }\nstruct Two { Half x; Half y; }", "(2) declaration too large\n"},
      {"class C { int8 a[0x40000000]; }\nclass D : C { int8 b[0x40000000]; }", "(2) declaration too large\n"},
  };
  // Installed before the first parse, since the rows deriving from blObject and Geometry depend on
  // what this table says of them.
  AuthoringClasses();
  for (const Case& c : cases) {
    // The parser's result is ignored because the list mixes accepted and refused sources; the
    // messages decide.
    ParseText(c.source);
    EXPECT_EQ(Messages(), c.messages) << c.source;
  }
}

TEST_F(DeclLayoutTest, PackagesKeptAndDiscarded) {
  // A kept package ends at the table's last word.
  ASSERT_EQ(ParseText("class K { int32 x; void f() { x = 1; } }", "kept"), 0) << Messages();
  model_->EndPackage(TRUE);
  EXPECT_EQ(model_->openPackage, 0u);
  auto* kept = model_->As<SymPackage>(package_, scTagPackage);
  ASSERT_NE(kept, nullptr);
  // The table's index is the next free word, so the last one in use is index - 1.
  EXPECT_EQ(kept->rangeEnd, MakeSymTok(scLocLocal, Table()->index - 1));
  EXPECT_EQ(model_->FindPackage(model_->FindName("kept")), package_);
  EXPECT_EQ(model_->PackageOf(Compound("K")), package_);
  auto* f = Method("K", "f");
  ASSERT_NE(f, nullptr);
  // Once the package is kept, the method no longer refers to a body.
  EXPECT_EQ(f->body, 0u);

  // A discarded one takes its records and names with it: the fixed source
  // then declares the same names again.
  ParseText("class P { int32 x; void f() { } }\nstruct Q { int32 y; }\nclass P { int32 z; }", "broken");
  // The error leaves the package open with P and Q already entered, which is the state EndPackage
  // has to undo.
  EXPECT_EQ(Messages(), "(3) class P is multiply defined\n");
  // Noted before discarding: the table must shrink back to exactly the package's own word, so the
  // package record goes along with its contents.
  const UINT32 word = SymWordOf(package_);
  model_->EndPackage(FALSE);
  EXPECT_EQ(model_->openPackage, 0u);
  EXPECT_EQ(Table()->index, word);
  EXPECT_EQ(model_->FindTypeByName("P"), 0u);
  EXPECT_EQ(model_->FindTypeByName("Q"), 0u);
  EXPECT_EQ(model_->FindPackage(model_->FindName("broken")), 0u);
  package_ = model_->BeginPackage("fixed");
  // ParseMore and not ParseText, which would open a new compile and so prove nothing about names
  // freed in this one.
  ASSERT_EQ(ParseMore("class P { int32 x; void f() { } }\nstruct Q { int32 y; }"), 0) << Messages();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Member("P", "x")->offset, 4u);
  model_->EndPackage(TRUE);
  EXPECT_EQ(model_->FindPackage(model_->FindName("fixed")), package_);
}

TEST_F(DeclLayoutTest, MembersAddedAndRemoved) {
  ASSERT_EQ(ParseText("class Q { int32 x; }"), 0) << Messages();
  SymTok cls = Compound("Q");
  SymTok first = model_->NewMethod(model_->AddName("cue1"), model_->baseTypes[scBtVoid], 0);
  SymTok second = model_->NewMethod(model_->AddName("cue2"), model_->baseTypes[scBtVoid], 0);
  // Links the two methods into one chain, so that AddMembers and RemoveMembers can take both
  // through its head.
  SymTok chain = model_->AppendSymbols(first, second);
  EXPECT_EQ(model_->AddMembers(cls, chain), 2u);
  // Both methods received a slot by being added, without passing through the parser.
  EXPECT_EQ(model_->GetSlotCount(cls), 2u);
  EXPECT_EQ(model_->GetParent(second), cls);
  EXPECT_EQ(model_->FindMethod(cls, model_->FindName("cue2")), second);
  // Removal has to undo what adding did: the method list, both counts and the parent return to
  // zero.
  model_->RemoveMembers(cls, chain);
  auto* c = model_->As<SymClass>(cls, scTagClass);
  EXPECT_EQ(c->methods, 0u);
  EXPECT_EQ(c->numMethods, 0u);
  EXPECT_EQ(c->numSlots, 0u);
  EXPECT_EQ(model_->GetParent(first), 0u);
}

}  // namespace
