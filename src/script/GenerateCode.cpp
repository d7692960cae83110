// The code generator's walk and its statements: every node of a checked
// method body in turn, loops and switches with their jump fix-ups, returns,
// and the emission helpers the expression half (GenerateExpressions.cpp)
// shares. Branches are 16-bit: a branch that does not reach is refused,
// never wrapped into a wider form.
#include "script/GenerateCode.h"

#include "script/GenerateCodeLocal.h"

void GenerateCode(ParseTree* tree, ParseNode* node, SymTok scope, ClassImageBuilder* builder) {
  TypeModel* model = tree ? tree->model.get() : nullptr;
  if (!model || !node || !builder) return;
  CodeGenerator gen{tree, model, builder, 0, {}, 0, 0, FALSE, FALSE};
  SymTok tok = scope;
  for (UINT32 steps = model->StepLimit(); tok && steps; --steps) {
    if (model->GetTag(tok) == scTagMethod) {
      gen.method = tok;
      break;
    }
    tok = model->GetParent(tok);
  }
  // A switch of the caller's (none for a method body) is the current one
  // again afterwards.
  const UINT32 outerSwitch = tree->switchTable;
  gen.Node(node, scope);
  tree->switchTable = outerSwitch;
}

void CodeGenerator::Node(ParseNode* n, SymTok scope) {
  if (!n) return;
  TreeWalkLevel level(depth);
  if (!level.ok()) {
    if (level.FirstRefusal()) Error(n, kTreeTooComplex);
    return;
  }
  const UINT32 callerPos = builder->Position();
  const SymTok callerScope = builder->Scope();
  if (n->kind == pnBlock && n->w(5)) scope = n->w(5);
  builder->SetPosition(n->pos);
  builder->SetScope(scope);
  switch (n->kind) {
    case pnStatement:
      Statement(n, scope);
      break;
    case pnExprList:
    case pnBlock:
      Block(n, scope);
      break;
    case pnReturn:
      Return(n, scope);
      break;
    case pnIfElse:
      IfElse(n, scope);
      break;
    case pnWhile:
      While(n, scope);
      break;
    case pnUntil:
      Until(n, scope);
      break;
    case pnFor:
      For(n, scope);
      break;
    case pnSwitch:
      Switch(n, scope);
      break;
    case pnBreak:
      Break(n);
      break;
    case pnContinue:
      Continue(n);
      break;
    case pnCase:
      Case(n);
      break;
    case pnDefault:
      Default(n);
      break;
    case pnLabel:
      break;
    default:
      Expression(n, scope);
      break;
  }
  builder->SetPosition(callerPos);
  builder->SetScope(callerScope);
}

// Emission

void CodeGenerator::Op8(UINT8 op, UINT8 operand) {
  const UINT8 bytes[2] = {op, operand};
  builder->EmitSequence(bytes, 2);
}

// 16-bit operands are stored high byte first.
void CodeGenerator::Op16(UINT8 op, UINT32 operand) {
  const UINT8 bytes[3] = {op, static_cast<UINT8>(operand >> 8), static_cast<UINT8>(operand)};
  builder->EmitSequence(bytes, 3);
}

// ADDK and INDEX carry an unsigned 16-bit operand: a larger offset or
// element size cannot be encoded.
void CodeGenerator::AddK(ParseNode* n, UINT32 offset) {
  if (offset > 0xFFFF) {
    Error(n, kGenIllegalFieldOffset);
    return;
  }
  Op16(opADDK, offset);
}

void CodeGenerator::IndexBy(ParseNode* n, UINT32 size) {
  if (size > 0xFFFF) {
    Error(n, kGenIllegalFieldOffset);
    return;
  }
  Op16(opINDEX, size);
}

// Frame slots by byte offset: slots 0 to 3 have their own operations, the
// rest a byte index, or a 16-bit one after WIDE. first is LOAD0 or STORE0,
// indexed LOAD or STORE.
void CodeGenerator::FrameSlot(ParseNode* n, UINT32 offset, UINT8 first, UINT8 indexed) {
  const UINT32 word = offset / 4;
  if (offset > 0x3FFFF) {
    Error(n, kGenIllegalFieldOffset);
  } else if (word < 4) {
    Op(static_cast<UINT8>(first + word));
  } else if (word < 256) {
    Op8(indexed, static_cast<UINT8>(word));
  } else {
    Op(opWIDE);
    Op16(indexed, word);
  }
}

// An address on the stack becomes the value there.
void CodeGenerator::LoadBySize(ParseNode* n, UINT32 size, BOOL isSigned, const CHAR* badSize) {
  switch (size) {
    case 4:
      Op(opLDI);
      break;
    case 2:
      Op(isSigned ? opLDS : opLDUS);
      break;
    case 1:
      Op(isSigned ? opLDB : opLDUB);
      break;
    default:
      Error(n, badSize);
      break;
  }
}

