// What the typed text writer and reader share: the kind of a value by its
// resolved type, the bounds checks of the memory they touch, and the
// services they reach through a pool.
#pragma once

#include "script/typed/trTyped.h"

struct fiSys;
struct StrTable;

// A value's form, by the base type of its resolved type.
enum trValueKind : INT32 {
  trvNone,      // void and anything unknown: nothing written or read
  trvBoolean,   // symBOOLEAN
  trvSigned,    // symINT8, symINT16, symINT32 that is not an object reference
  trvUnsigned,  // symUINT8, symUINT16, symUINT32
  trvObjRef,    // symINT32 of an object-reference type
  trvFloat,     // symFLOAT
  trvEnum,      // symENUM
  trvText,      // array of uint8
  trvArray,     // array of other elements
  trvFields,    // symSTRUCT, symCLASS
  trvDynArray,  // pointer to a uArray with a "...Base" element type
  trvPointer,   // any other pointer
  trvString,    // symSTRING: a string handle
};

struct trValueType {
  trValueKind kind;
  UINT32 base;      // SymBaseType of the resolved type
  SymTok resolved;  // the resolved Type record
  SymTok element;   // array and dynamic array: the element type
};

trValueType ClassifyValue(TypeModel* types, SymTok type, spHandle* owner);

// The bytes a scalar of a value's size occupies when loaded or stored by
// size: 2 when size is 2, 4 when 4, else 1.
inline UINT32 BySizeWidth(UINT32 size) { return size == 2 || size == 4 ? size : 1; }

// Whether `need` bytes fit a value of `size` bytes; raises 18 when not.
bool RoomFor(UINT32 need, UINT32 size);
// Whether a part of `partSize` bytes at `partOffset` lies inside a value of
// `size` bytes; raises 18 when not.
bool PartFits(UINT32 partOffset, UINT32 partSize, UINT32 size);

// Whether a member is left out of the text: aNoWrite, or a pointer without
// aOwn or aRef. The writer leaves it out and a positional reader skips it
// too, so that both see the same values in the same places.
bool WriterSkips(TypeModel* types, SymTok member);

// A symbol's name into kTypedTextRoom bytes ("" for none).
void SymbolName(TypeModel* types, SymTok sym, CHAR* out);

// The platform service of the pool's host; raises 4 when there is none.
fiSys* FileServiceOf(Pool* pool);
// The scratch pool of the pool's host (temporary buffers); raises 4 when there is none.
Pool* HostPoolOf(Pool* pool);

constexpr UINT32 kTypedTextRoom = 256;  // texts of at most 255 characters (names, paths, enumerators)
constexpr UINT32 kHexMaxBytes = 127;    // the longest aHex array written
