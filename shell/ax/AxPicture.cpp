// The control's Picture property: the current frame exported to a "Pct"
// file whose path the page reads; a page's own text is only stored.
#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/LocalMemory.h"
#include "shell/ax/AxKemra.h"
#include "shell/ax/PictureFile.h"

HRESULT AxKemra::get_Picture(BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  // 1. A text already held.
  if (props_.picture && !props_.picture->empty()) return GetText(props_.picture, path);
  return PictureFromCore(path);
}

HRESULT AxKemra::PictureFromCore(BSTR* path) {
  if (oldCore_) {
    // 2. The old core writes its own file.
    auto* name = static_cast<CHAR*>(LocalAlloc(LPTR, MAX_PATH));
    if (!name) return E_FAIL;
    const INT32 r = oldCore_->vtbl->WritePictureFile(oldCore_, name);
    name[MAX_PATH - 1] = 0;
    const std::string written = name;
    LocalFree(name);
    if (r != 0 || written.empty()) return E_FAIL;
    pictureFile_ = written;
  } else if (newCore_) {
    // 3. The new core's locked frame into a "Pct" file of the control's own.
    CHAR name[MAX_PATH] = {};
    if (!MakePictureFileName(name)) return E_FAIL;
    auto* lock = static_cast<FrameLockBlock*>(LocalAlloc(LPTR, sizeof(FrameLockBlock)));
    if (!lock) {
      DeleteFileA(name);
      return E_FAIL;
    }
    lock->size = sizeof(FrameLockBlock);
    bool written = true;
    if (CoreInstanceOps(newCore_)->LockFrame(newCore_, lock) == 0) {
      written = WritePictureFile(name, *lock);
      CoreInstanceOps(newCore_)->UnlockFrame(newCore_, lock);
    }
    LocalFree(lock);
    if (!written) {
      DeleteFileA(name);
      return E_FAIL;
    }
    if (!pictureFile_.empty() && pictureFile_ != name) DeleteFileA(pictureFile_.c_str());
    pictureFile_ = name;
  } else {
    // 4. No core: no text.
    return S_OK;
  }
  props_.picture = AxWide(pictureFile_);
  return GetText(props_.picture, path);
}
