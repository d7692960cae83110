// The diagnostic dump of a parse tree: each node on a line indented four
// spaces per level with its label (and its operator, value or name), then
// its type's name or "*NOTYPE*"; its parts follow one level deeper, each
// under a sublabel line ("left", "right", "test", ...) one level deeper
// still. Lists (statements, arguments, the ids of a qualid) are followed by
// next. The walk is bounded in depth (TreeWalkDepth.h). The compile does
// not call it.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/fiFile.h"
#include "script/ParseTree.h"
#include "script/TreeWalkDepth.h"
#include "script/TypeModel.h"

namespace {

const CHAR* const kNodeLabels[pnKindCount] = {
    "",         "integer",   "float",     "string", "id",       "qualid", "this",        "super", "null",
    "binop",    "assign",    "if else",   "cast",   "isa",      "uni op", "uni post op", "arg",   "call",
    "fieldref", "arrayref",  "expr list", "break",  "continue", "return", "block",       "for",   "while",
    "until",    "statement", "default",   "case",   "label",    "switch",
};

class TreeDumper {
 public:
  TreeDumper(TypeModel* model, fiFile* out) : model_(model), out_(out) {}

  // A node and every node after it by next.
  void List(const ParseNode* node, INT32 level) {
    for (; node; node = node->next) {
      if (!Node(node, level)) return;
    }
  }

  // One node and its parts; false when the depth bound stopped the walk.
  bool Node(const ParseNode* n, INT32 level) {
    TreeWalkLevel step(walk_);
    if (!step.ok()) {
      Line(level, std::string(kTreeTooComplex) + "\n");
      return false;
    }
    if (n->kind <= 0 || n->kind >= pnKindCount) {
      Line(level, "unknown syntax node\n");
      return true;
    }
    std::string head = kNodeLabels[n->kind];
    CHAR number[32];
    switch (n->kind) {
      case pnInteger:
      case pnCase:
        std::snprintf(number, sizeof number, ": %d\n", static_cast<INT32>(n->w(5)));
        Line(level, head + number);
        break;
      case pnFloat: {
        REAL f;
        UINT32 bits = n->w(5);
        std::memcpy(&f, &bits, 4);
        std::snprintf(number, sizeof number, ": %g\n", static_cast<double>(f));
        Line(level, head + number);
        break;
      }
      case pnBinop:
      case pnAssign:
      case pnUniOp:
      case pnUniPostOp:
        std::snprintf(number, sizeof number, ": %d ", static_cast<INT32>(n->w(5)));
        Line(level, head + number + Type(n));
        break;
      case pnString:
        std::snprintf(number, sizeof number, " %u ", n->w(5));
        Line(level, head + number + Type(n));
        break;
      case pnId:
      case pnFieldref:
      case pnLabel:
        Line(level, head + " " + Name(n->w(5)) + " " + Type(n));
        break;
      case pnIsa:
        Line(level, head + " " + TypeName(n->w(5)) + " " + Type(n));
        break;
      default:
        Line(level, head + " " + Type(n));
        break;
    }
    return Parts(n, level + 1);
  }

 private:
  bool Parts(const ParseNode* n, INT32 level) {
    switch (n->kind) {
      case pnQualid:
        return Sub(level, "name", n->child, true);
      case pnBinop:
      case pnAssign:
        return Sub(level, "left", n->child, false) && Sub(level, "right", n->wNode(6), false);
      case pnIfElse:
        return Sub(level, "test", n->child, false) && Sub(level, "ifTrue", n->wNode(5), false) &&
               Sub(level, "ifFalse", n->wNode(6), false);
      case pnCast:
      case pnIsa:
      case pnUniOp:
      case pnUniPostOp:
      case pnArg:
      case pnStatement:
      case pnReturn:
        return !n->child || Node(n->child, level);
      case pnCall:
        return Sub(level, "name", n->child, false) && Sub(level, "args", n->wNode(5), true);
      case pnFieldref:
        return Sub(level, "obj", n->child, false);
      case pnArrayref:
        return Sub(level, "array", n->child, false) && Sub(level, "index", n->wNode(5), false);
      case pnExprList:
        return Sub(level, "list", n->child, true);
      case pnBlock:
        return Sub(level, "body", n->child, true);
      case pnFor:
        return Sub(level, "init", n->wNode(5), false) && Sub(level, "test", n->wNode(6), false) &&
               Sub(level, "incr", n->wNode(7), false) && Sub(level, "body", n->wNode(8), false);
      case pnWhile:
      case pnUntil:
        return Sub(level, "test", n->wNode(5), false) && Sub(level, "body", n->wNode(6), false);
      case pnSwitch:
        return Sub(level, "test", n->child, false) && Sub(level, "body", n->wNode(5), false);
      default:
        return true;
    }
  }

  // A sublabel line and the part (a list when asked) one level deeper;
  // nothing for a missing part.
  bool Sub(INT32 level, const CHAR* label, const ParseNode* part, bool list) {
    if (!part) return true;
    Line(level, std::string(label) + "\n");
    if (!list) return Node(part, level + 1);
    for (; part; part = part->next)
      if (!Node(part, level + 1)) return false;
    return true;
  }

  std::string Type(const ParseNode* n) {
    if (!n->type) return "*NOTYPE*\n";
    return TypeName(n->type) + "\n";
  }
  std::string TypeName(SymTok type) {
    CHAR buffer[256];
    model_->GetTypeName(type, buffer, sizeof buffer);
    return buffer;
  }
  std::string Name(SymStr name) {
    CHAR buffer[256];
    model_->GetNameText(name, buffer, sizeof buffer);
    return buffer;
  }

  void Line(INT32 level, const std::string& text) {
    std::string line(static_cast<size_t>(4 * level), ' ');
    line += text;
    out_->vtbl->Write(out_, line.data(), static_cast<INT32>(line.size()), nullptr);
  }

  TypeModel* model_;
  fiFile* out_;
  TreeWalkDepth walk_;
};

}  // namespace

void ParseTree::Dump(const ParseNode* node, fiFile* out) {
  if (!out || !model) return;
  TreeDumper(model, out).List(node, 0);
}
