// Proxy: a box that shows another geometry tree, named by an object
// reference, at the proxy's own place without moving it. The target is
// bound through the pool's reference table (loaded on demand with
// autoLoad) and drawn with the proxy's world matrix and object id.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Box.h"

struct Proxy;

// How the authoring tools place the target; stored only, the proxy's own
// operations never read it.
enum ProxyAttachEnum : UINT32 {
  paLink = 0,
  paAttach = 1,
  paInstance = 2,
};
typedef UINT32 ProxyAttach;

// Proxy's two operations after Box's 107, in slot order.
struct ProxyMethods : BoxMethods {
  Geometry* (*BindTarget)(Proxy* self, BOOL load);
  void (*UnloadTarget)(Proxy* self);
};
constexpr INT32 methNumProxy = 109;
static_assert(sizeof(ProxyMethods) == methNumProxy * 8);
SP_SLOT_LIST(ProxyMethods, BoxMethods, BindTarget, UnloadTarget);

// The proxy (260 bytes).
struct Proxy : Box {
  spObjRef target;   // reference to the Geometry shown, 0 for none
  BOOL autoLoad;     // the target's package is loaded when needed
  ProxyAttach mode;  // ProxyAttachEnum

  const ProxyMethods* Ops() const { return static_cast<const ProxyMethods*>(vtbl.get()); }

  // OnAttach: binds the target (loading it) when autoLoad is set, then
  // Geometry's attach. OnDetach: lets go of the target, then Geometry's
  // detach.
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  // Draws the target's tree with the proxy's world matrix (see Proxy.cpp).
  static void Display(Geometry* self, RenderArgs* args);

  // The target bound through the reference table (its package loaded when
  // load is TRUE); none when the reference does not resolve to a Geometry.
  static Geometry* BindTarget(Proxy* self, BOOL load);
  // Lets go of the target (a package the binding loaded is unloaded).
  static void UnloadTarget(Proxy* self);

  // Box's table with OnAttach, OnDetach and Display replaced, then
  // BindTarget and UnloadTarget.
  static const ProxyMethods* Methods();
};
static_assert(sizeof(Proxy) == 260);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Proxy, target) == 248 && offsetof(Proxy, autoLoad) == 252 &&
              offsetof(Proxy, mode) == 256);
#pragma GCC diagnostic pop

// The descriptor of Proxy ({C57311C0-0494-11D3-84E8-AA9694E98334}, 260
// bytes, super Box), built on first use.
spClass* ProxyClass();
