// The routine table's sets: the plain fill, copy and normalise that the
// table starts with, and the processor-specific versions a library installs
// at its entry (InstallSimdRoutines). Each routine is a function of its own,
// so that a caller can tell by identity which set an entry holds.
//
// On x86-64 every processor has SSE2, and nothing here needs more than the
// baseline instruction set: the "MMX" fill and copy are SSE2 code on 8-byte
// halves (8 bytes per step, the results the 64-bit registers gave, and no
// register state to clear afterwards); the SSE2 fill and copy move 16
// unaligned bytes per step. Whole steps first, the remainder byte by byte:
// no routine reads or writes a byte outside its operands.
//
// The SSE vector routines keep a 3-float vector in one 4-lane register,
// loaded as 8 + 4 bytes (or three 4-byte words) and stored as 8 + 4 bytes,
// so the word behind a result vector is left as it was and the word behind
// an operand vector is never read.
#pragma once

#include <cstddef>

#include "core/math/fxMat4.h"
#include "core/math/fxVect3.h"

// The plain set: the C run-time's fill and copy, and normalise with its
// length taken through the table's magnitude entry. (dot, transform,
// magnitude and orient are fxVect3Dot, fxVect3Transform, fxVect3Magnitude
// and fxVect3Orient themselves.)
void PlainFill(void* destination, INT32 value, size_t count);
void PlainCopy(void* destination, const void* source, size_t count);
void PlainNormalise(const fxVect3 v, fxVect3 out);

// The MMX set: fill and copy, 8 bytes per step (streaming stores for
// blocks far larger than the caches, as the SSE2 set).
void MmxFill(void* destination, INT32 value, size_t count);
void MmxCopy(void* destination, const void* source, size_t count);

// The SSE2 set: fill and copy, 16 bytes per step (streaming stores for
// blocks far larger than the caches, whose bytes would only push out
// what the caller works on).
void Sse2Fill(void* destination, INT32 value, size_t count);
void Sse2Copy(void* destination, const void* source, size_t count);

// The SSE set: the five vector routines (the SSE2 bit installs them too).
// A matrix row is read as 16 bytes where the next row's first word follows
// it inside the matrix; the translation row as the matrix's last 16 bytes.
// Normalise: a length not above 0.00001 gives (0, 0, 1).
REAL SseDot(const fxVect3 a, const fxVect3 b);
void SseTransform(const fxMat4& m, const fxVect3 point, fxVect3 out);
void SseNormalise(const fxVect3 v, fxVect3 out);
REAL SseMagnitude(const fxVect3 v);
void SseOrient(const fxMat4& m, const fxVect3 v, fxVect3 out);
