// The harness's fake debug control (BrowserHost.h): a method-table object in
// low memory that keeps the connected target as the debugger does.
#include "support/BrowserHost.h"

#include <cstdio>
#include <cstring>

#include "platform/LowMemory.h"
#include "shell/DebugControl.h"
#include "shell/DebugTarget.h"

namespace {

// Gives tests a debug control that notes what is done to it in a FakeDebugControl. The object and
// its method table lie in low memory, and the owner pointer beside the object leads each method
// back to that record. DebugConnect and DebugDisconnect set and clear the target there, and
// SwitchSingleStep passes changes on to it. BrowserHost makes the control only for pages that ask
// for it and frees it after closing the hosted control.
struct LowDebugControl {
  IDebugControl2 object;
  FakeDebugControl* owner;
};

// The cast holds because object is the first member, so both share one address.
FakeDebugControl* OwnerOf(IDebugControl2* self) { return reinterpret_cast<LowDebugControl*>(self)->owner; }

HRESULT DebugQueryInterface(IDebugControl2* self, const GUID* iid, void** out) {
  if (!out) return E_POINTER;
  if (iid && (*iid == IID_IUnknown || *iid == IID_IDebugControl2)) {
    *out = self;
    ++OwnerOf(self)->references;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
UINT32 DebugAddRef(IDebugControl2* self) { return static_cast<UINT32>(++OwnerOf(self)->references); }
// Reaching zero frees nothing; BrowserHost owns the memory.
UINT32 DebugRelease(IDebugControl2* self) { return static_cast<UINT32>(--OwnerOf(self)->references); }

// Connects a target with the right version while none is connected, and
// tells it the single-step state; a wrong version shows the debugger's message.
HRESULT DebugConnect(IDebugControl2* self, void* target, const CHAR* version) {
  FakeDebugControl* d = OwnerOf(self);
  // Noted before any check, so refused connects are listed too.
  d->connectVersions.push_back(version ? version : "");
  if (d->target) return E_FAIL;
  if (!version || std::strcmp(version, kDebugTargetVersion) != 0) {
    char text[256];
    std::snprintf(text, sizeof text, "Player is wrong version %s (KemraRarir needs version %s)",
                  version ? version : "", kDebugTargetVersion);
    d->messages.push_back(text);
    return E_FAIL;
  }
  // Checked after the version, so a wrong version leaves its message even with a null target.
  if (!target) return E_FAIL;
  d->target = static_cast<IDebugTarget*>(target);
  d->target->SetSingleStep(d->singleStep);
  return S_OK;
}

HRESULT DebugDisconnect(IDebugControl2* self, void* target) {
  FakeDebugControl* d = OwnerOf(self);
  if (!d->target || static_cast<IDebugTarget*>(target) != d->target) {
    ++d->failedDisconnects;
    return E_FAIL;
  }
  IDebugTarget* gone = d->target;
  // Cleared before Release, so whatever the release sets off finds no target connected.
  d->target = nullptr;
  ++d->disconnects;
  gone->Release();  // the reference the control added for the debugger
  return S_OK;
}

HRESULT DebugIgnore1(IDebugControl2*, void*) { return S_OK; }
HRESULT DebugRegisterScript(IDebugControl2*, Bytecode*, void*, Debugcode*, const CHAR*) { return S_OK; }
HRESULT DebugUnregisterScript(IDebugControl2*, Bytecode*) { return S_OK; }
HRESULT DebugOnBreak(IDebugControl2*, Bytecode*, UINT32, void*, INT32*, UINT32*) { return S_OK; }
HRESULT DebugOnStep(IDebugControl2*, Bytecode*, UINT32, INT32* stop) {
  if (stop) *stop = 0;
  return S_OK;
}

IDebugControl2* MakeLowDebugControl(FakeDebugControl* owner) {
  auto* methods = static_cast<IDebugControl2Methods*>(platform::LowAlloc(sizeof(IDebugControl2Methods)));
  auto* low = static_cast<LowDebugControl*>(platform::LowAlloc(sizeof(LowDebugControl)));
  // The caller gets null when either allocation fails.
  if (!methods || !low) return nullptr;
  *methods = IDebugControl2Methods{DebugQueryInterface,   DebugAddRef,  DebugRelease, DebugConnect,
                                   DebugDisconnect,       DebugIgnore1, DebugIgnore1, DebugRegisterScript,
                                   DebugUnregisterScript, DebugOnBreak, DebugOnStep};
  low->object.vtbl = methods;
  low->owner = owner;
  return &low->object;
}

void FreeLowDebugControl(IDebugControl2* object) {
  if (!object) return;
  // The table goes first, since its address is read from the object.
  platform::LowFree(const_cast<IDebugControl2Methods*>(object->vtbl.get()));
  platform::LowFree(object);
}

}  // namespace

HRESULT FakeDebugControl::SwitchSingleStep(int32_t on) {
  // Kept even with no target connected; the next DebugConnect passes it on.
  singleStep = on;
  return target ? target->SetSingleStep(on) : S_OK;
}

BrowserHost::BrowserHost(BrowserPage page) : ControlHost(page) {
  // For other pages debug_ stays empty and DebugControl() answers null.
  if (page.external != BrowserPage::External::DebugControl) return;
  debug_ = std::make_unique<FakeDebugControl>();
  debug_->object = MakeLowDebugControl(debug_.get());
  // The object lies below 2 GiB: its address is the 32-bit value.
  SetDebugControl(static_cast<int32_t>(reinterpret_cast<uintptr_t>(debug_->object)));
}

BrowserHost::~BrowserHost() {
  // Must come first: the base destructor runs only after debug_ is gone, too late for a control
  // that still calls its debug object while closing.
  Close();
  if (debug_) FreeLowDebugControl(debug_->object);
}
