// kdump's parts: the error line every part ends with, and the readers of text
// property files (kdump_text.cpp) and symbol tables (kdump_symt.cpp) beside
// the pool image reader (kdump.cpp).
#pragma once

#include <vector>

#include "generic/Types.h"

// Prints "error N: text" (the engine's text of the code), followed by
// ": message" when a message is given, and answers the code.
int Fail(INT32 code, const char* message = nullptr);

// True when the first token of the bytes, after blanks, line ends and
// comments, is File: the header block of a text property file.
bool IsTextPropertyFile(const std::vector<UINT8>& bytes);

// Prints the header and the outline of a text property file; answers 0, or
// the error code after printing the error line.
int DumpText(const char* path, size_t size);

// True when the bytes start with the magic of a 'SymT' chunk, "SymT".
bool IsSymbolTableFile(const std::vector<UINT8>& bytes);

// Loads a symbol table ('SymT' and 'strT' chunks) through the engine and
// prints its header and records; answers 0, or the error code after
// printing the error line.
int DumpSymbolTable(const char* path, size_t size);
