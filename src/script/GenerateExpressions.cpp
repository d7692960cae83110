// The code generator's expressions: constants, identifiers, field and
// array references, stores, operators, assignments, calls and the class
// test of instanceof. Each leaves its value on the machine's stack (a call
// of a void method leaves none).
#include "core/objects/StrTable.h"
#include "script/GenerateCodeLocal.h"

void CodeGenerator::Expression(ParseNode* n, SymTok scope) {
  switch (n->kind) {
    case pnInteger:
      Integer(n, static_cast<INT32>(n->w(5)));
      return;
    case pnFloat:
      Float(n, n->w(5));
      return;
    case pnString:
      Literal(n, n->w(5), TRUE);
      return;
    case pnNull:
      Op(opPUSHNULL);
      return;
    case pnThis:
      Op(opLOADR0);
      return;
    case pnSuper:
      Op(opLOADR0);
      Op(opSUPER);
      return;
    case pnQualid:
      IdentifierValue(n);
      return;
    case pnFieldref:
      FieldValue(n, scope);
      return;
    case pnArrayref:
      ArrayValue(n, scope);
      return;
    case pnBinop:
      Binop(n, scope);
      return;
    case pnAssign:
      Assign(n, scope);
      return;
    case pnCast:
      Cast(n, scope);
      return;
    case pnIsa:
      Isa(n, scope);
      return;
    case pnUniOp:
      UniOp(n, scope);
      return;
    case pnUniPostOp:
      Step(n, scope, TRUE);
      return;
    case pnCall:
      Call(n, scope);
      return;
    default:
      Error(n, kGenUnknownIdentifierType);
      return;
  }
}

// Constants

void CodeGenerator::Integer(ParseNode* n, INT32 value) {
  if (value >= 0 && value <= 5) {
    Op(static_cast<UINT8>(opPUSH0 + value));
  } else if (value == -1) {
    Op(opPUSHM1);
  } else if (value >= -128 && value <= 127) {
    Op8(opPUSHB, static_cast<UINT8>(value));
  } else if (value >= -32768 && value <= 32767) {
    Op16(opPUSHS, static_cast<UINT32>(value) & 0xFFFF);
  } else {
    Literal(n, static_cast<UINT32>(value), FALSE);
  }
}

void CodeGenerator::Float(ParseNode* n, UINT32 bits) {
  constexpr UINT32 kOne = 0x3F800000, kTwo = 0x40000000;
  if (bits == 0)
    Op(opPUSHF0);
  else if (bits == kOne)
    Op(opPUSHF1);
  else if (bits == kTwo)
    Op(opPUSHF2);
  else
    Literal(n, bits, FALSE);
}

// A literal word (a string: its string id, which LITSTR turns into a
// handle of the image's pool). Equal words share one literal.
void CodeGenerator::Literal(ParseNode* n, UINT32 word, BOOL text) {
  const INT32 index = builder->AddLiteral(word);
  if (index < 0) {
    if (!literalsRefused) Error(n, kGenTooManyConstants);
    literalsRefused = TRUE;
    return;
  }
  if (index < 256)
    Op8(text ? opLITSTR : opLIT, static_cast<UINT8>(index));
  else
    Op16(text ? opLITSTRW : opLITW, static_cast<UINT32>(index));
}

// Identifiers, fields and array elements

// The base an identifier's field offset counts from: the frame for
// arguments and locals, the object for class fields, the module record
// for built-in modules; then the offset.
BOOL CodeGenerator::IdentifierAddress(ParseNode* n, const CHAR* otherwise) {
  const UINT32 flags = n->w(5);
  if (flags & pnRefLocal) {
    Op(opFRAME);
  } else if (flags & pnRefField) {
    Op(opLOADR0);
  } else if (flags & pnRefBuiltin) {
    Op(opBUILTINS);
  } else {
    Error(n, otherwise);
    return FALSE;
  }
  AddK(n, model->GetFieldOffset(n->w(6)));
  return TRUE;
}

