// The parser: its token numbers against scTokens.h; expressions at every
// precedence level and association, read back from the nodes; golden dumps
// of statements typed from the node table; one table of sources and the
// messages they give (method kinds in scripts and declaration files,
// multiply defined names, refused and ignored keywords, the cue form, the
// stack's depth); and the set-up failures.
#include "script/ScriptParser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/ScriptGrammar.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/ByteStream.h"
#include "support/HostOutputRecorder.h"
#include "support/ScriptCompileFixture.h"
#include "support/ScriptParserCases.h"
#include "support/SymbolBuilder.h"

namespace {

// bison's token kinds are the reader's token numbers.
TEST(ScriptParserTokens, NumbersAreTheReadersOwn) {
  struct Row {
    INT32 parser, reader;
  };
  // clang-format off
  const Row rows[] = {
    {PT_YYEOF, tkEnd},                 {PT_ERROR_TOKEN, tkError},
    {PT_IDENTIFIER, tkIdentifier},     {PT_TYPE_NAME, tkTypeName},
    {PT_INTEGER_CONSTANT, tkIntegerConstant}, {PT_FLOAT_CONSTANT, tkFloatConstant},
    {PT_STRING_CONSTANT, tkStringConstant},
    {PT_MUL_ASSIGN, tkMulAssign},      {PT_DIV_ASSIGN, tkDivAssign},   {PT_MOD_ASSIGN, tkModAssign},
    {PT_ADD_ASSIGN, tkAddAssign},      {PT_SUB_ASSIGN, tkSubAssign},   {PT_SHL_ASSIGN, tkShlAssign},
    {PT_SHR_ASSIGN, tkShrAssign},      {PT_USHR_ASSIGN, tkUshrAssign}, {PT_AND_ASSIGN, tkAndAssign},
    {PT_XOR_ASSIGN, tkXorAssign},      {PT_OR_ASSIGN, tkOrAssign},
    {PT_ATTR, tkAttr},                 {PT_BOOLEAN, tkBoolean},        {PT_BREAK, tkBreak},
    {PT_CASE, tkCase},                 {PT_CLASS, tkClass},            {PT_CONST, tkConst},
    {PT_CONTINUE, tkContinue},         {PT_DEFAULT, tkDefault},        {PT_DO, tkDo},
    {PT_ELSE, tkElse},                 {PT_ENUM, tkEnum},              {PT_FINAL, tkFinal},
    {PT_FLOAT, tkFloat},               {PT_FOR, tkFor},                {PT_FRIEND, tkFriend},
    {PT_IF, tkIf},                     {PT_IMPORT, tkImport},          {PT_INCLUDE, tkInclude},
    {PT_INLINE, tkInline},             {PT_INSTANCEOF, tkInstanceof},  {PT_INT16, tkInt16},
    {PT_INT32, tkInt32},               {PT_INT8, tkInt8},              {PT_INTERFACE, tkInterface},
    {PT_NONVIRTUAL, tkNonvirtual},     {PT_NULL_, tkNull},
    {PT_DEC, tkDec},                   {PT_EQ, tkEq},                  {PT_GE, tkGe},
    {PT_INC, tkInc},                   {PT_AND_AND, tkAndAnd},         {PT_LE, tkLe},
    {PT_OR_OR, tkOrOr},                {PT_NE, tkNe},                  {PT_SHL, tkShl},
    {PT_SHR, tkShr},                   {PT_USHR, tkUshr},
    {PT_PRIVATE, tkPrivate},           {PT_PROTECTED, tkProtected},    {PT_PUBLIC, tkPublic},
    {PT_RETURN, tkReturn},             {PT_SIZEOF, tkSizeof},          {PT_SOURCEFILE, tkSourcefile},
    {PT_STATIC, tkStatic},             {PT_STRING, tkString},          {PT_STRUCT, tkStruct},
    {PT_SUPER, tkSuper},               {PT_SWITCH, tkSwitch},          {PT_THIS, tkThis},
    {PT_TYPEDEF, tkTypedef},           {PT_UINT16, tkUint16},          {PT_UINT32, tkUint32},
    {PT_UINT8, tkUint8},               {PT_UUID, tkUuid},              {PT_VIRTUAL, tkVirtual},
    {PT_VOID, tkVoid},                 {PT_WHILE, tkWhile},
  };
  // clang-format on
  for (const Row& r : rows) EXPECT_EQ(r.parser, r.reader);
  EXPECT_EQ(std::size(rows), 2u + 5u + 11u + 26u + 11u + 20u);
}

class ScriptParserTest : public ScriptCompileFixture {
 protected:
  ScriptParserTest() {
    // The engine classes and typedefs a cue method names.
    system_.Class("Geometry", 0, {});
    system_.Typedef("pVOID", s_.base[scBtPointerToVoid]);
  }

