// What kcontent builds content with, shared with the tests that build
// content of their own: the box mesh of its "Box" statement, the web
// package ("KWC2") a pool is written as, and the content file whose
// document names the main package. Header-only: the programs that take it
// carry the whole engine.
#pragma once

#include <filesystem>
#include <string>

#include "builder/blWebFile.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/scene/meshes/Poly.h"
#include "platform/Paths.h"

constexpr INT32 kContentVersion = 224;  // the version packages and content files are written with

// A host path in the engine's form (drive and backslashes).
inline std::string ContentEnginePath(const std::filesystem::path& p) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(p, ignored);
  return platform::EnginePath(absolute.c_str());
}

// The mesh becomes a box of half-size h about its origin: eight corners, two
// triangles a face, each face showing the whole texture; its box bounds set.
inline void ContentMakeBox(Poly* mesh, REAL h) {
  for (INT32 c = 0; c < 8; ++c) {
    const REAL v[3] = {c & 1 ? h : -h, c & 2 ? h : -h, c & 4 ? h : -h};
    mesh->hRelVerts = mesh->hRelVerts->AddElem(v, nullptr);
  }
  // Corner quads wound outward as seen from outside; the texture's top
  // left at the first corner.
  static const INT32 kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  static const REAL kST[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  static const INT32 kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& face : kFaces)
    for (const auto& tri : kTriangles) {
      const INT32 offsets[3] = {3 * face[tri[0]], 3 * face[tri[1]], 3 * face[tri[2]]};
      mesh->hPolys = mesh->hPolys->AddElem(offsets, nullptr);
      for (INT32 k : tri) mesh->hInterps = mesh->hInterps->AddElem(kST[k], nullptr);
    }
  Poly::UpdateVertShadeArray(mesh);
  const fxCubeBounds box{-h, -h, -h, h, h, h};
  mesh->Ops()->SetRelCube(mesh, &box);
}

// Writes the pool as a web package of kContentVersion at out (a host path).
// Raises 7 (with *error saying why) when the file cannot be made, and what
// the writer raises; the stream is released once either way (the clean-up
// after the frame runs on both paths, so the handler only passes the error
// on).
inline void ContentWriteWebPackage(spInstance* host, Pool* pool, const std::string& out, std::string* error) {
  fiSys* files = host->GetFiSys();
  fiFile* stream = files->Ops()->OpenFile(files, ContentEnginePath(out).c_str(), fiModeWrite, 0);
  if (!stream) {
    *error = "cannot write " + out;
    exTHROW(exErrOpenFailed);
    return;
  }
  pool->version = kContentVersion;
  const blWebFileArgs args{static_cast<UINT32>(kContentVersion), FALSE, FALSE, nullptr};
  exTRY {
    blWriteWebFile(stream, pool, &args);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  stream->vtbl->Release(stream);
  exPopTry(FALSE);
}

// Writes the content file at out (a host path): a package file of its own
// (beside out, removed afterwards) whose directory pool is the pool with a
// document naming mainUrl (when not empty) and master as its fifth root,
// written by the kernel's content-file writer with the project's header.
// The pool goes with the package file. Raises 7 (with *error saying why)
// when the package file cannot be made, and what the writer raises.
inline void ContentWriteContentFile(spInstance* host, Pool* pool, Object* master, KepProjectInfo* project,
                                    const std::string& mainUrl, const std::string& out, std::string* error) {
  spClass* docClass = DocumentClass();
  auto* doc = static_cast<Document*>(docClass->vtbl->New(docClass, pool));
  if (!mainUrl.empty()) doc->Ops()->SetMainURL(doc, mainUrl.c_str());
  pool->root4 = master;
  pool->version = kContentVersion;
  FileTable* oft = host->GetFiletbl();
  const std::filesystem::path scratch = std::filesystem::path(out).replace_extension(".kep");
  KepFile* kep = oft->Ops()->CreatePackage(oft, ContentEnginePath(scratch).c_str(), pool);
  if (!kep) {
    *error = "cannot write " + scratch.string();
    exTHROW(exErrOpenFailed);
    return;
  }
  kep->document = doc;
  project->pool = pool;
  KepProjectInfo::Register(host, project);
  exTRY {
    KepFile::WriteHeader(kep);
    MarkArgs web{mtMarkWeb, FALSE};
    KepFile::WritePackageFile(kep, ContentEnginePath(out).c_str(), &web);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  KepProjectInfo::Register(host, nullptr);
  KepFile::Close(kep);
  exPopTry(FALSE);
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
}