void CodeGenerator::IdentifierValue(ParseNode* n) {
  const UINT32 flags = n->w(5);
  const SymTok sym = n->w(6);
  // A call generates its callee itself: a method name reached here stands
  // where a value is wanted (as in "return f;"), which the checks do not
  // refuse everywhere, and it has no value to push.
  if (flags & pnRefMethod) {
    Error(n, kGenMethodNameValue);
    return;
  }
  if (IsAggregate(n->type)) {
    IdentifierAddress(n, kGenIllegalIdentifierReference);
    return;
  }
  const UINT32 size = model->GetSize(sym);
  if (size > 4) {
    Error(n, kGenWholeStructInExpression);
  } else if (flags & pnRefLocal) {
    LoadSlot(n, model->GetFieldOffset(sym));
  } else if (flags & (pnRefField | pnRefBuiltin)) {
    Op((flags & pnRefField) ? opLOADR0 : opBUILTINS);
    AddK(n, model->GetFieldOffset(sym));
    LoadBySize(n, size, model->IsSigned(n->type), kGenIllegalFieldSize);
  } else {
    Error(n, kGenIllegalIdentifierReference);
  }
}

void CodeGenerator::FieldAddress(ParseNode* n, SymTok scope) {
  const SymTok member = n->w(6);
  Node(n->child, scope);
  if (model->GetTag(member) != scTagField) {
    Error(n, kGenInvalidFieldReference);
    return;
  }
  AddK(n, model->GetFieldOffset(member));
}

void CodeGenerator::FieldValue(ParseNode* n, SymTok scope) {
  FieldAddress(n, scope);
  if (IsAggregate(n->type)) return;  // a struct or array member is its address
  const UINT32 size = model->GetSize(n->w(6));
  if (size > 4)
    Error(n, kGenCannotOperateOnStructures);
  else
    LoadBySize(n, size, model->IsSigned(n->type), kGenInvalidFieldReference);
}

void CodeGenerator::ArrayValue(ParseNode* n, SymTok scope) {
  Node(n->child, scope);
  Node(n->wNode(5), scope);
  const SymTok element = n->type;
  const UINT32 size = model->GetSize(element);
  const BOOL isSigned = model->IsSigned(element);
  if (IsAggregate(element)) {
    IndexBy(n, size);  // the element's address
  } else if (size == 4) {
    Op(opALOAD);
  } else if (size == 2) {
    Op(isSigned ? opALOADS : opALOADUS);
  } else if (size == 1) {
    Op(isSigned ? opALOADB : opALOADUB);
  } else {
    Error(n, size > 4 ? kGenCannotOperateOnStructures : kGenIllegalArrayReferenceSize);
  }
}

// The '&' operand.
void CodeGenerator::Address(ParseNode* n, SymTok scope) {
  if (!n) return;
  switch (n->kind) {
    case pnQualid:
      IdentifierAddress(n, kGenUnknownIdentifierType);
      return;
    case pnFieldref:
      FieldAddress(n, scope);
      return;
    case pnArrayref:
      Node(n->child, scope);
      Node(n->wNode(5), scope);
      IndexBy(n, model->GetSize(n->type));
      return;
    default:
      Error(n, kGenUnknownIdentifierType);
      return;
  }
}

// The value on the stack goes into the target (and leaves the stack).
void CodeGenerator::Store(ParseNode* target, SymTok scope) {
  switch (target->kind) {
    case pnQualid: {
      const UINT32 flags = target->w(5);
      const SymTok sym = target->w(6);
      const UINT32 size = model->GetSize(sym);
      if (size > 4) {
        Error(target, kGenAssignWholeStructure);
      } else if (flags & pnRefLocal) {
        StoreSlot(target, model->GetFieldOffset(sym));
      } else if (flags & pnRefField) {
        Op(opLOADR0);
        AddK(target, model->GetFieldOffset(sym));
        StoreBySize(target, size);
      } else if (flags & pnRefBuiltin) {
        // The module record is the machine's own: nothing is stored, and
        // the value is dropped so that the stack stays balanced.
        Op(opPOP);
      } else {
        Error(target, kGenIllegalIdentifierReference);
      }
      return;
    }
    case pnFieldref:
      FieldAddress(target, scope);
      StoreBySize(target, model->GetSize(target->w(6)));
      return;
    case pnArrayref: {
      Node(target->child, scope);
      Node(target->wNode(5), scope);
      const UINT32 size = model->GetSize(target->type);
      if (size == 4)
        Op(opASTORE);
      else if (size == 2)
        Op(opASTOREUS);
      else if (size == 1)
        Op(opASTOREB);
      else
        Error(target, size > 4 ? kGenAssignWholeStructure : kGenIllegalFieldSize);
      return;
    }
    case pnUniOp:
      if (target->w(5) == '*') {
        Node(target->child, scope);
        StoreBySize(target, model->GetSize(target->type));
        return;
      }
      break;
    default:
      break;
  }
  Error(target, kGenUnknownIdentifierType);
}

