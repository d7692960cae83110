// The state of one code generation walk, shared by the statement half
// (GenerateCode.cpp) and the expression half (GenerateExpressions.cpp) of
// the code generator. Not for use outside the generator.
#pragma once

#include "script/ClassImageBuilder.h"
#include "script/ParseTree.h"
#include "script/TreeWalkDepth.h"
#include "script/TypeModel.h"
#include "script/scOpcodes.h"

// The messages of the generator, at the node they concern (counted errors).
inline constexpr CHAR kGenIllegalIdentifierReference[] = "illegal identifier reference";
inline constexpr CHAR kGenWholeStructInExpression[] = "cannot use whole structures in expressions";
inline constexpr CHAR kGenIllegalFieldOffset[] = "illegal field offset";
inline constexpr CHAR kGenIllegalFieldSize[] = "illegal field size";
inline constexpr CHAR kGenInvalidFieldReference[] = "invalid field reference";
inline constexpr CHAR kGenCannotOperateOnStructures[] = "Cannot operate on whole structures";
inline constexpr CHAR kGenIllegalArrayReferenceSize[] = "illegal array reference size";
inline constexpr CHAR kGenAssignWholeStructure[] = "cannot assign to a whole structure";
inline constexpr CHAR kGenUnknownIdentifierType[] = "unknown identifier type";
inline constexpr CHAR kGenIllegalPointerSize[] = "illegal pointer size";
inline constexpr CHAR kGenUnknownOperator[] = "unknown operator";
inline constexpr CHAR kGenMethodNameValue[] = "method names cannot be used in expressions";
inline constexpr CHAR kGenInlineMethods[] = "inline methods not currently supported";
inline constexpr CHAR kGenTooManyTextArguments[] =
    "Cannot convert string arguments for methods with more than 8 parameters.";
// Limits of the encoding: 16-bit branches, byte-sized call operands,
// 16-bit literal indices.
inline constexpr CHAR kGenBranchTooFar[] = "code too large for a branch";
inline constexpr CHAR kGenSlotOutOfRange[] = "method slot out of range for a call";
inline constexpr CHAR kGenTooManyArguments[] = "too many arguments for a method call";
inline constexpr CHAR kGenTooManyConstants[] = "too many constants in class";
// Jumps and labels without a statement to give them their target.
inline constexpr CHAR kGenBreakOutside[] = "break outside of a loop or switch";
inline constexpr CHAR kGenContinueOutside[] = "continue outside of a loop";
inline constexpr CHAR kGenCaseOutside[] = "case label outside of a switch";
inline constexpr CHAR kGenCaseTableFull[] = "too many case labels for a switch";

// The class test of instanceof is the system module's ObjIsA (slot 18 of
// scSystem) on the module record's Sys field.
inline constexpr UINT8 kGenObjIsASlot = 18;

struct CodeGenerator {
  ParseTree* tree;
  TypeModel* model;
  ClassImageBuilder* builder;
  SymTok method;  // the method whose body is generated (its return type decides returns), or 0
  TreeWalkDepth depth;
  INT32 loops;           // loops around the node being generated
  INT32 switches;        // switches around it
  BOOL branchRefused;    // "code too large for a branch" was reported
  BOOL literalsRefused;  // "too many constants in class" was reported

  // Any node: sets the builder's position (and, for a block, its scope)
  // for the node's code and restores the caller's afterwards.
  void Node(ParseNode* n, SymTok scope);

  // Statements (GenerateCode.cpp).
  void Statement(ParseNode* n, SymTok scope);
  void Block(ParseNode* n, SymTok scope);
  void Body(ParseNode* n, SymTok scope);
  void Return(ParseNode* n, SymTok scope);
  void IfElse(ParseNode* n, SymTok scope);
  void While(ParseNode* n, SymTok scope);
  void Until(ParseNode* n, SymTok scope);
  void For(ParseNode* n, SymTok scope);
  void Switch(ParseNode* n, SymTok scope);
  void Break(ParseNode* n);
  void Continue(ParseNode* n);
  void Case(ParseNode* n);
  void Default(ParseNode* n);
  UINT32 CountCases(ParseNode* list, TreeWalkDepth& walk);
  void PatchPending(ParseNode* n, UINT32* stack, INT32* depth, INT32 base, UINT32 target);

  // Expressions (GenerateExpressions.cpp); each leaves its value on the stack.
  void Expression(ParseNode* n, SymTok scope);
  void Integer(ParseNode* n, INT32 value);
  void Float(ParseNode* n, UINT32 bits);
  void Literal(ParseNode* n, UINT32 word, BOOL text);
  void IdentifierValue(ParseNode* n);
  BOOL IdentifierAddress(ParseNode* n, const CHAR* otherwise);
  void FieldAddress(ParseNode* n, SymTok scope);
  void FieldValue(ParseNode* n, SymTok scope);
  void ArrayValue(ParseNode* n, SymTok scope);
  void Address(ParseNode* n, SymTok scope);
  void Store(ParseNode* target, SymTok scope);
  void Binop(ParseNode* n, SymTok scope);
  void UniOp(ParseNode* n, SymTok scope);
  void Step(ParseNode* n, SymTok scope, BOOL post);
  void Cast(ParseNode* n, SymTok scope);
  void Isa(ParseNode* n, SymTok scope);
  void Assign(ParseNode* n, SymTok scope);
  void Call(ParseNode* n, SymTok scope);
  BOOL OnceAddress(ParseNode* target, SymTok scope);
  UINT32 TargetSize(ParseNode* target);
  BOOL HasSideEffect(const ParseNode* n, TreeWalkDepth& walk);

  // Emission.
  void Op(UINT8 op) { builder->Emit(op); }
  void Op8(UINT8 op, UINT8 operand);
  void Op16(UINT8 op, UINT32 operand);
  void AddK(ParseNode* n, UINT32 offset);
  void IndexBy(ParseNode* n, UINT32 size);
  void FrameSlot(ParseNode* n, UINT32 offset, UINT8 first, UINT8 indexed);
  void LoadSlot(ParseNode* n, UINT32 offset) { FrameSlot(n, offset, opLOAD0, opLOAD); }
  void StoreSlot(ParseNode* n, UINT32 offset) { FrameSlot(n, offset, opSTORE0, opSTORE); }
  void LoadBySize(ParseNode* n, UINT32 size, BOOL isSigned, const CHAR* badSize);
  void StoreBySize(ParseNode* n, UINT32 size);
  void TruthValue(UINT8 branch);  // branch +7, PUSH0, GOTO +4, PUSH1
  UINT32 ForwardJump(UINT8 op);   // the operation with offset 0; answers its offset
  void Patch(ParseNode* n, UINT32 at, UINT32 target);
  void BackwardJump(ParseNode* n, UINT8 op, UINT32 target);
  // The same, placed on the line of an if's or a loop's head when it has one.
  UINT32 HeadJump(ParseNode* head, UINT8 op);
  void HeadBackwardJump(ParseNode* n, ParseNode* head, UINT8 op, UINT32 target);
  void BranchTooFar(ParseNode* n);

  void Error(const ParseNode* n, const CHAR* text) { tree->Error(n, text); }
  BOOL IsVoid(SymTok type) { return model->GetBaseType(type) == static_cast<UINT32>(symVOID); }
  BOOL IsFloat(SymTok type) { return model->IsFloat(type); }
  BOOL IsAggregate(SymTok type) { return model->IsStruct(type) || model->IsArray(type); }
};