// A value and an address on the stack: the value is stored there.
void CodeGenerator::StoreBySize(ParseNode* n, UINT32 size) {
  switch (size) {
    case 4:
      Op(opSTI);
      break;
    case 2:
      Op(opSTS);
      break;
    case 1:
      Op(opSTB);
      break;
    default:
      Error(n, size > 4 ? kGenAssignWholeStructure : kGenIllegalFieldSize);
      break;
  }
}

void CodeGenerator::TruthValue(UINT8 branch) {
  const UINT8 bytes[8] = {branch, 0, 7, opPUSH0, opGOTO, 0, 4, opPUSH1};
  builder->EmitSequence(bytes, 8);
}

UINT32 CodeGenerator::ForwardJump(UINT8 op) {
  const UINT8 bytes[3] = {op, 0, 0};
  return builder->EmitSequence(bytes, 3);
}

void CodeGenerator::BranchTooFar(ParseNode* n) {
  if (branchRefused) return;
  branchRefused = TRUE;
  Error(n, kGenBranchTooFar);
}

void CodeGenerator::Patch(ParseNode* n, UINT32 at, UINT32 target) {
  if (!builder->PatchOffset(at, target)) BranchTooFar(n);
}

// A branch to code already generated.
void CodeGenerator::BackwardJump(ParseNode* n, UINT8 op, UINT32 target) {
  // Code offsets stay far below 2^31: the difference is the signed distance.
  const INT32 distance = static_cast<INT32>(target - builder->CodeLength());
  if (distance < -32768) {
    BranchTooFar(n);
    ForwardJump(op);
    return;
  }
  Op16(op, static_cast<UINT32>(distance) & 0xFFFF);
}

// The jumps pushed since base go to target, and leave the stack.
void CodeGenerator::PatchPending(ParseNode* n, UINT32* stack, INT32* pending, INT32 base, UINT32 target) {
  for (INT32 i = base; i < *pending; ++i) Patch(n, stack[i], target);
  if (*pending > base) *pending = base;
}

// The jumps of an if or a loop are placed on the line of its head (the
// test), not at the statement's own position: the parser closes a statement
// only once it has read the token after it, so that position is already on
// the line after the body, and a breakpoint there would stop on the jump
// before the body ran. Without a head the statement's position stays.
UINT32 CodeGenerator::HeadJump(ParseNode* head, UINT8 op) {
  const UINT32 saved = builder->Position();
  if (head) builder->SetPosition(head->pos);
  const UINT32 at = ForwardJump(op);
  builder->SetPosition(saved);
  return at;
}

void CodeGenerator::HeadBackwardJump(ParseNode* n, ParseNode* head, UINT8 op, UINT32 target) {
  const UINT32 saved = builder->Position();
  if (head) builder->SetPosition(head->pos);
  BackwardJump(n, op, target);
  builder->SetPosition(saved);
}

// Statements

void CodeGenerator::Statement(ParseNode* n, SymTok scope) {
  ParseNode* e = n->child;
  if (!e) return;
  Node(e, scope);
  if (!IsVoid(e->type)) Op(opPOP);
}

// A block's statements, or the statements of a comma list, in order.
void CodeGenerator::Block(ParseNode* n, SymTok scope) {
  for (ParseNode* s = n->child; s; s = s->next) Node(s, scope);
}

void CodeGenerator::Return(ParseNode* n, SymTok scope) {
  ParseNode* value = n->child;
  if (value) {
    Node(value, scope);
    const SymTok want = method ? model->ResolveType(model->GetDeclaredType(method)) : 0;
    if (want && IsFloat(want) && !IsVoid(value->type)) {
      if (!IsFloat(value->type)) Op(opITOF);
      Op(opRETURNF);
      return;
    }
  }
  if (IsVoid(n->type))
    Op(opRETURN);
  else
    Op(IsFloat(n->type) ? opRETURNF : opRETURNI);
}

// The body of an if or a loop. A labelled statement there is the label
// node followed (by next) by the statement it labels; the statement is
// generated too, since no statement list walks on to it.
void CodeGenerator::Body(ParseNode* n, SymTok scope) {
  Node(n, scope);
  for (UINT32 steps = kFixupStackEntries; n && steps; --steps) {
    if (n->kind != pnCase && n->kind != pnDefault && n->kind != pnLabel) break;
    n = n->next;
    Node(n, scope);
  }
}

// Also the ?: operator, whose parts leave values.
void CodeGenerator::IfElse(ParseNode* n, SymTok scope) {
  ParseNode* ifTrue = n->wNode(5);
  ParseNode* ifFalse = n->wNode(6);
  Node(n->child, scope);
  const UINT32 test = HeadJump(n->child, opIFEQ);
  Body(ifTrue, scope);
  if (ifFalse) {
    const UINT32 skip = ForwardJump(opGOTO);
    Patch(n, test, builder->CodeLength());
    Body(ifFalse, scope);
    Patch(n, skip, builder->CodeLength());
  } else {
    Patch(n, test, builder->CodeLength());
  }
}

