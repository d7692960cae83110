// The clipboard object (frClipboard.h): the format table, the five
// operations over the platform clipboard, and the copy sequence.
#include "framework/frClipboard.h"

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"
#include "platform/win/Clipboard.h"

namespace {

// The program-wide table of clipboard format numbers by index.
UINT32 g_clipboardFormats[kClipboardFormatCount] = {0, 0, CF_DIB, 0, 0, 0, 0, 0, 0, 0};

// The registered names by index; index 0 is none and 2 the standard bitmap.
const CHAR* const kClipboardFormatNames[kClipboardFormatCount] = {
    nullptr,        "Geometry",   nullptr,     "SymbolDef",     "BuildFile",
    "BehaviorKeys", "Properties", "Materials", "BehaviorTasks", "Objects",
};

// The window the clipboard is opened for: the main frame window of the
// window-system service (0 while there is none).
HWND ClipboardOwnerWindow() {
  osWinSvcFull* svc = osWinSvcLive();
  return svc ? svc->Ops()->GetFrameWindow(svc) : 0;
}

}  // namespace

UINT32 frClipboardFormat(INT32 index) { return frClipboardIndexValid(index) ? g_clipboardFormats[index] : 0; }

frClipboard::frClipboard() {
  for (INT32 i = 0; i < kClipboardFormatCount; ++i)
    if (kClipboardFormatNames[i]) g_clipboardFormats[i] = RegisterClipboardFormatA(kClipboardFormatNames[i]);
  g_clipboardFormats[kClipImage] = CF_DIB;
}

frClipboard::~frClipboard() = default;

// A clipboard that refuses the data raises the out-of-memory code.
void frClipboard::SetData(UINT32 block, INT32 index) {
  if (!frClipboardIndexValid(index) || !OpenClipboard(ClipboardOwnerWindow())) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  const BOOL taken = SetClipboardData(g_clipboardFormats[index], block) != 0;
  CloseClipboard();
  if (!taken) exTHROW(exErrOutOfMemory);
}

BOOL frClipboard::Empty() {
  if (!OpenClipboard(ClipboardOwnerWindow())) return FALSE;
  EmptyClipboard();
  CloseClipboard();
  return TRUE;
}

BOOL frClipboard::HasFormat(INT32 index) {
  if (!frClipboardIndexValid(index) || !OpenClipboard(ClipboardOwnerWindow())) return FALSE;
  BOOL found = FALSE;
  const UINT32 wanted = g_clipboardFormats[index];
  for (UINT32 format = EnumClipboardFormats(0); format != 0 && !found; format = EnumClipboardFormats(format))
    found = format == wanted;
  CloseClipboard();
  return found;
}

fiFile* frClipboard::OpenRead(INT32 index) {
  if (!frClipboardIndexValid(index) || !OpenClipboard(ClipboardOwnerWindow())) return nullptr;
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  fiSys* files = host ? host->GetFiSys() : nullptr;
  const HGLOBAL block = GetClipboardData(g_clipboardFormats[index]);
  fiFile* stream = nullptr;
  // The whole block, as its size says; a block too large for a stream's
  // 32-bit positions is not read.
  const size_t size = block ? GlobalSize(block) : 0;
  if (files && block && size <= static_cast<size_t>(kFiMaxMemory))
    stream = files->Ops()->OpenMemoryStream(files, block, static_cast<INT32>(size), fiModeRead);
  if (!stream) CloseClipboard();
  return stream;
}

void frClipboard::CloseRead(fiFile* stream) {
  if (stream) {
    // The block stays the clipboard's: only the stream goes.
    auto* memory = static_cast<fiMemoryStream*>(stream);
    memory->Ops()->Detach(memory);
    stream->vtbl->Release(stream);
  }
  CloseClipboard();
}

BOOL frCopyToClipboard(spInstance* host, frClipboard* clipboard, INT32 index,
                       const std::function<BOOL(trStruct* writer)>& write) {
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!clipboard || !files || !frClipboardIndexValid(index)) return FALSE;
  fiFile* stream = files->Ops()->OpenMemoryStream(files, 0, 0, fiModeWriteText);
  if (!stream) {
    exTHROW(exErrOutOfMemory);
    return FALSE;
  }
  BOOL wrote = FALSE, failed = FALSE;
  {
    trText writer(host);
    exTRY {
      writer.OpenStream(stream, FALSE);
      wrote = write(&writer);
    }
    exCATCH {
      failed = TRUE;
      exMarkRethrow();
    }
    exEND
  }
  if (failed || !wrote) {
    // Nothing reaches the clipboard; the stream frees its block, and an
    // error goes on.
    stream->vtbl->Release(stream);
    exPopTry(FALSE);
    return FALSE;
  }
  exPopTry(FALSE);
  auto* memory = static_cast<fiMemoryStream*>(stream);
  const UINT32 block = memory->Ops()->Detach(memory);
  stream->vtbl->Release(stream);
  if (!block) return FALSE;
  clipboard->Empty();
  exTRY {
    clipboard->SetData(block, index);
    exPopTry(FALSE);
  }
  exCATCH {
    GlobalFree(block);
    exRethrow();
  }
  exEND
  return TRUE;
}
