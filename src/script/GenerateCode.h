// The code generator: turns a method body that passed the semantic checks
// into script machine code through a class image builder. Messages are
// semantic errors of the parse tree at the node (counted); the image of a
// class with such an error is never laid out.
#pragma once

#include "script/scSymbol.h"

class ClassImageBuilder;
struct ParseTree;
struct ParseNode;

// Generates the subtree at node in the scope (the method for a body, then
// the Block records of nested blocks), appending its code to the builder.
// Before its code the builder takes the node's position and, for a block
// node with a Block record, that record as its scope.
void GenerateCode(ParseTree* tree, ParseNode* node, SymTok scope, ClassImageBuilder* builder);
