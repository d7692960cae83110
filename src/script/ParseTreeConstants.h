// The constant checks of declarations (array sizes, enumerator values, case
// labels, attribute values). For now a constant is a plain integer node
// (and for a text also a float or string node); anything else is the
// counted error "invalid constant expression". The semantic pass will fold
// expressions first.
#pragma once

#include "script/ParseTree.h"

// The integer of the expression, else "invalid constant expression" and 0.
INT32 ConstantValue(ParseTree* tree, ParseNode* expression);
// The expression as text: "%d" for an integer, "%f" for a float, a string's
// own text; else "invalid constant expression" and "".
void ConstantText(ParseTree* tree, ParseNode* expression, CHAR* buffer, UINT32 size);
