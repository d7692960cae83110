// What the DirectDraw and Direct3D stand-ins share inside the platform
// library: the configuration, switches, trace and handle table, and the
// object classes behind the interfaces.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Direct3D.h"

namespace platform {

struct DxModule {
  std::recursive_mutex lock;  // every call holds it
  DirectDrawConfig config;
  std::vector<DirectDrawFailure> failures;
  bool traceOn = false;
  std::vector<DirectDrawCall> trace;
  int32_t stillDrawing = 0;
  bool allLost = false;
  bool absent = false;
  std::vector<std::string> missingExports;
  // The handle table: handle → object and kind.
  struct Entry {
    IDirectXUnknown* object;
    DirectXKind kind;
  };
  std::unordered_map<uint32_t, Entry> handles;
  uint32_t nextHandle = 0x44440000u;
  int alive[16] = {};
  // The display mode set by an exclusive DirectDraw object (0 x 0: none).
  DirectDrawModeEntry currentMode{};
};

DxModule& Dx();

// Whether the call fails now: 0, or the result it answers (a failure's
// skip and times are counted down).
HRESULT DxFails(const char* call, uint32_t caps = 0);
// Appends a call to the trace (when it is on).
void DxTrace(const char* name, std::vector<double> args, std::string text, HRESULT result);
// Registers an object under a new handle; Unregister ends the handle.
uint32_t DxRegister(IDirectXUnknown* object, DirectXKind kind);
void DxUnregister(uint32_t handle);

// Names of states and flags, for the trace.
std::string DxRenderStateName(uint32_t state);
std::string DxStageStateName(uint32_t state);
std::string DxLightStateName(uint32_t state);
std::string DxCapsText(uint32_t caps);
std::string DxHex(uint32_t value);
std::string DxGuidText(const GUID* guid);

}  // namespace platform