  // Parses a source (an engine path, or a text in memory when it begins
  // with '#') into a fresh pool with its own Local table over the System.
  INT32 Parse(const std::string& source, ScriptParser* parser = nullptr) {
    OpenCompile();
    EXPECT_TRUE(reader_->OpenSource(source.c_str())) << source;
    source_ = source;
    out_.Clear();
    ScriptParser own(ScriptParser::kCompileDepth);
    return (parser ? parser : &own)->ParseScript(reader_);
  }
  INT32 ParseText(const std::string& text) { return Parse(Memory(text)); }

  // The messages of the last parse, each "(line) text" without the prefix
  // and the source's path.
  std::string Messages() {
    std::string all;
    const std::string prefix = "error: " + Path();
    for (const std::string& line : out_.lines())
      all += line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
    return all;
  }
  std::string Path() {
    CHAR path[kReaderPathBytes];
    UINT32 line = 0;
    reader_->GetPosition(MakePosition(0, 0), path, &line);
    return path;
  }

  // The body of the last method defined.
  ParseNode* Body() {
    SymMethod* m = model_->As<SymMethod>(reader_->lastMethod, scTagMethod);
    return m ? WordNode(m->body) : nullptr;
  }
  std::string Dump(const ParseNode* node) {
    ByteStream out;
    tree_->Dump(node, &out);
    return std::string(out.bytes.begin(), out.bytes.end());
  }
  std::string Name(SymStr name) { return name ? model_->NameText(name) : "(none)"; }

  std::string source_;
};

// An expression tree read back from the nodes as a prefix form: "(op a b)"
// with the operator's text, "(? t a b)" for if else, "(u- a)" and "(post++ a)"
// for one-operand operators, "(. obj name)", "([] a i)", "(call f args…)",
// "(cast type a)", "(isa a Type)".
class Prefix {
 public:
  explicit Prefix(TypeModel* m) : m_(m) {}

  std::string Of(const ParseNode* n) {
    if (!n) return "_";
    switch (n->kind) {
      case pnInteger:
        return std::to_string(static_cast<INT32>(n->w(5)));
      case pnString:
        return "\"\"";
      case pnQualid:
        return Name(n->child->w(5));
      case pnThis:
        return "this";
      case pnSuper:
        return "super";
      case pnNull:
        return "null";
      case pnBinop:
      case pnAssign:
        return "(" + Op(n->w(5)) + " " + Of(n->child) + " " + Of(n->wNode(6)) + ")";
      case pnIfElse:
        return "(? " + Of(n->child) + " " + Of(n->wNode(5)) + " " + Of(n->wNode(6)) + ")";
      case pnUniOp:
        return "(u" + Op(n->w(5)) + " " + Of(n->child) + ")";
      case pnUniPostOp:
        return "(post" + Op(n->w(5)) + " " + Of(n->child) + ")";
      case pnCast:
        return "(cast " + TypeName(n->type) + " " + Of(n->child) + ")";
      case pnIsa:
        return "(isa " + Of(n->child) + " " + TypeName(n->w(5)) + ")";
      case pnFieldref:
        return "(. " + Of(n->child) + " " + Name(n->w(5)) + ")";
      case pnArrayref:
        return "([] " + Of(n->child) + " " + Of(n->wNode(5)) + ")";
      case pnCall: {
        std::string s = "(call " + Of(n->child);
        for (const ParseNode* a = n->wNode(5); a; a = a->next) s += " " + Of(a->child);
        return s + ")";
      }
      default:
        return "?" + std::to_string(n->kind);
    }
  }

 private:
  static std::string Op(UINT32 token) {
    static const std::map<UINT32, std::string> kText = {
        {tkDec, "--"},        {tkEq, "=="},         {tkGe, ">="},           {tkInc, "++"},
        {tkAndAnd, "&&"},     {tkLe, "<="},         {tkOrOr, "||"},         {tkNe, "!="},
        {tkShl, "<<"},        {tkShr, ">>"},        {tkUshr, ">>>"},        {tkMulAssign, "*="},
        {tkDivAssign, "/="},  {tkModAssign, "%="},  {tkAddAssign, "+="},    {tkSubAssign, "-="},
        {tkShlAssign, "<<="}, {tkShrAssign, ">>="}, {tkUshrAssign, ">>>="}, {tkAndAssign, "&="},
        {tkXorAssign, "^="},  {tkOrAssign, "|="}};
    auto it = kText.find(token);
    return it != kText.end() ? it->second : std::string(1, static_cast<char>(token));
  }
  // A class or struct type by its record's name, a base type by its own.
  std::string TypeName(SymTok type) {
    SymTok compound = m_->GetCompoundSymbol(type);
    if (compound) return Name(m_->GetSymbol(compound)->name);
    CHAR buffer[32];
    m_->GetTypeName(type, buffer, sizeof buffer);
    return buffer;
  }

