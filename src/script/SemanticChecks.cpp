// The semantic checks of a method body's parse tree: every expression gets
// its type, operators, calls, assignments and statements are checked,
// operations on constants fold, && and || become if-else nodes, pointer
// arithmetic scales, and a body without a final return gets one. The same
// checks evaluate the constant expressions of declarations.
#include <cstdio>
#include <cstring>

#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/TreeWalkDepth.h"
#include "script/TypeModel.h"
#include "script/TypeModelLocal.h"

namespace {

constexpr CHAR kInvalidConstantExpression[] = "invalid constant expression";

// Float nodes keep their value as raw bits in w(5); memcpy reads them back without breaking the
// aliasing rules. SemFloatBits is the way in.
REAL SemFloat(UINT32 bits) {
  REAL value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

UINT32 SemFloatBits(REAL value) {
  UINT32 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The state of one walk: its depth and how many loops and switches enclose
// the node being checked.
struct SemanticWalk {
  ParseTree* tree;
  TypeModel* model;
  // Counts the nesting of Walk calls through TreeWalkLevel, so a very deep tree is refused with a
  // message before the recursion grows too far.
  TreeWalkDepth depth;
  SymTok method;  // the enclosing method, or 0
  // Raised by Walk around the children of a loop, as switches is around those of a switch; a break
  // needs one of the two counts, a continue needs loops.
  INT32 loops;
  INT32 switches;

  SymTok Base(INT32 slot) const { return model->baseTypes[slot]; }

  // A value: anything but a method name.
  BOOL Value(ParseNode* n) {
    // A missing operand fails without a message, and the caller reports it. A failed type is not
    // looked at here.
    if (!n) return FALSE;
    if (n->kind == pnQualid && (n->w(5) & pnRefMethod)) {
      tree->Error(n, "method names cannot be used in expressions");
      return FALSE;
    }
    return TRUE;
  }

  // Accepts what names a storage place: a variable or field, an array element, or a dereference
  // such as *p. The caller adds its own message to the refusal.
  BOOL Lvalue(ParseNode* n) {
    if (!n) return FALSE;
    switch (n->kind) {
      case pnQualid:
        if (n->w(5) & pnRefMethod) {
          tree->Error(n, "method names are not lvalues");
          return FALSE;
        }
        return TRUE;
      case pnFieldref:
      case pnArrayref:
        return TRUE;
      case pnUniOp:
        return n->w(5) == '*' ? TRUE : FALSE;
      default:
        return FALSE;
    }
  }

  // Makes n an integer node of the value and type.
  void BecomeInteger(ParseNode* n, INT32 value, SymTok type) {
    // The node is changed in place and keeps its next link, so the list it stands in needs no
    // repair. Its old operands are cut off, and w(5) and w(6), which held operator and right
    // operand, take the value and 0.
    n->kind = pnInteger;
    n->child = nullptr;
    n->w(5) = static_cast<UINT32>(value);
    n->w(6) = 0;
    n->type = type;
  }

  void BecomeFloat(ParseNode* n, REAL value) {
    n->kind = pnFloat;
    n->child = nullptr;
    n->w(5) = SemFloatBits(value);
    n->w(6) = 0;
    n->type = Base(scBtFloat);
  }

  void FoldIntegers(ParseNode* n, INT32 op, INT32 a, INT32 b) {
    // Unsigned arithmetic wraps where signed overflow is undefined: 2147483647 + 1 folds to
    // -2147483648.
    const UINT32 ua = static_cast<UINT32>(a), ub = static_cast<UINT32>(b);
    // A shift uses the low five bits of the count, so a shift by 33 moves one bit; C++ leaves
    // shifts by 32 or more undefined.
    const UINT32 count = ub & 31;
    SymTok type = Base(scBtInt32);
    INT32 r = 0;
    // Comparisons and logical operators switch the result type to boolean as they give 1 or 0; the
    // other operators keep int32.
    auto truth = [&](bool t) {
      type = Base(scBtBoolean);
      return t ? 1 : 0;
    };
    switch (op) {
      case '+':
        r = static_cast<INT32>(ua + ub);
        break;
      case '-':
        r = static_cast<INT32>(ua - ub);
        break;
      case '*':
        r = static_cast<INT32>(ua * ub);
        break;
      case '&':
        r = static_cast<INT32>(ua & ub);
        break;
      case '|':
        r = static_cast<INT32>(ua | ub);
        break;
      case '^':
        r = static_cast<INT32>(ua ^ ub);
        break;
      case '/':
      case '%':
        // The error is followed by a 0 result, so the node is still a typed constant for the
        // expression around it.
        if (b == 0) {
          tree->Error(n, "division by constant zero");
          r = 0;
        } else if (b == -1) {
          // INT32_MIN / -1 traps the machine: it gives INT32_MIN, remainder 0.
          r = op == '/' ? static_cast<INT32>(0u - ua) : 0;
        } else {
          r = op == '/' ? a / b : a % b;
        }
        break;
      case tkShl:
        r = static_cast<INT32>(ua << count);
        break;
      case tkShr:
        // Copies the sign bit in, so -8 gives -4 for a count of 1, while the unsigned shift below
        // gives 2147483644.
        r = a >> count;
        break;
      case tkUshr:
        r = static_cast<INT32>(ua >> count);
        break;
      case '<':
        r = truth(a < b);
        break;
      case '>':
        r = truth(a > b);
        break;
      case tkLe:
        r = truth(a <= b);
        break;
      case tkGe:
        r = truth(a >= b);
        break;
      case tkEq:
        r = truth(a == b);
        break;
      case tkNe:
        r = truth(a != b);
        break;
      case tkAndAnd:
        r = truth(a && b);
        break;
      case tkOrOr:
        r = truth(a || b);
        break;
      default:
        r = 0;
        break;
    }
    BecomeInteger(n, r, type);
  }

  void FoldFloats(ParseNode* n, INT32 op, REAL a, REAL b) {
    const SymTok boolean = Base(scBtBoolean);
    switch (op) {
      case '+':
        BecomeFloat(n, a + b);
        return;
      case '-':
        BecomeFloat(n, a - b);
        return;
      case '*':
        BecomeFloat(n, a * b);
        return;
      case '/':
        if (b == 0.0f) {
          tree->Error(n, "division by constant zero");
          BecomeFloat(n, 0.0f);
        } else {
          BecomeFloat(n, a / b);
        }
        return;
      case '<':
        BecomeInteger(n, !(a >= b) ? 1 : 0, boolean);
        return;  // true also with a NaN
      case '>':
        BecomeInteger(n, a > b ? 1 : 0, boolean);
        return;
      case tkLe:
        BecomeInteger(n, a <= b ? 1 : 0, boolean);
        return;
      case tkGe:
        BecomeInteger(n, a >= b ? 1 : 0, boolean);
        return;
      case tkEq:
        BecomeInteger(n, a == b ? 1 : 0, boolean);
        return;
      case tkNe:
        BecomeInteger(n, a != b ? 1 : 0, boolean);
        return;
      default:
        tree->Error(n, "binary operator invalid for float");
        BecomeFloat(n, 0.0f);
        return;
    }
  }

  BOOL Integers(SymTok a, SymTok b) { return model->IsInteger(a) && model->IsInteger(b); }
  BOOL Floats(SymTok a, SymTok b) { return model->IsFloat(a) && model->IsFloat(b); }

  // The operands were walked before, so constants fold from the inside out: in 2 + 3 * 4 the
  // product is already 12 here and the node becomes 14. Otherwise the operand types choose the
  // result type, and a pair that fits no case falls out of the switch to the error at the end.
  void CheckBinop(ParseNode* n) {
    ParseNode* l = n->child;
    ParseNode* r = n->wNode(6);
    if (!l || !r) {
      tree->Error(n, "missing operand");
      return;
    }
    const BOOL lv = Value(l), rv = Value(r);
    if (!lv || !rv) {
      tree->Error(n, "rvalues required in expression");
      return;
    }
    const INT32 op = static_cast<INT32>(n->w(5));
    // Constants fold before the types are compared; a boolean constant is an integer node too and
    // folds here.
    if (l->kind == pnInteger && r->kind == pnInteger) {
      FoldIntegers(n, op, static_cast<INT32>(l->w(5)), static_cast<INT32>(r->w(5)));
      return;
    }
    if (l->kind == pnFloat && r->kind == pnFloat) {
      FoldFloats(n, op, SemFloat(l->w(5)), SemFloat(r->w(5)));
      return;
    }
    TypeModel* m = model;
    const SymTok lt = l->type, rt = r->type;
    if (!lt || !rt) return;  // an operand's own check failed and was reported
    switch (op) {
      case '%':
      case '&':
      case '^':
      case '|':
      case tkShl:
      case tkShr:
      case tkUshr:
        // The result is int32 whichever integer types the operands have.
        if (Integers(lt, rt)) {
          n->type = Base(scBtInt32);
          return;
        }
        break;
      case '*':
      case '/':
        if (Integers(lt, rt) || Floats(lt, rt)) {
          n->type = lt;
          return;
        }
        break;
      case '+':
      case '-':
        // The integer has to be the right operand; the left one gives the type. For a pointer the
        // integer counts pointed-to elements and is multiplied by their size here.
        if (m->IsInteger(rt) && m->IsScalar(lt)) {
          n->type = lt;
          if (m->IsPointer(lt)) ScalePointerOperand(n, l, r, m->GetSize(m->GetPointedType(lt)));
          return;
        }
        if (Floats(lt, rt)) {
          n->type = lt;
          return;
        }
        break;
      case '<':
      case '>':
      case tkLe:
      case tkGe:
        // Both operands must come from one family, two numbers, two booleans or two pointers; a
        // mixed pair is refused.
        if ((m->IsArithmetic(lt) && m->IsArithmetic(rt)) || (m->IsBoolean(lt) && m->IsBoolean(rt)) ||
            (m->IsPointer(lt) && m->IsPointer(rt))) {
          if (m->IsLogical(lt) && m->IsLogical(rt)) {
            n->type = Base(scBtBoolean);
            return;
          }
        }
        break;
      case tkAndAnd:
      case tkOrOr:
        if (m->IsLogical(lt) && m->IsLogical(rt)) {
          RewriteLogical(n, op, l, r);
          return;
        }
        break;
      case tkEq:
      case tkNe:
        // Equality adds a pair of strings to the families that the ordering operators take.
        if ((m->IsArithmetic(lt) && m->IsArithmetic(rt)) || (m->IsBoolean(lt) && m->IsBoolean(rt)) ||
            (m->IsPointer(lt) && m->IsPointer(rt)) || (m->IsString(lt) && m->IsString(rt))) {
          n->type = Base(scBtBoolean);
          return;
        }
        break;
      default:
        break;
    }
    tree->Error(n, "improper type for binary operation");
  }

  // Scales the integer operand of pointer + and - by the pointed size.
  void ScalePointerOperand(ParseNode* n, ParseNode* l, ParseNode* r, UINT32 size) {
    if (size <= 1) return;
    // A constant is multiplied in the node itself: p + 3 with elements of size 4 gets the operand
    // 12.
    if (r->kind == pnInteger) {
      r->w(5) = r->w(5) * size;
      return;
    }
    ParseNode* count = tree->NewInteger(static_cast<INT32>(size), r->pos);
    if (!count) return;
    // New nodes are not walked again, so their types are set by hand.
    count->type = r->type;
    // r becomes the first child of the product, so its old sibling link must go; the product then
    // takes r's place both behind l and in w(6), since Walk follows next and the checks read w(6).
    r->next = nullptr;
    ParseNode* scaled = tree->NewBinop('*', r, count, r->pos);
    if (!scaled) return;
    scaled->type = r->type;
    l->next = scaled;
    n->SetWNode(6, scaled);
  }

  // L && R becomes (L ? R : 0), L || R becomes (L ? 1 : R); the binop and
  // if-else nodes have the same size, so the node changes in place.
  void RewriteLogical(ParseNode* n, INT32 op, ParseNode* l, ParseNode* r) {
    ParseNode* constant = tree->NewInteger(op == tkAndAnd ? 0 : 1, n->pos);
    if (!constant) return;
    constant->type = Base(scBtBoolean);
    ParseNode* ifTrue = op == tkAndAnd ? r : constant;
    ParseNode* ifFalse = op == tkAndAnd ? constant : r;
    // The children are linked again in the order test, true branch, false branch, to agree with
    // w(5) and w(6): L, R, 0 for && and L, 1, R for ||. Without this a later walk over next would
    // miss the new constant.
    l->next = ifTrue;
    ifTrue->next = ifFalse;
    ifFalse->next = nullptr;
    n->kind = pnIfElse;
    n->SetWNode(5, ifTrue);
    n->SetWNode(6, ifFalse);
    n->type = Base(scBtBoolean);
  }

  void CheckAssign(ParseNode* n) {
    ParseNode* t = n->child;
    ParseNode* v = n->wNode(6);
    if (!t || !v) {
      tree->Error(n, "missing operand for assignment");
      return;
    }
    if (!Lvalue(t)) {
      tree->Error(n, "lvalue required for left side of assignment");
      return;
    }
    if (!Value(v)) {
      tree->Error(n, "rvalue required for right side of assignment");
      return;
    }
    TypeModel* m = model;
    const SymTok tt = t->type, vt = v->type;
    if (!tt || !vt) return;  // an operand's own check failed and was reported
    // Holds the type of the value after the compound operator; 0 means the operator does not
    // accept the pair. The result is then tested for assignment to the target like a plain =.
    SymTok valueType = 0;
    switch (static_cast<INT32>(n->w(5))) {
      case '=':
        valueType = vt;
        break;
      case tkMulAssign:
      case tkDivAssign:
        if (m->IsArithmetic(tt) && m->IsArithmetic(vt)) valueType = tt;
        break;
      case tkModAssign:
      case tkShlAssign:
      case tkShrAssign:
      case tkUshrAssign:
      case tkAndAssign:
      case tkXorAssign:
      case tkOrAssign:
        if (Integers(tt, vt)) valueType = Base(scBtInt32);
        break;
      case tkAddAssign:
      case tkSubAssign:
        if ((m->IsInteger(vt) && m->IsScalar(tt)) || Floats(tt, vt)) valueType = tt;
        break;
      default:
        break;
    }
    if (!valueType) {
      tree->Error(n, "improper type for binary operation");
      return;
    }
    // A null literal is accepted for a string on top of what IsAssignable allows.
    if (m->IsAssignable(tt, valueType, nullptr) || (v->kind == pnNull && m->IsString(tt)))
      n->type = tt;
    else
      tree->Error(n, "incompatible types for assignment");
  }

  // Sets the node's type when the operand fits the operator. After a message the type is left
  // alone, and binary operators and assignments pass over an operand whose type is 0 without a
  // second message.
  void CheckUniOp(ParseNode* n) {
    ParseNode* o = n->child;
    TypeModel* m = model;
    switch (static_cast<INT32>(n->w(5))) {
      case '!':
        if (Value(o) && m->IsLogical(o->type))
          n->type = Base(scBtBoolean);
        else
          tree->Error(n, "unary logical negation requires a logical type");
        return;
      case '&':
        if (Lvalue(o))
          n->type = m->PointerTo(o->type);
        else
          tree->Error(n, "lvalue expected for address operator");
        return;
      case '*':
        if (Value(o) && m->IsPointer(o->type))
          n->type = m->GetPointedType(o->type);
        else
          tree->Error(n, "dereference operator requires a pointer type");
        return;
      case '+':
      case '-':
        if (Value(o) && m->IsArithmetic(o->type))
          n->type = o->type;
        else
          tree->Error(n, "unary plus/minus requires an arithmetic type");
        return;
      case '~':
        if (Value(o) && m->IsInteger(o->type))
          n->type = o->type;
        else
          tree->Error(n, "unary bitwise negation requires an integer type");
        return;
      case tkInc:
      case tkDec:
        // Lvalue comes first because it also refuses a missing operand, and o->type is read after
        // it.
        if (!Lvalue(o))
          tree->Error(n, "lvalue expected for increment/decrement");
        else if (!m->IsScalar(o->type))
          tree->Error(n, "scalar expected for increment/decrement");
        else
          n->type = o->type;
        return;
      default:
        tree->Error(n, "unknown operator");
        return;
    }
  }

  void CheckCall(ParseNode* n) {
    ParseNode* callee = n->child;
    SymTok method = 0;
    // The callee was walked before, so CheckQualid or CheckFieldref has already put the method's
    // symbol in w(6). A bare name is known as a method by its flag, a member by the tag of its
    // symbol.
    if (callee && callee->kind == pnQualid && (callee->w(5) & pnRefMethod))
      method = callee->w(6);
    else if (callee && callee->kind == pnFieldref && model->GetTag(callee->w(6)) == scTagMethod)
      method = callee->w(6);
    if (!method) {
      tree->Error(n, "invalid identifier for method call");
      return;
    }
    // Set before the arguments are checked, so that a call with bad arguments still has a type for
    // the expression around it.
    n->type = model->ResolveType(model->GetDeclaredType(method));
    UINT32 count = 0;
    for (ParseNode* a = n->wNode(5); a; a = a->next) ++count;
    if (count != model->GetArgCount(method)) {
      tree->Error(n, "incorrect number of arguments for method call");
      return;
    }
    UINT32 index = 0;
    for (ParseNode* a = n->wNode(5); a; a = a->next, ++index) {
      const SymTok param = model->GetArgType(method, index);
      UINT32 conversion = scConvNone;
      // An argument passes as it is when no conversion is needed. A string for bytes is passed as
      // text by either road: IsAssignable reports the conversion, or it refuses and TextForBytes
      // accepts. Another conversion is an error.
      const BOOL assignable = model->IsAssignable(param, a->type, &conversion);
      if (assignable && conversion == scConvNone) continue;
      if ((assignable && conversion == scConvStringToBytes) ||
          (!assignable && TextForBytes(param, a->type))) {
        a->w(5) = 1;  // passed as text
        continue;
      }
      CHAR text[64];
      std::snprintf(text, sizeof(text), "method argument %u is incompatible type", index + 1);
      tree->Error(a, text);
      return;
    }
  }

  // A string given for a pointer to int8 or uint8.
  BOOL TextForBytes(SymTok param, SymTok given) {
    if (!model->IsString(given) || !model->IsPointer(param)) return FALSE;
    const UINT32 base = model->GetBaseType(model->GetPointedType(param));
    return base == model->GetBaseType(Base(scBtInt8)) || base == model->GetBaseType(Base(scBtUInt8));
  }

  void CheckQualid(ParseNode* n, SymTok scope) {
    ParseNode* id = n->child;
    const SymTok sym = id ? model->Lookup(id->w(5), scope) : 0;
    if (!sym) {
      tree->Error(n, "invalid identifier");
      return;
    }
    n->w(6) = sym;
    n->type = model->ResolveType(model->GetDeclaredType(sym));
    UINT32 flags = 0;
    if (model->GetTag(sym) == scTagMethod)
      flags = pnRefMethod;
    else if (model->IsArgument(sym) || model->IsLocal(sym))
      flags = pnRefLocal;
    else if (model->IsClassField(sym))
      flags = pnRefField;
    else if (model->IsBuiltinModule(sym))
      flags = pnRefBuiltin;
    // The flags replace w(5) and steer later checks: Value and Lvalue refuse a method, CheckCall
    // requires one. They stay 0 for a symbol of none of the kinds above.
    n->w(5) = flags;
  }

  void CheckFieldref(ParseNode* n) {
    ParseNode* object = n->child;
    SymTok type = object ? object->type : 0;
    // One pointer level is seen through, so the same form reaches a member of a struct and of a
    // pointer to that struct.
    if (model->IsPointer(type)) type = model->GetPointedType(type);
    SymTok member = 0;
    if (model->IsStruct(type) || model->IsClass(type))
      member = model->Lookup(n->w(5), model->GetCompoundSymbol(type));
    if (!member) {
      tree->Error(n, "invalid field reference");
      return;
    }
    n->w(6) = member;
    n->type = model->ResolveType(model->GetDeclaredType(member));
  }

  void CheckSwitch(ParseNode* n) {
    ParseNode* test = n->child;
    if (!test || !(model->IsInteger(test->type) || model->IsEnum(test->type)))
      tree->Error(n, "test clause of switch statement requires an integer or enum type");
    ParseNode* body = n->wNode(5);
    INT32 defaults = 0;
    UINT32 cases = 0;
    if (body && body->kind == pnBlock) {
      // Counts the direct statements of the body block; a case inside a nested block is not
      // counted.
      for (ParseNode* s = body->child; s; s = s->next) {
        if (s->kind == pnDefault) ++defaults;
        if (s->kind == pnCase) ++cases;
      }
    }
    // Exactly one default is required, so two of them bring the same message as none.
    if (defaults != 1)
      tree->Error(n, "switch statement requires a default statement");
    else if (!cases)
      tree->Error(n, "switch statement requires at least one case statement");
    n->w(6) = cases;
    n->type = Base(scBtVoid);
  }

  void CheckReturn(ParseNode* n) {
    ParseNode* value = n->child;
    // The return takes its value's type even when there is no enclosing method; the comparison
    // with the declared type is then left out. Disagreements bring warnings and no errors.
    n->type = value ? value->type : Base(scBtVoid);
    if (!method) return;
    const SymTok want = model->ResolveType(model->GetDeclaredType(method));
    const BOOL isVoid = model->GetBaseType(want) == model->GetBaseType(Base(scBtVoid));
    if (isVoid && value)
      tree->Warning(n, "unexpected return value for void function");
    else if (!isVoid && !value)
      tree->Warning(n, "return value expected, will return 0");
    else if (value && !model->IsAssignable(want, value->type, nullptr))
      tree->Warning(n, "return type mismatch");
  }

  void CheckLoopTest(ParseNode* n, ParseNode* test, BOOL required, const CHAR* message) {
    n->type = Base(scBtVoid);
    // A for loop may leave its test out and passes FALSE for required; while and do pass TRUE.
    if (!test) {
      if (required) tree->Error(n, message);
      return;
    }
    if (!Value(test) || !model->IsLogical(test->type)) tree->Error(n, message);
  }

  // Checks node and its subtree (post-order).
  void Walk(ParseNode* n, SymTok scope) {
    if (!n) return;
    TreeWalkLevel level(depth);
    if (!level.ok()) {
      if (level.FirstRefusal()) tree->Error(n, kTreeTooComplex);
      return;
    }
    const INT32 kind = n->kind;
    if (kind == pnBlock && n->w(5)) {
      // The block's names are found from inside it, then outward.
      // A nested block is laid out after the one around it and raises the
      // method's frame; the outermost (the method's locals) was laid out
      // with the method and only needs its parent.
      if (n->w(5) != scope && !model->AttachBlock(scope, n->w(5))) {
        if (SymRecord* block = model->GetSymbol(n->w(5)))
          if (!block->parent) block->parent = scope;
      }
      // scope is this call's own copy, so the statements after the block see the outer scope
      // again.
      scope = n->w(5);
    }
    const BOOL loop = kind == pnFor || kind == pnWhile || kind == pnUntil;
    if (loop) ++loops;
    if (kind == pnSwitch) ++switches;
    // Children come first, so their types and folded constants are ready for the node's own check.
    // They may be rewritten in place during the loop but keep their next link, which the loop
    // reads afterwards.
    for (ParseNode* c = n->child; c; c = c->next) Walk(c, scope);
    if (loop) --loops;
    if (kind == pnSwitch) --switches;
    switch (kind) {
      case pnQualid:
        CheckQualid(n, scope);
        return;
      case pnThis:
        n->type = model->GetThisType(scope);
        if (!n->type) tree->Error(n, "invalid context for <this>");
        return;
      case pnSuper:
        n->type = model->GetSuperType(model->GetThisType(scope));
        if (!n->type) tree->Error(n, "invalid context for <super>");
        return;
      case pnBinop:
        CheckBinop(n);
        return;
      case pnAssign:
        CheckAssign(n);
        return;
      case pnIfElse: {
        ParseNode* test = n->child;
        if (!test || !Value(test) || !model->IsLogical(test->type))
          tree->Error(n, "if clause requires a logical type");
        // The type is void unless both branches are present and the false one can be assigned to
        // the true one; then the node can serve as an expression and takes the true branch's type.
        n->type = Base(scBtVoid);
        ParseNode* ifTrue = n->wNode(5);
        ParseNode* ifFalse = n->wNode(6);
        if (ifTrue && ifFalse && model->IsAssignable(ifTrue->type, ifFalse->type, nullptr))
          n->type = ifTrue->type;
        return;
      }
      case pnIsa:
        n->type = Base(scBtBoolean);
        return;
      case pnUniOp:
        CheckUniOp(n);
        return;
      case pnUniPostOp:
        if (!Lvalue(n->child))
          tree->Error(n, "lvalue expected for post increment/decrement");
        else if (!model->IsScalar(n->child->type))
          tree->Error(n, "scalar expected for post increment/decrement");
        else
          n->type = n->child->type;
        return;
      case pnArg:
        n->type = n->child ? n->child->type : Base(scBtVoid);
        return;
      case pnCall:
        CheckCall(n);
        return;
      case pnFieldref:
        CheckFieldref(n);
        return;
      case pnArrayref: {
        ParseNode* array = n->child;
        ParseNode* index = n->wNode(5);
        const SymTok at = array ? array->type : 0;
        if (!model->IsArray(at) && !model->IsPointer(at)) {
          tree->Error(n, "array expected");
          return;
        }
        if (!index || !model->IsInteger(index->type)) {
          tree->Error(n, "integer array index expected");
          return;
        }
        n->type = model->IsArray(at) ? model->GetElementType(at) : model->GetPointedType(at);
        return;
      }
      case pnExprList:
      case pnStatement:
        n->type = Base(scBtVoid);
        return;
      case pnReturn:
        CheckReturn(n);
        return;
      case pnFor:
        CheckLoopTest(n, n->wNode(6), FALSE, "test clause of for statement requires a logical type");
        return;
      case pnWhile:
        CheckLoopTest(n, n->wNode(5), TRUE, "test clause of while statement requires a logical type");
        return;
      case pnUntil:
        CheckLoopTest(n, n->wNode(5), TRUE, "test clause of do while statement requires a logical type");
        return;
      case pnSwitch:
        CheckSwitch(n);
        return;
      case pnBreak:
        if (!loops && !switches) tree->Error(n, "break outside loop or switch");
        return;
      case pnContinue:
        // A continue goes on with the enclosing loop, also from a switch.
        if (!loops) tree->Error(n, "continue outside of a loop");
        return;
      default:
        return;
    }
  }
};

}  // namespace

void ParseTree::CheckSemantics(ParseNode* node, SymTok scope) {
  TypeModel* m = model;
  if (!m || !node) return;
  SemanticWalk walk{this, m, {}, 0, 0, 0};
  // Climbs from the scope to the method around it, so that return statements can be compared with
  // its type. With scope 0, as for constant expressions, the loop does not run and walk.method
  // stays 0. The step limit ends a parent chain that loops.
  SymTok tok = scope;
  for (UINT32 steps = m->StepLimit(); tok && steps; --steps) {
    if (m->GetTag(tok) == scTagMethod) {
      walk.method = tok;
      break;
    }
    tok = m->GetParent(tok);
  }
  walk.Walk(node, scope);
}

void ParseTree::AddMissingReturn(ParseNode* body, SymTok returnType) {
  TypeModel* m = model;
  if (!m || !body) return;
  // Looks at the last top-level statement alone: a body that ends in an if with a return in both
  // branches still gets a return appended. A body that is no block is itself the head of the
  // statement list.
  ParseNode* last = body->kind == pnBlock ? body->child.get() : body;
  if (last)
    while (last->next) last = last->next;
  if (last && last->kind == pnReturn) return;
  const UINT32 pos = last ? last->pos : body->pos;
  const SymTok type = m->ResolveType(returnType);
  const UINT32 base = m->GetBaseType(type);
  ParseNode* value = nullptr;
  const CHAR* warning = nullptr;
  // Three cases: float gets 0.0, void gets a return without value and no warning, and the rest,
  // pointers included, get integer 0.
  if (base == m->GetBaseType(m->baseTypes[scBtFloat])) {
    value = NewFloat(0, pos);
    warning = "missing return with float value, 0.0 assumed";
  } else if (base != m->GetBaseType(m->baseTypes[scBtVoid])) {
    value = NewInteger(0, pos);
    warning = "missing return with scalar value, 0 assumed";
  }
  ParseNode* ret = NewReturn(value, pos);
  if (!ret) return;
  // Set by hand because the semantic walk over the body has already run and will not see this
  // node.
  ret->type = type;
  if (body->kind == pnBlock)
    body->child = AppendNode(body->child, ret);
  else
    AppendNode(body, ret);
  if (warning) Warning(ret, warning);
}

INT32 ParseTree::ConstantValue(ParseNode* expression) {
  // Folding happens in the node itself, so after the check a constant expression is a single
  // integer node: 4 * 2 + 1 has become 9. A float result such as 1.5 is refused with a message and
  // gives 0.
  CheckSemantics(expression, 0);
  if (expression && expression->kind == pnInteger) return static_cast<INT32>(expression->w(5));
  Error(expression, kInvalidConstantExpression);
  return 0;
}

void ParseTree::ConstantText(ParseNode* expression, CHAR* buffer, UINT32 size) {
  // Emptied first, so that the caller reads an empty text after an error.
  CopyText(buffer, size, "");
  CheckSemantics(expression, 0);
  const INT32 kind = expression ? expression->kind : 0;
  if (kind == pnInteger) {
    std::snprintf(buffer, size, "%d", static_cast<INT32>(expression->w(5)));
  } else if (kind == pnFloat) {
    std::snprintf(buffer, size, "%f", static_cast<double>(SemFloat(expression->w(5))));
  } else if (kind == pnString) {
    TypeModel* m = model;
    Pool* pool = m ? m->pool.get() : nullptr;
    if (!PoolStringText(pool, expression->w(5), buffer, static_cast<INT32>(size))) CopyText(buffer, size, "");
  } else {
    Error(expression, kInvalidConstantExpression);
  }
}

namespace {

// The semantic pass over one method's body, then its missing return.
void CheckMethodBody(TypeModel* model, SymTok method) {
  auto* tree = static_cast<ParseTree*>(model->tree.get());
  SymMethod* m = model->As<SymMethod>(method, scTagMethod);
  if (!tree || !m || !m->body) return;
  // Copied out before the check, because m may point to a moved record afterwards.
  const SymTok returnType = m->returnType;
  ParseNode* body = WordNode(m->body);
  tree->CheckSemantics(body, method);
  tree->AddMissingReturn(body, returnType);
}

}  // namespace

// Records may move while the checks add types, so only tokens are kept
// across a check.
void TypeModel::CheckMethodBodies() {
  SymRecord* package = GetSymbol(openPackage);
  if (!package || package->tag != scTagPackage) return;
  // One budget of steps for classes and methods together, so a looped chain in either ends the
  // whole pass.
  UINT32 steps = StepLimit();
  for (SymTok c = package->child; c && steps; --steps) {
    SymClass* cls = As<SymClass>(c, scTagClass);
    for (SymTok m = cls ? cls->methods : 0; m && steps; --steps) {
      SymMethod* method = As<SymMethod>(m, scTagMethod);
      // In a class's method list a symbol that is no method ends the list; the overload below
      // passes over it.
      if (!method) break;
      // Read before the check, since the record may have moved afterwards.
      const SymTok next = method->next;
      // Methods without the virtual flag are left out here; the overload below makes no such test.
      if (method->flags & symmVirtual) CheckMethodBody(this, m);
      m = next;
    }
    SymRecord* r = GetSymbol(c);
    c = r ? r->next : 0;
  }
}

// Records of the chain that are no methods are passed over.
void TypeModel::CheckMethodBodies(SymTok firstMethod) {
  UINT32 steps = StepLimit();
  for (SymTok m = firstMethod; m && steps; --steps) {
    SymRecord* r = GetSymbol(m);
    if (!r) break;
    const SymTok next = r->next;
    if (r->tag == scTagMethod) CheckMethodBody(this, m);
    m = next;
  }
}
