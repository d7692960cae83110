// Content for the tests that play it: a content file written by the
// kernel's package writer (as a package file, as the content file the
// content-file writer writes, or as its memory image), and the main package
// "Main.kwc" that the web-file writer writes. Shared by the player view's
// tests and kemra-play's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../package/KepTestKit.h"
#include "builder/blWebFile.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"

namespace playercontent {

// How the content reaches the core: a package file on disk, or the main web
// file as the content-file writer writes it ('KENC'), on disk or as a
// memory image in the start block.
enum class ContentForm { kPackage, kContentFile, kContentImage };

struct ContentRecipe {
  bool master = true;    // a fifth root: the content's master record
  INT32 logoFrames = 0;  // a _Logo of the content with this frame count (0: none)
  UINT32 logoFlags = 0;
  const char* mainUrl = "Main.kwc";
  UINT32 version = 224;
  ContentForm form = ContentForm::kPackage;
  const char* streamFile = nullptr;     // the content header's third string
  const char* streamCommand = nullptr;  // its fourth: the stream's start command
};

// Frame f's colour in the content's logo strip (each frame 4 x 2 pixels).
inline UINT32 StripColour(INT32 frame) {
  return 0xFF000000u | static_cast<UINT32>(0x10 + frame * 0x18) << 16 | 0x80;
}

// The content as a package file written by a host of its own: its
// directory pool is the content's pool. A content file is then written from
// it by the content-file writer.
inline std::string WriteContent(const pkgtest::TempDir& dir, const ContentRecipe& wanted) {
  static int files = 0;
  const std::string name = "content" + std::to_string(++files) + ".kep";
  const std::string web = "content" + std::to_string(files) + ".kwc";
  pkgtest::Host h;
  Document* doc = nullptr;
  Pool* dirPool = h.NewDirectoryPool(&doc);
  dirPool->version = wanted.version;
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), dir.Path(name.c_str()).c_str(), dirPool);
  kep->document = doc;
  if (wanted.mainUrl) doc->Ops()->SetMainURL(doc, wanted.mainUrl);
  if (wanted.master) {
    auto* master = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), dirPool));
    master->Ops()->SetName(master, "Credits");
    dirPool->root4 = master;
  }
  ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), dirPool);
  if (wanted.logoFrames) {
    auto* logo = static_cast<_Logo*>(LogoClass()->vtbl->New(LogoClass(), dirPool));
    logo->Ops()->SetName(logo, "Logo");
    logo->count = wanted.logoFrames;
    logo->logoFlags = wanted.logoFlags;
    rnTexMapClass* maps = rnTexMapClassDesc();
    const INT32 frames = std::max(wanted.logoFrames, 1);
    rnTexMap* strip = maps->Ops()->NewTexMap(maps, dirPool, 4 * frames, 2, 32);
    auto* pixels = static_cast<UINT8*>(strip->Ops()->GetDataPtr(strip));
    for (INT32 y = 0; y < 2; ++y)
      for (INT32 x = 0; x < 4 * frames; ++x) {
        const UINT32 c = StripColour(x / 4);
        std::memcpy(pixels + y * strip->txRowBytes + 4 * x, &c, 4);
      }
    logo->Ops()->AttachMap(logo, strip, 0);
    dirPool->root2 = dirPool->root2->Ops()->AddModel(dirPool->root2, logo);
  }
  KepFile::WriteHeader(kep);
  if (wanted.form != ContentForm::kPackage) {
    KepFile::SetHeaderStrings(kep, nullptr, nullptr, wanted.streamFile, wanted.streamCommand);
    EXPECT_GT(KepFile::WritePackageFile(kep, dir.Path(web.c_str()).c_str(), nullptr), kKepHeaderSize);
  }
  KepFile::Close(kep);
  return dir.HostPath((wanted.form == ContentForm::kPackage ? name : web).c_str()).string();
}

// The main package "Main.kwc" in the folder, written by the web-file writer
// on the engine given as the authoring tool writes it (the player's own file
// streams write plain bytes, never a compressed section): a world "World"
// and 40000 bytes that do not compress. Answers the file's bytes.
inline std::vector<UINT8> WriteMainPackage(mmSys* mm, fiSys* fi, const pkgtest::TempDir& dir) {
  Pool* pool = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
  auto* world = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
  world->Ops()->SetName(world, "World");
  pool->root2 = pool->root2->Ops()->AddModel(pool->root2, world);
  auto* payload = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 40000, FourCC("Payl")));
  UINT32 seed = 12345;
  for (INT32 i = 0; i < 40000; ++i)
    payload[i] = static_cast<UINT8>((seed = seed * 1103515245u + 12345u) >> 24);
  pool->root4 = payload;
  fiFile* out = fiSys::OpenFile(fi, dir.Path("Main.kwc").c_str(), fiModeWrite, 0);
  EXPECT_NE(out, nullptr);
  if (out) {
    blWebFileArgs args{224, FALSE, FALSE, nullptr};
    blWriteWebFile(out, pool, &args);
    out->vtbl->Release(out);
  }
  pool->vtbl->Release(pool);
  const std::vector<UINT8> bytes = pkgtest::ReadBytes(dir.HostPath("Main.kwc"));
  EXPECT_GT(bytes.size(), 30000u);
  return bytes;
}

}  // namespace playercontent