// Read-modify-write targets. A field, array element or dereference whose
// object, index or pointer expression has a side effect (a call, an
// assignment, ++ or --) is addressed once: its address is computed, kept
// under the value with DUP/DUPX1 and stored through with STB/STS/STI, so
// that `a[i++] += 1` steps i once. Other targets are evaluated for the
// load and again for the store.

BOOL CodeGenerator::HasSideEffect(const ParseNode* n, TreeWalkDepth& walk) {
  TreeWalkLevel level(walk);
  if (!level.ok()) return TRUE;  // too deep to tell: take the safe form
  for (; n; n = n->next) {
    switch (n->kind) {
      case pnCall:
      case pnAssign:
      case pnUniPostOp:
        return TRUE;
      case pnUniOp:
        if (n->w(5) == tkInc || n->w(5) == tkDec) return TRUE;
        break;
      default:
        break;
    }
    if (HasSideEffect(n->child, walk)) return TRUE;
  }
  return FALSE;
}

// Pushes the target's address when it must be addressed once; FALSE (and
// nothing pushed) when it is evaluated twice.
BOOL CodeGenerator::OnceAddress(ParseNode* target, SymTok scope) {
  TreeWalkDepth walk;
  switch (target->kind) {
    case pnFieldref:
      if (!HasSideEffect(target->child, walk)) return FALSE;
      FieldAddress(target, scope);
      return TRUE;
    case pnArrayref:
      // Both the array and the index: the child list holds them.
      if (!HasSideEffect(target->child, walk)) return FALSE;
      Address(target, scope);
      return TRUE;
    case pnUniOp:
      if (target->w(5) != '*' || !HasSideEffect(target->child, walk)) return FALSE;
      Node(target->child, scope);
      return TRUE;
    default:
      return FALSE;
  }
}

// The bytes the target's load and store move.
UINT32 CodeGenerator::TargetSize(ParseNode* target) {
  return target->kind == pnFieldref ? model->GetSize(target->w(6)) : model->GetSize(target->type);
}

// Operators

namespace {

struct GenBinaryForm {
  INT32 token;
  UINT8 op;       // integer form, or the comparison's IFCMPxx
  UINT8 floatOp;  // float form (the comparison's IFxx after CMPF); 0: none
  BOOL compare;
};

// clang-format off
constexpr GenBinaryForm kGenBinaryForms[] = {
  // token      integer      float      comparison
  {'%',         opREM,       opREM,     FALSE},
  {'&',         opAND,       opAND,     FALSE},
  {'|',         opOR,        opOR,      FALSE},
  {'^',         opXOR,       opXOR,     FALSE},
  {tkShl,       opSHL,       opSHL,     FALSE},
  {tkShr,       opSHR,       opSHR,     FALSE},
  {tkUshr,      opUSHR,      opUSHR,    FALSE},
  {'+',         opADD,       opADDF,    FALSE},
  {'-',         opSUB,       opSUBF,    FALSE},
  {'*',         opMUL,       opMULF,    FALSE},
  {'/',         opDIV,       opDIVF,    FALSE},
  {tkEq,        opIFCMPEQ,   opIFEQ,    TRUE},
  {tkNe,        opIFCMPNE,   opIFNE,    TRUE},
  {'<',         opIFCMPLT,   opIFLT,    TRUE},
  {tkGe,        opIFCMPGE,   opIFGE,    TRUE},
  {'>',         opIFCMPGT,   opIFGT,    TRUE},
  {tkLe,        opIFCMPLE,   opIFLE,    TRUE},
};

// The operation of each compound assignment.
constexpr GenBinaryForm kGenCompoundForms[] = {
  // token          integer   float     
  {tkMulAssign,     opMUL,    opMULF,   FALSE},
  {tkDivAssign,     opDIV,    opDIVF,   FALSE},
  {tkModAssign,     opREM,    opREM,    FALSE},
  {tkAddAssign,     opADD,    opADDF,   FALSE},
  {tkSubAssign,     opSUB,    opSUBF,   FALSE},
  {tkShlAssign,     opSHL,    opSHL,    FALSE},
  {tkShrAssign,     opSHR,    opSHR,    FALSE},
  {tkUshrAssign,    opUSHR,   opUSHR,   FALSE},
  {tkAndAssign,     opAND,    opAND,    FALSE},
  {tkXorAssign,     opXOR,    opXOR,    FALSE},
  {tkOrAssign,      opOR,     opOR,     FALSE},
};
// clang-format on

template <size_t N>
const GenBinaryForm* GenFindForm(const GenBinaryForm (&forms)[N], INT32 token) {
  for (const GenBinaryForm& f : forms)
    if (f.token == token) return &f;
  return nullptr;
}

}  // namespace

