// auBeScript, the authoring unit of the engine's BeScript: a key track whose
// key record a script class declares. A class derived from BeScript may
// declare a struct named after itself with "Key" appended (its first field
// the key's time); the class and its bases up to Object are tried in turn,
// so a class inherits its base's key type. Without one a key is its time
// alone (4 bytes). The unit adds no field and no operation to auBeKey.
#pragma once

#include "frame/auBeKey.h"

struct BeScript;

struct auBeScript : auBeKey {
  // auBeKey's table with Init, GetGeomKey, GetKeySize, ReadKey and WriteKey.
  static const auBeKeyMethods* Methods();

  // The edited engine track, or null when the engine object is no BeScript.
  BeScript* GetMdBeScript() const;

  // The engine track's keySize: 4, or the size of the key type when the
  // class declares one.
  static void Init(spHandle* self);
  // keySize zero bytes, then, with a geometry, the engine track's own
  // GetGeomKey (a script may override it) from the geometry's engine object.
  static void GetGeomKey(auBeKey* self, auGeometry* geom, void* key);
  // The engine track's keySize (4 without a track).
  static INT32 GetKeySize(auBeKey* self);
  // With a key type: its fields, in the typed text form; else the time.
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
};
static_assert(sizeof(auBeScript) == 40);

// The descriptor ("auBeScript" under "auBeKey", editing "BeScript", 40
// bytes), built on first use; the class registry names it.
spClass* auBeScriptClass();
