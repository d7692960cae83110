// What native slots declare about their pointer arguments where the C++
// type does not say it: how many bytes an operation writes through a buffer
// (a constant, or another argument's word times a unit), a 0 it does not
// take, or a check of the slot's own over the object and the words (bounds
// that only the object knows). spSlots.h reads this table when it works out
// each slot's plan at compile time (it includes this file where the
// types it names are declared); see the argument gate there.
#pragma once

#include "generic/Types.h"

// uArray's element operations: the index within numElems, the count not
// negative, the elements within the array's block, the script's element
// buffers readable or writable for their elemSize bytes each, and the
// element words the array keeps closed to scripts given only what a
// script's own store there may hold (uArray.cpp).
bool uArrayAddElemsGate(void* object, const UINT32* args);
bool uArrayInsertElemGate(void* object, const UINT32* args);
bool uArrayInsertElemsGate(void* object, const UINT32* args);
bool uArrayRemoveElemGate(void* object, const UINT32* args);
bool uArrayRemoveElemsGate(void* object, const UINT32* args);
bool uArrayGetElemGate(void* object, const UINT32* args);
bool uArraySetElemGate(void* object, const UINT32* args);
// The key searches of tracks and states (BeCompound.cpp): the pair never 0,
// and its geometry name a text where the search goes through compound
// tracks, which look it up; a plain track only writes the pair.
bool BeGetKeyPairGate(void* object, const UINT32* args);
bool BeGetChildPairGate(void* object, const UINT32* args);

// Argument records whose fields hold pointers the operations follow: the
// words a script's record holds there are checked by the record's own
// check, next to the code that reads the record.
bool CopyArgsGate(const void* record, const spGateContext& gate);         // spHandle.cpp
bool EnumArgsGate(const void* record, const spGateContext& gate);         // spHandle.cpp
bool RayHitRecGate(const void* record, const spGateContext& gate);        // PhysRay.cpp
bool mdPhysicsParmsGate(const void* record, const spGateContext& gate);   // PhysForces.cpp
bool WavePlayRecGate(const void* record, const spGateContext& gate);      // Sound.cpp
bool CodecRecGate(const void* record, const spGateContext& gate);         // codecSvc.cpp
bool RenderArgsGate(const void* record, const spGateContext& gate);       // GeometryRender.cpp
bool deformArgsGate(const void* record, const spGateContext& gate);       // Deformer.cpp
bool ReadStreamArgsGate(const void* record, const spGateContext& gate);   // Object.cpp
bool WriteStreamArgsGate(const void* record, const spGateContext& gate);  // Object.cpp
bool oftPreloadRecGate(const void* record, const spGateContext& gate);    // Package.cpp
bool PhonemeParmsGate(const void* record, const spGateContext& gate);     // Phoneme.cpp
bool rnPolyListGate(const void* record, const spGateContext& gate);       // SoftRenderDevice.cpp
bool attachInfoGate(const void* record, const spGateContext& gate);       // frObject.cpp
// Records of services whose types and slots scripts have no declaration of:
// only the engine's native code hands them, and the services keep them or
// follow their pointers beyond any check (a queued file request's buffer
// and links, a voice's buffers, a component's library), so a script's word
// is refused. No script class overrides a service's slot.
inline bool spEngineOnlyRecordGate(const void*, const spGateContext&) { return false; }

// clang-format off
inline constexpr spRecordDecl kSpRecordDecls[] = {
  {"CopyArgs",                 &CopyArgsGate},
  {"EnumArgs",                 &EnumArgsGate},
  {"RayHitRec",                &RayHitRecGate},
  {"mdPhysicsParms",           &mdPhysicsParmsGate},
  {"WavePlayRec",              &WavePlayRecGate},
  {"CodecRec",                 &CodecRecGate},
  {"RenderArgs",               &RenderArgsGate},
  {"deformArgs",               &deformArgsGate},
  {"ReadStreamArgs",           &ReadStreamArgsGate},
  {"WriteStreamArgs",          &WriteStreamArgsGate},
  {"oftPreloadRec",            &oftPreloadRecGate},
  {"PhonemeParms",             &PhonemeParmsGate},
  {"rnPolyList",               &rnPolyListGate},
  {"attachInfo",               &attachInfoGate},
  {"exWhere",                  &spEngineOnlyRecordGate},   // exSys.ThrowError
  {"fiRequest",                &spEngineOnlyRecordGate},   // fiSys, mmSys: the request queue
  {"ComponentRecord",          &spEngineOnlyRecordGate},   // ComponentManager
  {"ComponentImageHolder",     &spEngineOnlyRecordGate},   // ComponentManager
  {"WaveData",                 &spEngineOnlyRecordGate},   // wave: a sound, read to its dataSize
  {"WaveVoice",                &spEngineOnlyRecordGate},   // wave.RefillVoice
  {"WaveStreamData",           &spEngineOnlyRecordGate},   // wave: a stream's data
  {"SpectrumRequest",          &spEngineOnlyRecordGate},   // wave.GetSpectrum
  {"spClassInfo",              &spEngineOnlyRecordGate},   // spClassTable: the layout builder
};
// clang-format on

// Types the engine declares and never defines: no native code reads
// through them, so their words pass as they are.
inline constexpr const CHAR* kSpOpaqueTypes[] = {"EventArgs", "ReadArgs", "WriteArgs"};