void CodeGenerator::Binop(ParseNode* n, SymTok scope) {
  ParseNode* left = n->child;
  ParseNode* right = n->wNode(6);
  const GenBinaryForm* form = GenFindForm(kGenBinaryForms, static_cast<INT32>(n->w(5)));
  if (!left || !right || !form) {
    Error(n, kGenUnknownOperator);
    return;
  }
  Node(left, scope);
  Node(right, scope);
  const BOOL isFloat = IsFloat(left->type);
  if (!form->compare) {
    Op(isFloat ? form->floatOp : form->op);
  } else if (isFloat) {
    Op(opCMPF);
    TruthValue(form->floatOp);
  } else {
    TruthValue(form->op);
  }
}

void CodeGenerator::UniOp(ParseNode* n, SymTok scope) {
  ParseNode* operand = n->child;
  switch (static_cast<INT32>(n->w(5))) {
    case '!':
      Node(operand, scope);
      TruthValue(opIFEQ);
      return;
    case '-':
      Node(operand, scope);
      Op(IsFloat(n->type) ? opNEGF : opNEG);
      return;
    case '+':
      Node(operand, scope);
      return;
    case '~':
      Node(operand, scope);
      Op(opPUSHM1);
      Op(opXOR);
      return;
    case '*':
      Node(operand, scope);
      LoadBySize(n, model->GetSize(n->type), model->IsSigned(n->type), kGenIllegalPointerSize);
      return;
    case '&':
      Address(operand, scope);
      return;
    case tkInc:
    case tkDec:
      Step(n, scope, FALSE);
      return;
    default:
      Error(n, kGenUnknownOperator);
      return;
  }
}

// ++ and --, before (the new value is the result) or after (the old one):
// a pointer steps by its pointed type's size.
void CodeGenerator::Step(ParseNode* n, SymTok scope, BOOL post) {
  ParseNode* operand = n->child;
  if (!operand) return;
  const SymTok type = operand->type;
  const INT32 step =
      model->IsPointer(type) ? static_cast<INT32>(model->GetSize(model->GetPointedType(type))) : 1;
  const UINT8 op = n->w(5) == tkDec ? opSUB : opADD;
  if (OnceAddress(operand, scope)) {
    const UINT32 size = TargetSize(operand);
    Op(opDUP);  // address, address
    LoadBySize(operand, size, model->IsSigned(type), kGenIllegalFieldSize);
    if (post) Op(opDUPX1);  // old, address, old
    Integer(n, step);
    Op(op);
    if (!post) Op(opDUPX1);  // new, address, new
    Op(opSWAP);
    StoreBySize(operand, size);
    return;
  }
  Node(operand, scope);
  if (post) Op(opDUP);
  Integer(n, step);
  Op(op);
  if (!post) Op(opDUP);
  Store(operand, scope);
}

void CodeGenerator::Cast(ParseNode* n, SymTok scope) {
  ParseNode* operand = n->child;
  if (!operand) return;
  Node(operand, scope);
  const BOOL toFloat = IsFloat(n->type), fromFloat = IsFloat(operand->type);
  if (toFloat && !fromFloat && model->IsArithmetic(operand->type))
    Op(opITOF);
  else if (!toFloat && fromFloat && model->IsArithmetic(n->type))
    Op(opFTOI);
}

// instanceof is the system module's class test: Sys.ObjIsA(operand, name).
void CodeGenerator::Isa(ParseNode* n, SymTok scope) {
  SymTok tested = model->ResolveType(n->w(5));
  if (model->IsPointer(tested)) tested = model->GetPointedType(tested);
  SymRecord* cls = model->GetSymbol(model->ClassRecord(tested));
  const CHAR* name = cls ? model->NameText(cls->name) : nullptr;
  Pool* pool = model->pool;
  StrTable* strings = pool ? StrTableOfPool(pool) : nullptr;
  strHandle id = 0;
  if (name && strings) strings->Ops()->Add(strings, name, &id);
  if (!id) {
    Error(n, kGenUnknownIdentifierType);
    return;
  }
  Literal(n, id, TRUE);
  Node(n->child, scope);
  Op(opBUILTINS);
  const UINT32 sysOffset = model->GetFieldOffset(model->FindField(model->builtins, "Sys"));
  if (sysOffset) AddK(n, sysOffset);
  Op(opLDI);
  const UINT8 call[5] = {opCALLI, 0, 0, 2, kGenObjIsASlot};
  builder->EmitSequence(call, 5);
}