  std::string Name(SymStr name) {
    const CHAR* text = m_->NameText(name);
    return text ? text : "(none)";
  }

  TypeModel* m_;
};

TEST_F(ScriptParserTest, ExpressionsAtEveryLevelAndTheirAssociation) {
  for (const ParserExpressionCase& c : kParserExpressionCases) {
    ASSERT_EQ(ParseText(std::string("void f() { ") + c.expression + "; }"), 0) << c.expression;
    EXPECT_EQ(Messages(), "") << c.expression;
    ParseNode* body = Body();
    ASSERT_TRUE(body && body->child && body->child->kind == pnStatement) << c.expression;
    EXPECT_EQ(Prefix(model_).Of(body->child->child), c.tree) << c.expression;
  }
}

// Golden dumps of statements, typed from the node table: a method's body
// block and its statement list.
TEST_F(ScriptParserTest, StatementTrees) {
  for (const ParserStatementCase& c : kParserStatementCases) {
    ASSERT_EQ(ParseText(std::string("void f() { ") + c.body + " }"), 0) << c.name;
    EXPECT_EQ(Messages(), "") << c.name;
    EXPECT_EQ(Dump(Body()), c.dump) << c.name;
  }
}

// Local declarations make the body's Block record; "{ }" makes none.
TEST_F(ScriptParserTest, BlocksAndTheirRecords) {
  ASSERT_EQ(ParseText("void f(int32 a) { int32 b, c; float d; b = a; { } }"), 0);
  ParseNode* body = Body();
  SymBlock* block = model_->As<SymBlock>(tree_->GetBlockRecord(body), scTagBlock);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->count, 3u);
  SymMethod* method = model_->As<SymMethod>(reader_->lastMethod, scTagMethod);
  EXPECT_EQ(method->locals, tree_->GetBlockRecord(body));
  EXPECT_EQ(method->flags, static_cast<UINT32>(symmVirtual));
  EXPECT_EQ(method->returnType, model_->baseTypes[scBtVoid]);
  EXPECT_EQ(model_->GetArgCount(reader_->lastMethod), 1u);
  ParseNode* inner = body->child->next;
  ASSERT_TRUE(inner && inner->kind == pnBlock);
  EXPECT_EQ(tree_->GetBlockRecord(inner), 0u);
}

// Messages and results of sources, scripts and declaration files.
TEST_F(ScriptParserTest, Messages) {
  for (const ParserMessageCase& c : kParserMessageCases) {
    const std::string source = c.declarations ? Put("decl.sym", c.source) : Memory(c.source);
    EXPECT_EQ(Parse(source), c.result) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
  }
}

