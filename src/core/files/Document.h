// Document: the root object of a package file's directory pool. Its children
// are the file's Package objects, one per chunk; it answers which package
// holds a chunk, a pool, a name or a URL, and finds or loads objects by
// chunk, class and name.
#pragma once

#include "core/objects/Object.h"

struct Document;
struct Package;

// A chunk argument of 0 makes the lookups search every package.
enum LoadObjectOptions : UINT32 { LO_FIND_CHUNK = 0 };

// Document's operations after the 44 of Object, in slot order (56 in all).
struct DocumentMethods : ObjectMethods {
  Package* (*FindPackage)(Document* self, UINT32 chunk);
  Package* (*FindPackagePool)(Document* self, Pool* pool);
  Package* (*FindPackageName)(Document* self, const CHAR* name);
  Package* (*FindPackageURL)(Document* self, const CHAR* url);
  Package* (*FindMainPackage)(Document* self);
  spHandle* (*FindObject)(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  spHandle* (*FindObjectId)(Document* self, UINT32 chunk, UINT32 id);
  spHandle* (*LoadObject)(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  void (*PreloadObject)(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  void (*UnloadObject)(Document* self, spHandle* obj);
  void (*SetMainURL)(Document* self, const CHAR* url);
  CHAR* (*GetMainURL)(Document* self);
};
constexpr INT32 methNumDocument = 56;
static_assert(sizeof(DocumentMethods) == methNumDocument * 8);
SP_SLOT_LIST(DocumentMethods, ObjectMethods, FindPackage, FindPackagePool, FindPackageName, FindPackageURL,
             FindMainPackage, FindObject, FindObjectId, LoadObject, PreloadObject, UnloadObject, SetMainURL,
             GetMainURL);

// The document (52 bytes).
struct Document : Object {
  UINT32 timestamp;   // seconds since 1 January 1970 (UTC) at initialisation
  strHandle mainURL;  // in the string table of the document's pool, 0 when none
  ptr32<spHandle> patchDocument;

  const DocumentMethods* Ops() const { return static_cast<const DocumentMethods*>(vtbl.get()); }

  // Replaced operations of Object.
  static void Init(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);

  // Operations in slot order.
  static Package* FindPackage(Document* self, UINT32 chunk);
  static Package* FindPackagePool(Document* self, Pool* pool);
  static Package* FindPackageName(Document* self, const CHAR* name);
  static Package* FindPackageURL(Document* self, const CHAR* url);
  static Package* FindMainPackage(Document* self);
  static spHandle* FindObject(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  static spHandle* FindObjectId(Document* self, UINT32 chunk, UINT32 id);
  static spHandle* LoadObject(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  static void PreloadObject(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name);
  static void UnloadObject(Document* self, spHandle* obj);
  static void SetMainURL(Document* self, const CHAR* url);
  static CHAR* GetMainURL(Document* self);

  static const DocumentMethods* Methods();
};
static_assert(sizeof(Document) == 52);

// The descriptor of Document ({2EF227BA-11AA-11D2-BA3A-0060081AEDA8}, 52
// bytes, super Object), built on first use.
spClass* DocumentClass();
