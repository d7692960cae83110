// Methods of a class with the word each must answer when the machine runs
// it: the generator's run tests compile and call them, and the parser's
// fuzz target takes their sources as seeds. Each is the method f of a
// class with the given members.
#pragma once

#include "generic/Types.h"

// Each row is a small program with its answer, covering arithmetic, control flow, pointers, narrow
// storage and floats. The members and the body go into one class, f is called on an object of it,
// and the returned word is compared bit for bit. Some rows read an array element they never
// assign, such as a[1] in "int8 element", so they also rely on a new object's fields being zero.
struct ScriptRunCase {
  // States the rule the row fixes, even a surprising one: "p + 3" on an int32 pointer moves 12
  // bytes, while "q += 3" moves only 3.
  const char* what;
  // Empty when locals suffice. The helpers T and F count their calls in a field, which outlives
  // the call, so a skipped right side shows as 1 instead of 2.
  const char* members;  // fields and helper methods of the class
  // Also selects a conversion: the integer 3 returned from a float f becomes 3.0. The caller must
  // ask for the matching result kind.
  const char* type;     // the return type of f
  // In "for with break and continue" even values skip both the break test and the sum, so
  // 1+3+5+7+9 gives 25 and the loop ends at i = 11: 25 * 100 + 11 = 2511.
  const char* body;     // the body of f
  // Raw bits: negative integers in two's complement, floats in IEEE single form, so 2.5 is
  // 0x40200000. A shift by 33 counts as a shift by 1, which makes 1 << 33 answer 2.
  UINT32 result;        // the word f answers
};

// clang-format off
inline const ScriptRunCase kScriptRunCases[] = {
  {"32-bit wrap", "", "int32", "int32 x; x = 0x7FFFFFFF; x = x + 1; return x;", 0x80000000u},
  {"shift left by 33", "", "int32", "int32 s; s = 33; return 1 << s;", 2},
  {"shift right by 33", "", "int32", "int32 s, v; s = 33; v = 0xFFFFFFF0; return v >> s;", 0xFFFFFFF8u},
  {"unsigned shift by 33", "", "int32", "int32 s, v; s = 33; v = 0xFFFFFFF0; return v >>> s;", 0x7FFFFFF8u},
  {"|| skips its right side", "int32 calls; boolean T() { calls = calls + 1; return 1 == 1; }",
   "int32", "boolean b; calls = 0; b = T() || T(); return calls;", 1},
  {"&& skips its right side", "int32 calls; boolean F() { calls = calls + 1; return 1 == 0; }",
   "int32", "boolean b; calls = 0; b = F() && F(); return calls;", 1},
  {"for runs every comma-separated part", "", "int32",
   "int32 i, j, k; k = 0; for (i = 0, j = 10; i < j; i = i + 1, j = j - 1) k = k + 1;"
   " return k * 100 + i * 10 + j;", 555},
  {"while with break and continue", "", "int32",
   "int32 i, s; i = 0; s = 0; while (i < 100) { i = i + 1; if (i > 10) break;"
   " if (i % 2 == 0) continue; s = s + i; } return s;", 25},
  {"do-while with break and continue", "", "int32",
   "int32 i, s; i = 0; s = 0; do { i = i + 1; if (i % 2 == 0) continue; if (i > 10) break;"
   " s = s + i; } while (i < 100); return s * 100 + i;", 2511},
  {"for with break and continue", "", "int32",
   "int32 i, s; s = 0; for (i = 0; i < 100; i = i + 1) { if (i % 2 == 0) continue; if (i > 10) break;"
   " s = s + i; } return s * 100 + i;", 2511},
  {"a labelled statement as a loop's body", "", "int32",
   "int32 i; i = 0; while (i < 3) again: i = i + 1; return i;", 3},
  {"labelled statements as an if's branches", "", "int32",
   "int32 i; i = 1; if (i == 2) one: i = 5; else two: i = i + 6; return i;", 7},
  {"switch in a loop", "", "int32",
   "int32 i, s; s = 0; for (i = 0; i < 6; i = i + 1) { switch (i) { case 1: s = s + 10; break;"
   " case 3: s = s + 100; case 4: s = s + 1000; break; default: s = s + 1; } } return s;", 2113},
  {"continue in a switch goes on with the for loop", "", "int32",
   "int32 i, s; s = 0; for (i = 0; i < 7; i = i + 1) { switch (i) { case 0: continue;"
   " case 2: s = s + 100; continue; default: s = s + 1; } s = s + 10; } return s;", 155},
  {"continue in a switch goes on with the while loop", "", "int32",
   "int32 i, s; i = 0; s = 0; while (i < 5) { i = i + 1; switch (i % 2) { case 0: continue;"
   " default: ; } s = s + i; } return s;", 9},
  {"pointer + 3 moves 12 bytes", "int32 arr[8];", "int32",
   "int32 *p, *q; p = &arr[0]; q = p + 3; return (int32) q - (int32) p;", 12},
  {"pointer += 3 moves 3 bytes", "int32 arr[8];", "int32",
   "int32 *p, *q; p = &arr[0]; q = p; q += 3; return (int32) q - (int32) p;", 3},
  {"int8 field", "int8 a;", "int32", "a = 0x1FF; return a;", 0xFFFFFFFFu},
  {"uint8 field", "uint8 a;", "int32", "a = 0x1FF; return a;", 255},
  {"int16 field", "int16 a;", "int32", "a = 0x18000; return a;", 0xFFFF8000u},
  {"uint16 field", "uint16 a;", "int32", "a = 0x18000; return a;", 0x8000},
  {"int8 element", "int8 a[4];", "int32", "a[2] = 0x1FF; return a[2] + a[1];", 0xFFFFFFFFu},
  {"uint8 element", "uint8 a[4];", "int32", "a[2] = 0x1FF; return a[2];", 255},
  {"int16 element", "int16 a[4];", "int32", "a[3] = 0x18000; return a[3];", 0xFFFF8000u},
  {"uint16 element", "uint16 a[4];", "int32", "a[3] = 0x18000; return a[3];", 0x8000},
  {"int32 element", "int32 a[4];", "int32", "a[3] = 0x12345678; return a[3] + a[2];", 0x12345678u},
  {"address and dereference", "", "int32", "int32 x; int32 *p; x = 5; p = &x; *p = *p + 2; return x;", 7},
  {"field through a pointer", "int32 v;", "int32", "int32 *p; p = &v; *p = 9; return v;", 9},
  {"float result", "float g;", "float", "g = 1.5; return g * 2.0;", 0x40400000u},
  {"int returned from a float method", "", "float", "int32 x; x = 3; return x;", 0x40400000u},
  {"float argument", "float Half(float x) { return x / 2.0; }", "float", "return Half(5.0);", 0x40200000u},
};
// clang-format on
