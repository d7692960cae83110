// Text of compiled class images: the whole image in the syntax of the test
// assembler (so that an image laid out as the code generator lays it out
// assembles back to the same bytes), and one method's code as kdump lists it.
#pragma once

#include <string>

#include "generic/Types.h"

struct Bytecode;

// The image of the object (size bytes of block data, fixed fields included):
// header directives, slot map, method entries, literals and the code section
// with labels. An image whose header the verifier refuses is given as
// comments only.
std::string scDisassemble(const Bytecode* code, UINT32 size);

// The instructions that method entry `method` reaches, in code order, one a
// line: the code offset, the mnemonic and the operands, branch targets as
// code offsets. Bytes that do not decode end their path with a note.
std::string scDisassembleMethod(const Bytecode* code, UINT32 size, UINT32 method);
