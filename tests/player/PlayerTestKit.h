// Shared by the player's tests: a package file with a document, and a
// stand-in view record over it, so that the URL rules and the stream reader
// run without the render view's code.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../package/KepTestKit.h"
#include "core/files/KepFile.h"
#include "core/render/cvRender.h"
#include "platform/LowMemory.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"

// A package file with a document, written by a host of its own (the file
// table reads package files; content files come with the stream reader).
inline std::string WritePackageFile(const pkgtest::TempDir& dir) {
  pkgtest::Host h;
  Document* doc = nullptr;
  Pool* dirPool = h.NewDirectoryPool(&doc);
  const std::string out = dir.Path("main.kep");
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), out.c_str(), dirPool);
  kep->document = doc;
  KepFile::WriteHeader(kep);
  KepFile::Close(kep);
  return out;
}

// The progress the view was asked to show: (show, percent) per call.
inline std::vector<std::pair<BOOL, INT32>>& ViewProgressLog() {
  static std::vector<std::pair<BOOL, INT32>> log;
  return log;
}

// A view table (in low memory) whose only operation records SetProgress.
inline const cvRenderMethods* ProgressViewMethods() {
  static const cvRenderMethods* table = [] {
    auto* t = static_cast<cvRenderMethods*>(platform::LowAlloc(sizeof(cvRenderMethods)));
    std::memset(static_cast<void*>(t), 0, sizeof(cvRenderMethods));
    t->SetProgress = [](cvRender*, BOOL show, INT32 percent) { ViewProgressLog().push_back({show, percent}); };
    return t;
  }();
  return table;
}

// A stand-in view record that names an opened package file, so that the
// URL rules that read the view's package file run without the view's code.
struct ViewOverPackage {
  PlayerInstance* player;
  cvRender* record;
  KepFile* file;
  ViewOverPackage(PlayerInstance* p, const std::string& path, const char* url) : player(p) {
    CoreBindInstance(p);
    FileTable* table = p->GetFiletbl();
    file = table->Ops()->ReadPackageHeader(table, path.c_str(), nullptr, 0, TRUE);
    file->vtbl->SetURL(file, url);
    record = static_cast<cvRender*>(platform::LowAlloc(sizeof(cvRender)));
    std::memset(static_cast<void*>(record), 0, sizeof(cvRender));
    record->openFile = file;
    record->vtbl = ProgressViewMethods();
    p->view = record;
  }
  ~ViewOverPackage() {
    player->view = nullptr;
    platform::LowFree(record);
    CoreBindInstance(player);
    file->vtbl->Close(file);
  }
};