// Bytes of a path buffer (MAX_PATH).
constexpr UINT32 kPathBufferBytes = 260;

// clang-format off
inline constexpr spArgDecl kSpArgDecls[] = {
  // table                      slot                 arg        flags          size arg     bytes             own check
  {"uArrayMethods",            "AddElems",           0,         0,             kNoSizeArg,  0,                &uArrayAddElemsGate},
  {"uArrayMethods",            "InsertElem",         0,         0,             kNoSizeArg,  0,                &uArrayInsertElemGate},
  {"uArrayMethods",            "InsertElems",        0,         0,             kNoSizeArg,  0,                &uArrayInsertElemsGate},
  {"uArrayMethods",            "RemoveElem",         0,         0,             kNoSizeArg,  0,                &uArrayRemoveElemGate},
  {"uArrayMethods",            "RemoveElems",        0,         0,             kNoSizeArg,  0,                &uArrayRemoveElemsGate},
  {"uArrayMethods",            "GetElem",            0,         0,             kNoSizeArg,  0,                &uArrayGetElemGate},
  {"uArrayMethods",            "SetElem",            0,         0,             kNoSizeArg,  0,                &uArraySetElemGate},
  {nullptr,                    "GetKeyPair",         0,         0,             kNoSizeArg,  0,                &BeGetKeyPairGate},
  {nullptr,                    "GetChildPair",       0,         0,             kNoSizeArg,  0,                &BeGetChildPairGate},
  // Zero refused: QueryInterface reads the identifier and writes the answer.
  {nullptr,                    "QueryInterface",     0,         safNoNull,     kNoSizeArg,  0,                nullptr},
  {nullptr,                    "QueryInterface",     1,         safNoNull,     kNoSizeArg,  0,                nullptr},
  // Buffers sized by the next argument (bytes).
  {"StrTableMethods",          "Get",                1,         0,             2,           1,                nullptr},
  {"spObjRefTableMethods",     "GetRefName",         1,         0,             2,           1,                nullptr},
  {"trStructMethods",          "ReadIdentifier",     0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "ReadString",         0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "PeekToken",          0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "ReadToken",          0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "ReadLine",           0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "ReadDirective",      0,         0,             1,           1,                nullptr},
  {"trStructMethods",          "ReadByte",           0,         0,             kNoSizeArg,  1,                nullptr},
  {"trStructMethods",          "NextToken",          0,         0,             kNoSizeArg,  256,              nullptr},
  {"osSupSvcMethods",          "LoadString",         1,         0,             2,           1,                nullptr},
  {"spInstanceMethods",        "GetAppVersion",      0,         0,             1,           1,                nullptr},
  {"exSysMethods",             "GetErrorFile",       0,         0,             1,           1,                nullptr},
  {"exSysMethods",             "GetErrorMessage",    0,         0,             1,           1,                nullptr},
  {"fiFileMethods",            "ReadLine",           0,         0,             1,           1,                nullptr},
  {"fiFileMethods",            "ReadChar",           0,         0,             kNoSizeArg,  1,                nullptr},
  {"fiFileMethods",            "GetName",            0,         0,             kNoSizeArg,  256,              nullptr},
  {"scSymbolMethods",          "GetName",            1,         0,             2,           1,                nullptr},
  {"scSymbolMethods",          "GetPackageSymbol",   1,         0,             2,           1,                nullptr},
  {"IKemraComponentMethods",   "GetVersion",         0,         0,             1,           1,                nullptr},
  {"IKemraComponentMethods",   "GetName",            0,         0,             1,           1,                nullptr},
  // The mesh units' texture mapping: MapCubic reads nTiles tiles of 36 bytes,
  // SubDivAlloc a region of three (s, t) pairs, GetSTRange writes four REALs,
  // GetPixelFromWorldPoint reads two axes.
  {"auPolyBaseMethods",        "MapCubic",           0,         0,             1,           36,               nullptr},
  {"auPolyMethods",            "SubDivAlloc",        1,         0,             kNoSizeArg,  24,               nullptr},
  {"auPolyMethods",            "GetSTRange",         0,         0,             kNoSizeArg,  16,               nullptr},
  {"auPolyMethods",            "GetPixelFromWorldPoint", 2,     0,             kNoSizeArg,  8,                nullptr},
  // Path buffers.
  {"fiSysMethods",             nullptr,              kEveryArg, 0,             kNoSizeArg,  kPathBufferBytes, nullptr},
  {"ComponentManagerMethods",  nullptr,              kEveryArg, 0,             kNoSizeArg,  kPathBufferBytes, nullptr},
  {"KepFileMethods",           "GetWebFileName",     1,         0,             kNoSizeArg,  kPathBufferBytes, nullptr},
  {"frObjectMethods",          "GetFilename",        0,         0,             kNoSizeArg,  kPathBufferBytes, nullptr},
  {"frObjectMethods",          "CollectFile",        3,         0,             kNoSizeArg,  kPathBufferBytes, nullptr},
  // Texts cut in place: readable to their NUL, and writable that far.
  {"rnTexMapMethods",          "TextLimit",          1,         safInPlace,    kNoSizeArg,  0,                nullptr},
  {"osDeviceMethods",          "TextLimit",          1,         safInPlace,    kNoSizeArg,  0,                nullptr},
};
// clang-format on
