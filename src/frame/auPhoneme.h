// auPhoneme, the authoring unit of the engine's Phoneme: the phoneme set
// that lip sync matches sounds against. It adds no field and no operation
// to auObject; it only gives the set its file kind ("Phoneme", version 201).
#pragma once

#include "frame/auObject.h"

struct Phoneme;

// The phoneme file's header: its kind and the version written.
constexpr const CHAR* kPhonemeFileKind = "Phoneme";
constexpr UINT32 kPhonemeFileVersion = 201;

struct auPhoneme : auObject {
  // auObject's table with WriteFileHandle replaced.
  static const auObjectMethods* Methods();

  // The edited engine phoneme set, or null when the engine object is none.
  Phoneme* GetMdPhoneme() const;

  // The "Phoneme" header (version 201), then the tree.
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);
};
static_assert(sizeof(auPhoneme) == 20);

// The descriptor of auPhoneme (base auObject, engine class Phoneme).
spClass* auPhonemeClass();
