// A small assembler of compiled class images for the tests: text in, the
// bytes of a whole Bytecode object out (its 92 bytes of fields, the run-time
// words zero, then the image laid out as the code generator lays it out:
// names at 92 padded to 4, slot map padded to 4, method entries, literals,
// code padded to 4).
//
// One statement a line; ';' starts a comment; a line may begin with
// `label:`. Numbers are decimal or 0x hex, with an optional sign.
//   .class NAME            class name (bare word or "quoted", \" \\ \xNN)
//   .super NAME            superclass name (default empty)
//   .size N                instanceSize
//   .methods N             numMethods: the slot map's length
//   .supermethods N        numSuperMethods
//   .uuid {8-4-4-4-12}     ourUuid; .superuuid likewise
//   .slot I E              slot-map byte I = method entry E (others 255)
//   .method L args A locals L [result R] [fmask M] [unused U]
//                          the next method entry: code at label L (or a
//                          code offset), flags = R | M << 8
//   .lit V ...             literal words: integers, floats (1.5, 2e3) as
//                          their bits
//   .byte B ... / .word W ...   raw code bytes / little-endian code words
//   MNEMONIC operands      code: S8, S16, literal and slot numbers; INC n d;
//                          branch targets as labels or offsets from the
//                          opcode; CALL k mask argc slot; SWITCH default
//                          match:target ...; WIDE may precede LOAD, STORE
//                          or INC on the same line
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

// The object's bytes; false with "line N: what" in *error.
bool scAssemble(const std::string& text, std::vector<UINT8>* out, std::string* error);
