// The render view's module: the class descriptor of cvRender, and the one
// place through which the player configuration gives the view's
// non-virtual operations their player bodies (MouseEvent, OnRenderLoad,
// OnAllComponentsLoaded, DrawOverlays) and the content's extra header. The
// record and its method table are declared in core/render/cvRender.h, where
// the scene reads them.
#pragma once

#include "core/render/cvRender.h"

struct InetStreamViewAccess;

// What the player configuration replaces. Until a set is installed the
// view's default bodies run, which every host but the player's keeps: the
// mouse walk of the view, OnRenderLoad answering 0, OnAllComponentsLoaded
// and DrawOverlays doing nothing, and no extra header.
struct cvRenderPlayerOps {
  BOOL (*MouseEvent)(cvRender* view);
  INT32 (*OnRenderLoad)(cvRender* view, BOOL status, const CHAR* name);
  void (*OnAllComponentsLoaded)(cvRender* view, BOOL status);
  void (*DrawOverlays)(cvRender* view, osDevice* port);
  // The tagged records of the view's content file (its 'depd' record among
  // them) and their length in bytes; null for none.
  const void* (*ExtraHeader)(cvRender* view, UINT32* length);
};

// Installs a set (null: the view's default one); answers the previous set.
const cvRenderPlayerOps* SetcvRenderPlayerOps(const cvRenderPlayerOps* ops);
// The view's default bodies, for a player set that falls back on one of them.
const cvRenderPlayerOps* cvRenderDefaultOps();

// The descriptor of cvRender ({2EF227BE-11AA-11D2-BA3A-0060081AEDA8}, 376
// bytes, super spHandle), built on first use.
spClass* cvRenderClass();

// The stream's readers of the view (its movie state, vTime.relT, frameTime),
// installed by the composition root.
const InetStreamViewAccess* cvRenderInetViewAccess();
