// blDocSvc, the project document service: makes a project's scratch package
// file, reads a project file into a new document and makes a new project.
#pragma once

#include "core/kernel/piCom.h"

struct blDoc;
struct blDocSvc;
struct KepFile;
struct spInstance;

// The service's operations in slot order.
struct blDocSvcMethods {
  HRESULT (*QueryInterface)(blDocSvc* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(blDocSvc* self);
  UINT32 (*Release)(blDocSvc* self);
  KepFile* (*CreateKep)(blDocSvc* self, spInstance* host, const CHAR* path);
  blDoc* (*ReadFile)(blDocSvc* self, spInstance* host, const CHAR* path);
  blDoc* (*NewDocument)(blDocSvc* self, spInstance* host, const CHAR* path);
};
static_assert(sizeof(blDocSvcMethods) == 6 * 8);
SP_SLOT_LIST(blDocSvcMethods, spNoSlots, QueryInterface, AddRef, Release, CreateKep, ReadFile, NewDocument);

struct blDocSvc {
  ptr32<const blDocSvcMethods> vtbl;

  // The one service (static, never released).
  static blDocSvc* Get();

  // A new scratch package file at path (an existing file there is
  // replaced) whose directory pool holds a string table, the engine's type
  // symbols and an engine Document. On failure the half-made file is
  // deleted and the error passes on.
  static KepFile* CreateKep(spInstance* host, const CHAR* path);
  // Reads the project at path: 10 when there is no file; 16 when its
  // header is not of kind "Builder" with fileVersion 201 to 203; 12 when
  // no package is flagged main and none is named exactly "Main" ("There is
  // no main package" shown). The scratch package file is the path with
  // ".kep"; a project without a World item gets one. Any error leaves no
  // scratch file and no document behind and the project file as it was.
  static blDoc* ReadFile(spInstance* host, const CHAR* path);
  // A new project for path: its scratch package file made afresh, the
  // document named after the file's base name with its first package
  // "main", the main package with the World. Nothing at path is deleted:
  // the first save writes the project file.
  static blDoc* NewDocument(spInstance* host, const CHAR* path);
};