void CodeGenerator::Assign(ParseNode* n, SymTok scope) {
  ParseNode* target = n->child;
  ParseNode* value = n->wNode(6);
  if (!target || !value) return;
  const SymTok targetType = target->type;
  const BOOL targetFloat = IsFloat(targetType), valueFloat = IsFloat(value->type);
  const INT32 token = static_cast<INT32>(n->w(5));
  if (token == '=') {
    Node(value, scope);
    if (targetFloat && !valueFloat && model->IsArithmetic(value->type))
      Op(opITOF);
    else if (!targetFloat && valueFloat && model->IsArithmetic(targetType))
      Op(opFTOI);
    Op(opDUP);
    Store(target, scope);
    return;
  }
  const GenBinaryForm* form = GenFindForm(kGenCompoundForms, token);
  if (!form) {
    Error(n, kGenUnknownOperator);
    return;
  }
  // An integer and a float operand meet in the float operation; an
  // integer target takes the result back as an integer.
  const BOOL floatOp = targetFloat || valueFloat;
  const BOOL once = OnceAddress(target, scope);
  const UINT32 size = TargetSize(target);
  if (once) {
    Op(opDUP);
    LoadBySize(target, size, model->IsSigned(targetType), kGenIllegalFieldSize);
  } else {
    Node(target, scope);
  }
  if (floatOp && !targetFloat) Op(opITOF);
  Node(value, scope);
  if (floatOp && !valueFloat) Op(opITOF);
  Op(floatOp ? form->floatOp : form->op);
  if (floatOp && !targetFloat) Op(opFTOI);
  if (once) {
    Op(opDUPX1);  // result, address, result
    Op(opSWAP);
    StoreBySize(target, size);
  } else {
    Op(opDUP);
    Store(target, scope);
  }
}

// Calls: the arguments from the last to the first, a string passed as text
// copied by STRDUP (its bit in the mask frees the copy after the call),
// then the target object and the call with its four byte operands.
void CodeGenerator::Call(ParseNode* n, SymTok scope) {
  ParseNode* callee = n->child;
  const SymTok member = callee ? callee->w(6) : 0;
  if (!callee || model->GetTag(member) != scTagMethod) {
    Error(n, kGenUnknownIdentifierType);
    return;
  }
  if (!model->IsVirtualMethod(member)) {
    Error(n, kGenInlineMethods);
    return;
  }
  const INT32 slot = model->GetMethodIndex(member);
  if (slot < 0 || static_cast<UINT32>(slot) > kMaxCallSlot) {
    Error(n, kGenSlotOutOfRange);
    return;
  }
  ParseNode* args[kMaxCallArgs];
  UINT32 count = 0;
  for (ParseNode* a = n->wNode(5); a; a = a->next) {
    if (count == kMaxCallArgs) {
      Error(n, kGenTooManyArguments);
      return;
    }
    args[count++] = a;
  }
  UINT32 textMask = 0;
  for (UINT32 j = 0; j < count; ++j) {
    ParseNode* arg = args[count - 1 - j];
    Node(arg->child, scope);
    if (arg->w(5) & 1) {
      Op(opSTRDUP);
      if (j > 7)
        Error(arg, kGenTooManyTextArguments);
      else
        textMask |= 1u << j;
    }
  }
  if (callee->kind == pnFieldref)
    Node(callee->child, scope);
  else
    Op(opLOADR0);
  const SymTok result = n->type;
  const UINT8 op = IsVoid(result) ? opCALL : IsFloat(result) ? opCALLF : opCALLI;
  const UINT8 bytes[5] = {op, static_cast<UINT8>(model->GetFloatArgMask(member) >> 8),
                          static_cast<UINT8>(textMask), static_cast<UINT8>(count), static_cast<UINT8>(slot)};
  builder->EmitSequence(bytes, 5);
}
