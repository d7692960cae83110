// auProxy, the authoring unit of the engine's Proxy: a box that stands for
// another geometry tree (its target) and shows it in its place. The unit
// sets the target, refusing one that would make the proxy show itself, and
// fits the box to the target's bounds. Its table is auActBox's with
// HandleMessage replaced, followed by its own operations (auProxyMethods).
#pragma once

#include "frame/auActBox.h"

struct Proxy;
struct auProxy;

// The proxy unit's own operations after auActBox's, in slot order.
struct auProxyMethods : auActBoxMethods {
  BOOL (*SetTargetRef)(auProxy* self, spHandle* target, BOOL undoable);
  void (*UpdateTargetBounds)(auProxy* self);
};
constexpr INT32 methNumauProxyOwn = 2;
static_assert(sizeof(auProxyMethods) == sizeof(auActBoxMethods) + methNumauProxyOwn * 8);
SP_SLOT_LIST(auProxyMethods, auActBoxMethods, SetTargetRef, UpdateTargetBounds);

// The message a proxy unit ignores.
constexpr INT32 auMsgProxyIgnored = 42;

struct auProxy : auActBox {
  const auProxyMethods* ProxyOps() const { return static_cast<const auProxyMethods*>(vtbl.get()); }
  // auActBox's table with HandleMessage, then the proxy's own operations.
  static const auProxyMethods* Methods();

  // The edited engine Proxy, or null.
  Proxy* GetMdProxy() const;

  // Message 42 is ignored; the others go to the geometry unit.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // The target is a geometry unit (its engine object is taken) or an engine
  // Geometry; anything else, or a unit without an engine object, answers
  // FALSE. A target whose tree holds the proxy is refused with "Cannot
  // attach proxy of %s to the tree under itself" (the target's name); so is
  // a target whose tree holds a proxy bound (without loading) to a tree
  // that holds this proxy, with "Cannot attach this proxy because it would
  // create a loop with %s" (that proxy's name). The proxies of the trees
  // those proxies are bound to are followed too, each tree once, so a loop
  // through any number of proxies is refused. A refused target leaves the
  // proxy as it was and answers FALSE. Otherwise a new reference from the
  // engine proxy to the target is made in its pool's table (none for a null
  // target, which clears the target). Undoable: a SetProxyTargetCommand in
  // one undo group (the caller's when one is open) takes the reference.
  // Not undoable: the old reference is released, the new one stored and
  // the box fitted (UpdateTargetBounds). Answers TRUE.
  static BOOL SetTargetRef(auProxy* self, spHandle* target, BOOL undoable);
  // The target bound without loading; when it has a geometry unit, the
  // box becomes that unit's tree bounds taken with the target's relative
  // and absolute matrices set to the identity (both put back after). No
  // target, or one without a unit, leaves the box.
  static void UpdateTargetBounds(auProxy* self);
};
static_assert(sizeof(auProxy) == 388);

// The descriptor ("auProxy" under "auActBox", editing "Proxy", 388 bytes),
// built on first use; the class registry names it.
spClass* auProxyClass();
