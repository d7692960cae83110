// The optional site interfaces the core asks its host for: an error sink
// (IHostErrorSink) that receives every reported engine error, and a menu
// (IHostMenu) that shows the core's context menu for it. Declarations only.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct IHostErrorSink;
struct IHostMenu;

constexpr GUID IID_IHostErrorSink = {
    0xD3089A41, 0xB8AB, 0x49CA, {0xA6, 0xC7, 0x01, 0x92, 0x44, 0x5B, 0xA3, 0xA4}};
constexpr GUID IID_IHostMenu = {0x06BA35A0, 0x2E38, 0x11D4, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};

struct IHostErrorSinkMethods {
  HRESULT (*QueryInterface)(IHostErrorSink* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IHostErrorSink* self);
  UINT32 (*Release)(IHostErrorSink* self);
  void (*Reserved)(IHostErrorSink* self);
  void (*Report)(IHostErrorSink* self, INT32 code, const CHAR* text);
};
static_assert(sizeof(IHostErrorSinkMethods) == 5 * 8);

struct IHostErrorSink {
  ptr32<const IHostErrorSinkMethods> vtbl;
};

// The host's menu: begin, add items, show; the host later hands the chosen
// item's number to the core's menu command.
struct IHostMenuMethods {
  HRESULT (*QueryInterface)(IHostMenu* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IHostMenu* self);
  UINT32 (*Release)(IHostMenu* self);
  void (*Reserved1)(IHostMenu* self);
  void (*BeginMenu)(IHostMenu* self);
  void (*AddItem)(IHostMenu* self, INT32 number, const CHAR* text, INT32 flags, INT32 reserved);
  void (*Reserved2)(IHostMenu* self);
  void (*ShowMenu)(IHostMenu* self);
};
static_assert(sizeof(IHostMenuMethods) == 8 * 8);

struct IHostMenu {
  ptr32<const IHostMenuMethods> vtbl;
};