// What the declarations made: method kinds by source kind, constants,
// enumerators, attributes and the class identifier.
TEST_F(ScriptParserTest, DeclarationRecords) {
  ASSERT_EQ(Parse(Put("decl.sym",
                      "class C { nonvirtual void f(); static void g(); inline void h(); "
                      "final void i(); void j(); virtual final int32 k(); }")),
            0);
  auto flags = [&](const char* name) {
    SymTok cls = model_->GetCompoundSymbol(model_->FindTypeByName("C"));
    return model_->As<SymMethod>(model_->FindMethod(cls, model_->FindName(name)), scTagMethod)->flags;
  };
  EXPECT_EQ(flags("f"), 0u);
  EXPECT_EQ(flags("g"), static_cast<UINT32>(symmStatic));
  EXPECT_EQ(flags("h"), static_cast<UINT32>(symmInline));
  EXPECT_EQ(flags("i"), static_cast<UINT32>(symmFinal));
  EXPECT_EQ(flags("j"), 0u);
  EXPECT_EQ(flags("k"), static_cast<UINT32>(symmVirtual | symmFinal));

  ASSERT_EQ(ParseText("const int32 N = -3; const float F = -1.5; enum E { attr(y = 2) P, Q = 7 } "
                      "class C attr((a, b = \"s\"), c = F) { uuid(01234567-89AB-CDEF-0123-456789ABCDEF) "
                      "public: int32 x; private: void f(); int32 y; }"),
            0);
  UINT32 value = 0;
  EXPECT_EQ(model_->ClassifyIdentifier("N", &value), scTokIntConst);
  EXPECT_EQ(static_cast<INT32>(value), -3);
  EXPECT_EQ(model_->ClassifyIdentifier("F", &value), scTokFloatConst);
  EXPECT_EQ(value, 0xBFC00000u);
  SymTok e = model_->GetCompoundSymbol(model_->FindTypeByName("E"));
  EXPECT_EQ(model_->CountChildren(e), 2u);
  SymTok q = model_->GetNextSibling(model_->GetFirstChild(e));
  EXPECT_EQ(model_->GetEnumFieldValue(q), 7);
  CHAR text[32];
  ASSERT_TRUE(model_->GetAttributeText(model_->GetFirstChild(e), "y", text, sizeof text));
  EXPECT_STREQ(text, "2");
  SymTok cls = model_->GetCompoundSymbol(model_->FindTypeByName("C"));
  EXPECT_TRUE(model_->GetAttributeText(cls, "a", text, sizeof text));
  ASSERT_TRUE(model_->GetAttributeText(cls, "b", text, sizeof text));
  EXPECT_STREQ(text, "s");
  ASSERT_TRUE(model_->GetAttributeText(cls, "c", text, sizeof text));
  EXPECT_STREQ(text, "-1.500000");
  GUID guid;
  ASSERT_TRUE(model_->GetUuid(cls, &guid));
  EXPECT_EQ(guid.Data1, 0x01234567u);
  // An access label applies up to the next one.
  auto access = [&](const char* name) {
    SymTok m = model_->Lookup(model_->FindName(name), cls);
    SymRecord* r = model_->GetSymbol(m);
    return r->tag == scTagField ? static_cast<SymField*>(r)->flags : static_cast<SymMethod*>(r)->flags & 0xE0;
  };
  EXPECT_EQ(access("x"), static_cast<UINT32>(symfPublic));
  EXPECT_EQ(access("f"), static_cast<UINT32>(symfPrivate));
  EXPECT_EQ(access("y"), static_cast<UINT32>(symfPrivate));
}

// 100 nested parentheses parse on the compile's depth, 200 overflow it;
// a parser on stacks of depth 20 overflows sooner. The overflow is the only
// message.
TEST_F(ScriptParserTest, StackDepth) {
  auto nested = [](INT32 n) {
    return "void f() { x = " + std::string(static_cast<size_t>(n), '(') + "a" +
           std::string(static_cast<size_t>(n), ')') + "; }";
  };
  EXPECT_EQ(ParseText(nested(100)), 0);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ParseText(nested(200)), 1);
  EXPECT_EQ(Messages(), "(1) Parser stack overflow\n");

  ScriptParser small(ScriptParser::kCompileDepth);
  INT16 states[21];
  UINT32 values[21];
  small.UseStacks(20, states, values);
  EXPECT_EQ(Parse(Memory(nested(3)), &small), 0);
  EXPECT_EQ(Parse(Memory(nested(20)), &small), 1);
  EXPECT_EQ(Messages(), "(1) Parser stack overflow\n");
  // Each parse starts afresh on the same parser.
  EXPECT_EQ(Parse(Memory(nested(3)), &small), 0);
}

// Left association and postfix chains grow trees far deeper than the
// parser's stack; they parse, and the dump stops at its depth bound.
TEST_F(ScriptParserTest, TreesDeeperThanTheStack) {
  const size_t terms = 100000;
  std::string sum = "void f() { x = a";
  std::string increments = "void f() { x";
  for (size_t i = 1; i < terms; ++i) sum += "+a";
  for (size_t i = 0; i < terms; ++i) increments += "++";
  for (const std::string& source : {sum + "; }", increments + "; }"}) {
    ASSERT_EQ(ParseText(source), 0);
    EXPECT_EQ(Messages(), "");
    EXPECT_NE(Dump(Body()).find("expression too complex\n"), std::string::npos);
  }
}

TEST_F(ScriptParserTest, SetUpFailuresRaise) {
  EXPECT_EQ(RaisedCode([] { ScriptParser p(19); }), exErrInvalidParam);
  ScriptParser parser(ScriptParser::kMinDepth);
  INT16 states[8];
  UINT32 values[8];
  EXPECT_EQ(RaisedCode([&] { parser.UseStacks(19, states, values); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { parser.UseStacks(20, nullptr, values); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { parser.UseStacks(20, states, nullptr); }), exErrInvalidParam);
  EXPECT_EQ(parser.depth, ScriptParser::kMinDepth);  // unchanged
  EXPECT_EQ(RaisedCode([&] { parser.ParseScript(nullptr); }), exErrInvalidParam);
  SourceReader* bare = SourceReader::New(host()->pool);  // no model, no tree
  EXPECT_EQ(RaisedCode([&] { parser.ParseScript(bare); }), exErrInvalidParam);
  SourceReader::Delete(bare);
}

}  // namespace
