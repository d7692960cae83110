// Symbol and value access of a stopped frame over the symbol tables the
// engine's compiler made: members of a class from its topmost base class
// inward, locals from the outermost block inward, kinds through typedefs,
// engine objects known by their block headers (and plain pointers when the
// header is missing or unreadable), and string ids resolved through the
// pool's string tables.
#include "rarir/FrameRarir.h"

#include <string>
#include <vector>

#include "rarir/EngineMemory.h"
#include "rarir/StoppedProbe.h"

namespace {

class FrameRarirTest : public StoppedProbe {
 protected:
  FrameRarir Frame() const { return FrameRarir(probe_.System(), nullptr, probe_.Local(), inner_, frame_); }

  std::vector<std::string> Members(const FrameRarir& f, SymTok scope) const {
    std::vector<std::string> names;
    CHAR name[kSymbolNameChars];
    for (SymTok m = f.FirstMember(scope); m && names.size() < 200; m = f.NextMember(scope, m)) {
      f.GetSymbolName(m, name, sizeof(name));
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(FrameRarirTest, BaseClassFieldsComeFirst) {
  const FrameRarir f = Frame();
  const std::vector<std::string> names = Members(f, probeClass_);
  ASSERT_GE(names.size(), 10u);
  EXPECT_EQ(names.front(), "hName");  // Object's first field, the topmost class with fields
  const std::vector<std::string> own(names.end() - 9, names.end());
  const std::vector<std::string> expected = {"held", "count", "flag",  "ch",   "nul",
                                             "pos",  "obj",   "other", "label"};
  EXPECT_EQ(own, expected);
  // The base's own members end where its class's do.
  const std::vector<std::string> base = Members(f, probe_.Class("ProbeBase"));
  EXPECT_EQ(base.back(), "held");
  EXPECT_EQ(base.size(), names.size() - 8);
}

TEST_F(FrameRarirTest, OuterBlockLocalsComeFirst) {
  const FrameRarir f = Frame();
  EXPECT_EQ(Members(f, inner_), (std::vector<std::string>{"outerLocal", "innerLocal"}));
  const auto* method = static_cast<SymMethod*>(probe_.Record(run_));
  EXPECT_EQ(Members(f, method->locals), std::vector<std::string>{"outerLocal"});
  EXPECT_EQ(Members(f, method->args), std::vector<std::string>{"arg"});
  EXPECT_EQ(f.FirstMember(run_), 0u);  // a method is no scope of members
  EXPECT_NE(f.FindField("innerLocal", inner_), 0u);
  EXPECT_EQ(f.FindField("arg", inner_), 0u);
  EXPECT_EQ(f.FindField("count", inner_), 0u);
  EXPECT_EQ(f.EnclosingOfTag(inner_, scTagMethod), run_);
  EXPECT_EQ(f.EnclosingOfTag(inner_, scTagClass), probeClass_);
}

TEST_F(FrameRarirTest, KindsFollowTypedefs) {
  const FrameRarir f = Frame();
  struct Case {
    const char* field;
    INT32 kind;
  };
  const Case cases[] = {
      {"hName", symSTRING},  // objName, a typedef of strHandle, a typedef of string
      {"held", symINT32},   {"count", symINT32}, {"flag", symBOOLEAN},  {"ch", symUINT8},
      {"pos", symARRAY},    {"obj", symSTRUCT},  {"other", symPOINTER}, {"label", symSTRING},
  };
  for (const Case& c : cases) {
    const SymTok field = f.FindField(c.field, probeClass_);
    ASSERT_NE(field, 0u) << c.field;
    EXPECT_EQ(f.ResolveKind(field), c.kind) << c.field;
  }
  EXPECT_EQ(f.ResolveKind(0), symVOID);
  EXPECT_EQ(f.ResolveKind(run_), symINT32);   // a method's type is its result's
  EXPECT_EQ(f.ResolveKind(inner_), symVOID);  // a block has no type
  const SymTok outer = probe_.Local()->Ops()->FindToken(probe_.Local(), "ProbeOuter", scTagStruct);
  EXPECT_EQ(f.GetClassOf(f.FindField("obj", probeClass_)), outer);
  EXPECT_EQ(f.GetClassOf(f.FindField("count", probeClass_)), 0u);
}

TEST_F(FrameRarirTest, TokensOfNoTableResolveToNothing) {
  const FrameRarir f = Frame();
  const SymTok sameWordElsewhere = 0xC0000000u | SymWordOf(probeClass_);
  EXPECT_EQ(f.GetSymbol(sameWordElsewhere), nullptr);
  EXPECT_EQ(f.GetSymbol(0), nullptr);
  CHAR name[16] = "x";
  f.GetSymbolName(sameWordElsewhere, name, sizeof(name));
  EXPECT_STREQ(name, "");
  // A global token without a global table.
  EXPECT_EQ(f.GetSymbol(MakeSymTok(scLocGlobal, SymWordOf(probeClass_))), nullptr);
  EXPECT_NE(f.GetSymbol(probeClass_), nullptr);
}

TEST_F(FrameRarirTest, EngineObjectsShowTheirClassAndOtherPointersTheirDeclaredType) {
  const FrameRarir f = Frame();
  const SymTok other = f.FindField("other", probeClass_);
  const SymTok base = probe_.Class("ProbeBase");
  EXPECT_EQ(f.ObjectClass(EngineAddress(self_)), probeClass_);
  EXPECT_EQ(f.ObjectClass(EngineAddress(other_)), base);
  // The actual class of the object the pointer holds.
  EXPECT_EQ(f.GetPointedType(other, EngineAddress(self_)), probeClass_);

  // A block without the engine's magic before the pointer, and a pointer
  // whose 20 bytes before it are not readable: plain pointers of the
  // declared type, the pointer type's target.
  auto* plain = static_cast<UINT8*>(platform::LowAlloc(64));
  ASSERT_NE(plain, nullptr);
  const UINT32 noMagic = EngineAddress(plain + 24);
  for (UINT32 unreadable : {noMagic, 0x100u, 0u, 0xFFFFFFF0u}) {
    EXPECT_EQ(f.ObjectClass(unreadable), 0u) << unreadable;
    const SymTok target = f.GetPointedType(other, unreadable);
    EXPECT_NE(target, 0u);
    EXPECT_EQ(f.GetClassOf(target), base);
  }
  platform::LowFree(plain);
  EXPECT_EQ(f.GetPointedType(f.FindField("count", probeClass_), 0x100u), 0u);
}

TEST_F(FrameRarirTest, StringIdsResolveThroughThePoolsStringTables) {
  const FrameRarir f = Frame();
  CHAR text[kSymbolNameChars];
  f.ReadString(probeClass_, label_, text, sizeof(text));
  EXPECT_STREQ(text, "Bob");
  // A local's owners lead to the class too; the object is the frame's first word.
  f.ReadString(f.FindField("innerLocal", inner_), label_, text, sizeof(text));
  EXPECT_STREQ(text, "Bob");
  f.ReadString(probeClass_, label_, text, 3);
  EXPECT_STREQ(text, "Bo");

  struct Case {
    UINT32 id;
    const char* why;
  };
  const Case empty[] = {
      {0, "no string"},
      {label_ & 0xFFFFFu, "an id at or below 0xFFFFF names no loaded table"},
      {0x000FFFFFu, "likewise"},
      {0xFFF00000u | (label_ & 0xFFFFFu), "a table index beyond the pool table"},
      {(label_ & 0xFFF00000u) | 0xFFFFFu, "an index beyond the string table"},
      {(label_ & 0xFFF00000u) | 1u, "an index inside the bucket heads"},
  };
  for (const Case& c : empty) {
    std::strcpy(text, "x");
    f.ReadString(probeClass_, c.id, text, sizeof(text));
    EXPECT_STREQ(text, "") << c.why;
  }
  // Without an object in the frame nothing is read.
  const UINT32 saved = frame_[0];
  frame_[0] = 0x100;
  f.ReadString(probeClass_, label_, text, sizeof(text));
  EXPECT_STREQ(text, "");
  frame_[0] = saved;
}

// Symbol tables come from content: chains that loop end the walks.
TEST_F(FrameRarirTest, ChainsThatLoopEnd) {
  const FrameRarir f = Frame();
  const SymTok base = probe_.Class("ProbeBase");
  auto* baseClass = static_cast<SymClass*>(probe_.Record(base));
  auto* held = probe_.Field(base, "held");
  const SymTok savedSuper = baseClass->super;
  const SymTok savedNext = held->next;
  baseClass->super = probeClass_;  // Probe : ProbeBase : Probe ...
  EXPECT_EQ(f.FindField("missing", probeClass_), 0u);
  EXPECT_NE(f.FindField("label", probeClass_), 0u);
  baseClass->super = savedSuper;

  held->next = baseClass->child;  // held, the base's one field, is its own sibling
  EXPECT_EQ(f.FindField("missing", base), 0u);
  held->next = savedNext;

  // A block that encloses itself, and a typedef of itself.
  auto* block = probe_.Record(inner_);
  const SymTok savedParent = block->parent;
  block->parent = inner_;
  EXPECT_NE(f.FirstMember(inner_), 0u);
  EXPECT_EQ(f.FindField("missing", inner_), 0u);
  block->parent = savedParent;
  auto* count = probe_.Field(probeClass_, "count");
  const SymTok savedType = count->type;
  const UINT32 savedTag = count->tag;
  const SymTok countToken = f.FindField("count", probeClass_);
  count->tag = scTagTypedef;
  count->type = countToken;
  EXPECT_EQ(f.GetTypeOf(countToken), 0u);
  count->tag = savedTag;
  count->type = savedType;
}

TEST_F(FrameRarirTest, ValuesAreReadWithTheirKindsWidths) {
  UINT32* words = static_cast<UINT32*>(platform::LowAlloc(8));
  ASSERT_NE(words, nullptr);
  words[0] = 0x8081F0FEu;
  const UINT32 at = EngineAddress(words);
  struct Case {
    INT32 kind;
    UINT32 value;
  };
  const Case cases[] = {
      {symINT8, 0xFFFFFFFEu},  {symUINT8, 0xFEu},       {symINT16, 0xFFFFF0FEu},  {symUINT16, 0xF0FEu},
      {symINT32, 0x8081F0FEu}, {symFLOAT, 0x8081F0FEu}, {kThisKind, 0x8081F0FEu}, {symSTRUCT, at},
      {symARRAY, at},          {symVOID, 77u},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameRarir::ReadValue(c.kind, at, 77u), c.value) << c.kind;
  EXPECT_EQ(FrameRarir::ReadValue(symINT32, 0x100u, 77u), 0u);
  platform::LowFree(words);
}

}  // namespace
