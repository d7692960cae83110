// blPhoneme, the builder item of a phoneme template (".phn"): the phoneme
// set that lip sync matches sounds against, read into the package's pool.
// Only files under the "Phoneme" header (version 201) are read: the older
// headerless phoneme lists have no known layout and build nothing.
#pragma once

#include "builder/blObject.h"

struct blPhoneme;

// blPhoneme's operation after blObject's.
struct blPhonemeMethods : blObjectMethods {
  auObject* (*LoadPhonemeFile)(blPhoneme* self, ReadArgs* args);
};
constexpr INT32 methNumblPhoneme = methNumblObject + 1;
static_assert(sizeof(blPhonemeMethods) == methNumblPhoneme * 8);
SP_NATIVE_SLOT(blPhonemeMethods, LoadPhonemeFile);
SP_SLOT_LIST(blPhonemeMethods, blObjectMethods, LoadPhonemeFile);

struct blPhoneme : blObject {
  const blPhonemeMethods* PhonemeOps() const { return static_cast<const blPhonemeMethods*>(vtbl.get()); }

  static const blPhonemeMethods* Methods();

  // A phoneme template (by its contents): the engine Phoneme of the unit
  // LoadPhonemeFile reads from it into pool; null for any other file or
  // when the read raised.
  static spHandle* LoadFile(blObject* self, const CHAR* path, Pool* pool);
  static const CHAR* GetFolderName(blObject* self);     // "Phoneme"
  static const CHAR* GetFileExtension(blObject* self);  // ".phn"

  // The phoneme unit read by the frame's readers from the open stream of
  // the read arguments, when it begins with the "Phoneme" header of version
  // 201; null for any other stream. Errors of the read pass on.
  static auObject* LoadPhonemeFile(blPhoneme* self, ReadArgs* args);
};
static_assert(sizeof(blPhoneme) == 56);

// The descriptor ("blPhoneme" under "blObject"), built on first use.
spClass* blPhonemeClass();