void CodeGenerator::While(ParseNode* n, SymTok scope) {
  const INT32 breaks = tree->breakDepth, continues = tree->continueDepth;
  ++loops;
  const UINT32 toTest = HeadJump(n->wNode(5), opGOTO);
  const UINT32 body = builder->CodeLength();
  Body(n->wNode(6), scope);
  --loops;
  const UINT32 test = builder->CodeLength();
  Patch(n, toTest, test);
  PatchPending(n, tree->continueStack.get(), &tree->continueDepth, continues, test);
  Node(n->wNode(5), scope);
  HeadBackwardJump(n, n->wNode(5), opIFNE, body);
  PatchPending(n, tree->breakStack.get(), &tree->breakDepth, breaks, builder->CodeLength());
}

// do ... while: the body runs before the first test.
void CodeGenerator::Until(ParseNode* n, SymTok scope) {
  const INT32 breaks = tree->breakDepth, continues = tree->continueDepth;
  ++loops;
  const UINT32 body = builder->CodeLength();
  Body(n->wNode(6), scope);
  --loops;
  PatchPending(n, tree->continueStack.get(), &tree->continueDepth, continues, builder->CodeLength());
  Node(n->wNode(5), scope);
  HeadBackwardJump(n, n->wNode(5), opIFNE, body);
  PatchPending(n, tree->breakStack.get(), &tree->breakDepth, breaks, builder->CodeLength());
}

void CodeGenerator::For(ParseNode* n, SymTok scope) {
  const INT32 breaks = tree->breakDepth, continues = tree->continueDepth;
  ParseNode* test = n->wNode(6);
  ParseNode* head = test ? test : n->wNode(5) ? n->wNode(5) : n->wNode(7);
  Node(n->wNode(5), scope);
  ++loops;
  const UINT32 toTest = HeadJump(head, opGOTO);
  const UINT32 body = builder->CodeLength();
  Body(n->wNode(8), scope);
  --loops;
  PatchPending(n, tree->continueStack.get(), &tree->continueDepth, continues, builder->CodeLength());
  Node(n->wNode(7), scope);
  Patch(n, toTest, builder->CodeLength());
  if (test) {
    Node(test, scope);
    HeadBackwardJump(n, test, opIFNE, body);
  } else {
    HeadBackwardJump(n, head, opGOTO, body);
  }
  PatchPending(n, tree->breakStack.get(), &tree->breakDepth, breaks, builder->CodeLength());
}

// The case labels a switch's table must hold room for: those anywhere in
// its body (a label in a nested block or statement belongs to it too), but
// not those of nested switches, which have tables of their own.
UINT32 CodeGenerator::CountCases(ParseNode* list, TreeWalkDepth& walk) {
  TreeWalkLevel level(walk);
  if (!level.ok()) return 0;
  UINT32 count = 0;
  for (ParseNode* s = list; s; s = s->next) {
    if (s->kind == pnCase) ++count;
    if (s->kind != pnSwitch) count += CountCases(s->child, walk);
  }
  return count;
}

// A break in the body leaves the switch. A continue goes on with the
// enclosing loop: its jump stays pending for that loop to patch (patched to
// the switch's start it would run the same case again for ever).
void CodeGenerator::Switch(ParseNode* n, SymTok scope) {
  const INT32 breaks = tree->breakDepth;
  ParseNode* body = n->wNode(5);
  Node(n->child, scope);
  TreeWalkDepth walk;
  const UINT32 counted = body ? CountCases(body->kind == pnBlock ? body->child.get() : body, walk) : 0;
  const UINT32 cases = counted > n->w(6) ? counted : n->w(6);
  const UINT32 sw = builder->EmitSwitch(cases);
  const UINT32 outer = tree->switchTable;
  tree->switchTable = sw;
  ++switches;
  Node(body, scope);
  --switches;
  PatchPending(n, tree->breakStack.get(), &tree->breakDepth, breaks, builder->CodeLength());
  builder->SortCases(sw);
  tree->switchTable = outer;
}

// A jump whose target the enclosing statement patches in. It is pushed
// before it is written, so a jump that cannot be pushed is never written.
void CodeGenerator::Break(ParseNode* n) {
  if (!loops && !switches) {
    Error(n, kGenBreakOutside);
    return;
  }
  if (tree->PushBreak(builder->CodeLength(), n)) ForwardJump(opGOTO);
}

void CodeGenerator::Continue(ParseNode* n) {
  if (!loops) {
    Error(n, kGenContinueOutside);
    return;
  }
  if (tree->PushContinue(builder->CodeLength(), n)) ForwardJump(opGOTO);
}

void CodeGenerator::Case(ParseNode* n) {
  if (!switches) {
    Error(n, kGenCaseOutside);
    return;
  }
  if (!builder->AddCase(tree->switchTable, static_cast<INT32>(n->w(5)), builder->CodeLength()))
    Error(n, kGenCaseTableFull);
}

void CodeGenerator::Default(ParseNode* n) {
  if (!switches) {
    Error(n, kGenCaseOutside);
    return;
  }
  builder->SetDefault(tree->switchTable, builder->CodeLength());
}
