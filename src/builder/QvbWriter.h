// QvbWriter: the value writer (trStruct) of the Java applet export, binary
// and big-endian: integers and reals in 4 bytes, booleans in 2, strings as
// a 16-bit length rounded up to even and the text padded to it; embedded
// records carry their name and a 32-bit length patched when they end. The
// structural operations and every read operation do nothing. Script
// objects written field by field through it have the types the applet
// knows replaced by their kind chunks (the end-type hook).
#pragma once

#include "builder/BigEndianFile.h"
#include "core/text/trStruct.h"

struct QvbWriter;

// Called when a type written by the typed writer ends, the stream standing
// where the type began (for the types the applet knows) or after it; answers
// nothing. `position` is where the type began.
using QvbEndTypeHook = void (*)(void* context, QvbWriter* writer, const CHAR* typeName, INT32 position);

constexpr INT32 kQvbTypeDepth = 16;  // nested types remembered at once
constexpr INT32 kQvbMaxReals = 65535;

struct QvbWriter : trStruct {
  // A writer in writing mode on an open stream (not owned).
  QvbWriter(spInstance* host, fiFile* stream);

  BigEndianFile out;
  QvbEndTypeHook endType = nullptr;
  void* hookContext = nullptr;
  INT32 depth = 0;  // begun types not yet ended
  struct {
    CHAR name[64];
    INT32 position;
  } types[kQvbTypeDepth] = {};

  static const trStructMethods* Methods();

  // The binary forms.
  void String(const CHAR* text);
  void Bool(BOOL value) { out.U16(value ? 1 : 0); }
  // A packed list of n vectors of three reals: u16 3n; u16 1 and the
  // minimum when every axis's range is below 0.00001; else u16 0, minimum,
  // maximum and one packed word per vector (11, 11 and 10 bits). No vector
  // gives u16 0, u16 1 and a zero vector. FALSE, writing nothing, for more
  // than kQvbMaxReals reals.
  BOOL PackedVectors(const REAL* values, INT32 n);

  // The operations of the value writer this one implements.
  static void WriteInt(trStruct* self, INT32 value);
  static void WriteUInt(trStruct* self, UINT32 value);
  static void WriteBool(trStruct* self, BOOL value);
  static void WriteReal(trStruct* self, REAL value);
  static void WriteString(trStruct* self, const CHAR* text);
  static void BeginClass(trStruct* self, const CHAR* className);
  static void EndClass(trStruct* self);
  static void BeginEmbed(trStruct* self, const CHAR* name, INT32* dataPosition);
  static void EndEmbed(trStruct* self, INT32 dataPosition);
  static INT32 GetPosition(trStruct* self);
  static void SetPosition(trStruct* self, INT32 position);
  static void Fail(trStruct* self, INT32 code);
};
