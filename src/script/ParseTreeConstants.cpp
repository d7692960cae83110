// The constant checks of declarations; see ParseTreeConstants.h.
#include "script/ParseTreeConstants.h"

#include <cstdio>
#include <cstring>

#include "core/objects/StrTable.h"
#include "script/TypeModel.h"
#include "script/TypeModelLocal.h"

namespace {

// Reads a parsed expression as a constant without evaluating it: both functions look only at the
// node's kind and decode word 5. A null expression or any other kind goes to tree->Error.
constexpr CHAR kInvalidConstant[] = "invalid constant expression";

}  // namespace

INT32 ConstantValue(ParseTree* tree, ParseNode* expression) {
  if (expression && expression->kind == pnInteger) return static_cast<INT32>(expression->w(5));
  tree->Error(expression, kInvalidConstant);
  // This 0 looks like a genuine zero, so only the tree's error tells them apart.
  return 0;
}

void ConstantText(ParseTree* tree, ParseNode* expression, CHAR* buffer, UINT32 size) {
  CopyText(buffer, size, "");
  const INT32 kind = expression ? expression->kind : 0;
  if (kind == pnInteger) {
    std::snprintf(buffer, size, "%d", static_cast<INT32>(expression->w(5)));
  } else if (kind == pnFloat) {
    REAL value;
    const UINT32 bits = expression->w(5);
    // Word 5 carries the float's bits, so they are copied, not converted: 0x3F800000 prints as
    // "1.000000".
    std::memcpy(&value, &bits, sizeof(value));
    std::snprintf(buffer, size, "%f", static_cast<double>(value));
  } else if (kind == pnString) {
    TypeModel* model = tree->model;
    Pool* pool = model ? model->pool.get() : nullptr;
    // A string whose text cannot be fetched gives "" without an error.
    if (!PoolStringText(pool, expression->w(5), buffer, static_cast<INT32>(size))) CopyText(buffer, size, "");
  } else {
    tree->Error(expression, kInvalidConstant);
  }
}
