// The platform window record: its table, placing and reading back by kind,
// showing and hiding, invalidating, nested drawing, enabling, text, and the
// activation stack that records feed.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/render/GdiDrawDevice.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

using Rect = std::vector<INT32>;
Rect R(const INT32* r) { return Rect(r, r + 4); }
Rect R(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

class osPlatformWindowTest : public PlatformWindowFixture {};

TEST_F(osPlatformWindowTest, TableHasThirtyOneSlotsWithTwoEmptyAndAddRefDoesNotCount) {
  const INT32 rect[4] = {10, 10, 110, 90};
  RecordingWindow* doc = Make(nullptr, osKindDocument, rect);
  osPlatformWindow* r = Rec(doc);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vtbl.get(), osPlatformWindow::Methods());
  EXPECT_EQ(r->vtbl->NoOperation1, r->vtbl->NoOperation2);
  EXPECT_EQ(r->vtbl->AddRef(r), 1u);
  EXPECT_EQ(BlockHeader(r)->refCount, 1);
  void* out = nullptr;
  EXPECT_EQ(r->vtbl->QueryInterface(r, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, r);
  GUID other = IID_IUnknown;
  other.Data1 ^= 1;
  EXPECT_EQ(r->vtbl->QueryInterface(r, &other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(r->vtbl->GetOwner(r), doc);
  EXPECT_EQ(r->vtbl->GetNativeOwner(r), doc);
  EXPECT_EQ(Rec(svc->frameObject)->vtbl->GetNativeOwner(Rec(svc->frameObject)), nullptr);
}

// Kind-0 bars go along the rectangle: the horizontal one at (left, bottom
// - h), right - w - left wide; the vertical one at (right - w, top), bottom
// - h - top high.
TEST_F(osPlatformWindowTest, SetBoundsPlacesEachKind) {
  const INT32 docRect[4] = {0, 0, 400, 300};
  RecordingWindow* doc = Make(nullptr, osKindDocument, docRect);
  const INT32 viewRect[4] = {20, 30, 220, 180};
  RecordingWindow* view = Make(doc, osKindAttached, viewRect, osFlagVScroll | osFlagHScroll);
  osPlatformWindow* v = Rec(view);
  const INT32 w = GetSystemMetrics(SM_CXVSCROLL);
  const INT32 h = GetSystemMetrics(SM_CYHSCROLL);
  const INT32 moved[4] = {40, 50, 240, 250};
  v->vtbl->SetBounds(v, moved);
  RECT bar{};
  GetWindowRect(v->hScroll, &bar);
  POINT a{bar.left, bar.top};
  ScreenToClient(Rec(doc)->window, &a);
  EXPECT_EQ((Rect{a.x, a.y, bar.right - bar.left, bar.bottom - bar.top}), (Rect{40, 250 - h, 200 - w, h}));
  GetWindowRect(v->vScroll, &bar);
  a = POINT{bar.left, bar.top};
  ScreenToClient(Rec(doc)->window, &a);
  EXPECT_EQ((Rect{a.x, a.y, bar.right - bar.left, bar.bottom - bar.top}), (Rect{240 - w, 50, w, 200 - h}));

  // A view inside an attached view moves by its parent's native corner less
  // the parent's scroll position.
  const INT32 innerRect[4] = {0, 0, 50, 50};
  RecordingWindow* inner = Make(view, osKindAttached, innerRect, osFlagVScroll);
  view->SetOrigin(frPoint{0, 7});
  view->SetBounds(frRectFromInts(moved));
  const INT32 place[4] = {5, 5, 45, 85};
  Rec(inner)->vtbl->SetBounds(Rec(inner), place);
  GetWindowRect(Rec(inner)->vScroll, &bar);
  a = POINT{bar.left, bar.top};
  ScreenToClient(Rec(doc)->window, &a);
  EXPECT_EQ((Rect{a.x, a.y}), (Rect{40 + 45 - w, 50 + 5 - 7}));

  // Documents, dialogs and the rest take the client rectangle.
  osPlatformWindow* d = Rec(doc);
  const INT32 docMoved[4] = {15, 25, 315, 225};
  d->vtbl->SetBounds(d, docMoved);
  RECT client{};
  GetClientRect(d->window, &client);
  EXPECT_EQ((Rect{client.right, client.bottom}), (Rect{300, 200}));
  INT32 back[4] = {};
  d->vtbl->GetBounds(d, back);
  EXPECT_EQ(R(back), R(docMoved));

  const INT32 dialogRect[4] = {100, 80, 260, 200};
  RecordingWindow* dialog = Make(nullptr, osKindModelessDialog, dialogRect, osFlagSysMenu);
  osPlatformWindow* g = Rec(dialog);
  // A dialog is placed and read back on the screen.
  const INT32 dialogMoved[4] = {120, 90, 300, 250};
  g->vtbl->SetBounds(g, dialogMoved);
  g->vtbl->GetBounds(g, back);
  const Rect dialogBack = R(dialogMoved);
  EXPECT_EQ(R(back), dialogBack);

  // A palette's rectangle is in frame client coordinates.
  RecordingWindow* palette = Make(nullptr, osKindFloating, dialogRect, osFlagSysMenu);
  osPlatformWindow* p = Rec(palette);
  p->vtbl->SetBounds(p, dialogMoved);
  p->vtbl->GetBounds(p, back);
  EXPECT_EQ(R(back), R(dialogMoved));
  RECT outer{};
  GetWindowRect(p->window, &outer);
  POINT corner{dialogMoved[0], dialogMoved[1]};
  ClientToScreen(frame, &corner);
  EXPECT_LT(outer.left, corner.x);  // the border lies outside the client place

  // While the owner hears a native resize, nothing moves.
  ++g->resizing;
  g->vtbl->SetBounds(g, dialogRect);
  --g->resizing;
  g->vtbl->GetBounds(g, back);
  EXPECT_EQ(R(back), dialogBack);
}

// GetBounds removes exactly the insets AdjustWindowRectEx adds; an attached
// record answers its own rectangle in its parent window.
TEST_F(osPlatformWindowTest, GetBoundsInsetsAndAttachedCorner) {
  const INT32 rect[4] = {30, 40, 230, 190};
  RecordingWindow* dialog = Make(nullptr, osKindModalDialog, rect, osFlagSysMenu | osFlagResizable);
  osPlatformWindow* g = Rec(dialog);
  RECT outer{};
  GetWindowRect(g->window, &outer);
  RECT probe{50, 50, 100, 100};
  AdjustWindowRectEx(&probe, static_cast<UINT32>(GetWindowLongA(g->window, GWL_STYLE)), FALSE,
                     static_cast<UINT32>(GetWindowLongA(g->window, GWL_EXSTYLE)));
  INT32 got[4] = {};
  g->vtbl->GetBounds(g, got);
  EXPECT_EQ(R(got), (Rect{outer.left + (50 - probe.left), outer.top + (50 - probe.top),
                          outer.right - (probe.right - 100), outer.bottom - (probe.bottom - 100)}));
  EXPECT_EQ(R(got), R(rect));  // a dialog lies on the screen

  const INT32 viewRect[4] = {12, 14, 100, 100};
  RecordingWindow* view = Make(dialog, osKindAttached, viewRect);
  INT32 viewGot[4] = {};
  Rec(view)->vtbl->GetBounds(Rec(view), viewGot);
  EXPECT_EQ(R(viewGot), R(viewRect));
  EXPECT_EQ(Rec(view)->vtbl->GetNativeOwner(Rec(view)), dialog);

  INT32 normal[4] = {};
  EXPECT_TRUE(g->vtbl->GetNormalBounds(g, normal));
  EXPECT_EQ(R(normal), R(got));
  EXPECT_TRUE(g->vtbl->IsNormal(g));
}

// One rectangle per record, whatever its kind: made at a rectangle the
// record answers it, moved to another it answers that, and its native
// window lies where the rectangle says: the client area of a window with
// borders in the frame's client area (document, palette, tip) or on the
// screen (dialogs), a control's whole window and an attached view's scroll
// bars in their parent window's content (inside an attached, scrolled pane
// too), the frame's whole window on the screen.
TEST_F(osPlatformWindowTest, EveryKindAnswersTheRectangleItIsPlacedBy) {
  const INT32 docRect[4] = {0, 0, 500, 400};
  RecordingWindow* doc = Make(nullptr, osKindDocument, docRect);
  const HWND docWindow = Rec(doc)->window;
  // A pane of the document at (30, 40), scrolled down by 7: its content lies
  // at (30, 33) in the document's native window.
  const INT32 paneRect[4] = {30, 40, 330, 340};
  RecordingWindow* pane = Make(doc, osKindAttached, paneRect);
  pane->SetOrigin(frPoint{0, 7});
  POINT frameOrigin{0, 0};
  ClientToScreen(frame, &frameOrigin);

  enum Place { kFrameClient, kScreen, kInDocument };
  struct Case {
    const char* what;
    INT32 kind;
    UINT32 flags;
    frWindow* parent;
    Place place;
    INT32 shift[2];  // of the parent's content in the document's native window
    INT32 rect[4];
    INT32 moved[4];
  };
  const UINT32 bars = osFlagHScroll | osFlagVScroll;
  const Case cases[] = {
      {"attached view",
       osKindAttached,
       bars,
       doc,
       kInDocument,
       {0, 0},
       {20, 30, 220, 180},
       {40, 50, 240, 250}},
      {"attached in a pane",
       osKindAttached,
       bars,
       pane,
       kInDocument,
       {30, 33},
       {5, 5, 105, 95},
       {15, 25, 95, 125}},
      {"control", osKindControl, 0, doc, kInDocument, {0, 0}, {10, 10, 110, 90}, {20, 30, 150, 130}},
      {"control in a pane",
       osKindControl,
       0,
       pane,
       kInDocument,
       {30, 33},
       {10, 10, 110, 90},
       {12, 14, 92, 74}},
      {"document", osKindDocument, 0, nullptr, kFrameClient, {0, 0}, {15, 25, 315, 225}, {35, 45, 285, 215}},
      {"palette",
       osKindFloating,
       osFlagSysMenu,
       nullptr,
       kFrameClient,
       {0, 0},
       {100, 80, 260, 200},
       {120, 90, 300, 250}},
      {"tip", osKindTip, 0, nullptr, kFrameClient, {0, 0}, {50, 60, 150, 90}, {70, 80, 200, 120}},
      {"modal dialog",
       osKindModalDialog,
       osFlagSysMenu | osFlagResizable,
       nullptr,
       kScreen,
       {0, 0},
       {100, 80, 260, 200},
       {130, 95, 330, 265}},
      {"modeless dialog",
       osKindModelessDialog,
       osFlagSysMenu,
       nullptr,
       kScreen,
       {0, 0},
       {90, 70, 250, 190},
       {10, 20, 170, 140}},
  };
  // Where the native window lies, in the coordinates its rectangle uses.
  auto nativePlace = [&](const Case& c, osPlatformWindow* r) {
    RECT out{};
    if (c.kind == osKindAttached) {
      RECT h{}, v{};
      GetWindowRect(r->hScroll, &h);
      GetWindowRect(r->vScroll, &v);
      out = RECT{h.left, v.top, v.right, h.bottom};
    } else if (c.kind == osKindControl) {
      GetWindowRect(r->window, &out);
    } else {
      RECT client{};
      GetClientRect(r->window, &client);
      POINT corner{0, 0};
      ClientToScreen(r->window, &corner);
      out = RECT{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    }
    POINT a{out.left, out.top};
    POINT b{out.right, out.bottom};
    if (c.place == kInDocument) {
      ScreenToClient(docWindow, &a);
      ScreenToClient(docWindow, &b);
      a.x -= c.shift[0], b.x -= c.shift[0];
      a.y -= c.shift[1], b.y -= c.shift[1];
    } else if (c.place == kFrameClient) {
      a.x -= frameOrigin.x, b.x -= frameOrigin.x;
      a.y -= frameOrigin.y, b.y -= frameOrigin.y;
    }
    return Rect{a.x, a.y, b.x, b.y};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow* w = nullptr;
    if (c.kind == osKindControl) {
      w = new RecordingWindow(c.parent, frRectFromInts(c.rect), MakeTag("Test"));
      svc->Ops()->CreateChildControl(svc, w, c.parent, c.rect, "", "LISTBOX", 0);
    } else {
      w = Make(c.parent, c.kind, c.rect, c.flags);
    }
    osPlatformWindow* r = Rec(w);
    ASSERT_NE(r->window, 0u);
    INT32 got[4] = {};
    r->vtbl->GetBounds(r, got);
    EXPECT_EQ(R(got), R(c.rect)) << "as made";
    EXPECT_EQ(nativePlace(c, r), R(c.rect)) << "made";
    w->SetBounds(frRectFromInts(c.moved));
    r->vtbl->GetBounds(r, got);
    EXPECT_EQ(R(got), R(c.moved)) << "as moved";
    EXPECT_EQ(nativePlace(c, r), R(c.moved)) << "moved";
    if (c.parent) w->Destroy(1);
  }

  // The frame: its whole window, as it was made, read and placed again.
  osPlatformWindow* f = Rec(svc->frameObject);
  RECT outer{};
  GetWindowRect(frame, &outer);
  INT32 got[4] = {};
  f->vtbl->GetBounds(f, got);
  EXPECT_EQ(R(got), R(outer));
  const INT32 moved[4] = {outer.left + 5, outer.top + 6, outer.right - 20, outer.bottom - 30};
  f->vtbl->SetBounds(f, moved);
  RECT now{};
  GetWindowRect(frame, &now);
  EXPECT_EQ(R(now), R(moved));
  f->vtbl->GetBounds(f, got);
  EXPECT_EQ(R(got), R(moved));
  const INT32 back[4] = {outer.left, outer.top, outer.right, outer.bottom};
  f->vtbl->SetBounds(f, back);
}

TEST_F(osPlatformWindowTest, NormalBoundsFailWhenThePlacementCannotBeRead) {
  const INT32 rect[4] = {30, 40, 230, 190};
  RecordingWindow* dialog = Make(nullptr, osKindModalDialog, rect, osFlagSysMenu);
  osPlatformWindow* g = Rec(dialog);
  const HWND window = g->window;
  g->window = 0;  // as a record whose window could not be made
  INT32 normal[4] = {1, 2, 3, 4};
  EXPECT_FALSE(g->vtbl->GetNormalBounds(g, normal));
  EXPECT_TRUE(g->vtbl->IsNormal(g));
  g->window = window;
  DestroyWindow(window);  // no longer a window: the placement fails
  EXPECT_FALSE(g->vtbl->GetNormalBounds(g, normal));
  EXPECT_TRUE(g->vtbl->IsNormal(g));
}

TEST_F(osPlatformWindowTest, ShowAndHideActivateWindowsWithBordersOnly) {
  const INT32 rect[4] = {30, 40, 230, 190};
  RecordingWindow* dialog = Make(nullptr, osKindModelessDialog, rect, osFlagSysMenu);
  osPlatformWindow* g = Rec(dialog);
  ASSERT_FALSE(IsWindowVisible(g->window));
  g->vtbl->Show(g, TRUE);
  EXPECT_TRUE(IsWindowVisible(g->window));
  EXPECT_EQ(dialog->activations, 1);
  ASSERT_GT(svc->activationCount, 0);
  EXPECT_EQ(svc->activation[svc->activationCount - 1].get(), g);
  g->vtbl->Show(g, TRUE);  // shown again: activated again
  EXPECT_EQ(dialog->activations, 2);
  g->vtbl->Show(g, FALSE);
  EXPECT_FALSE(IsWindowVisible(g->window));
  g->vtbl->Show(g, FALSE);  // hidden already: only the owner's Deactivate
  EXPECT_EQ(deactivated, (std::vector<frWindow*>{dialog, dialog}));

  // Tips show without activation; attached views have nothing to show.
  RecordingWindow* tip = Make(nullptr, osKindTip, rect, osFlagHidden);
  Rec(tip)->vtbl->Show(Rec(tip), TRUE);
  EXPECT_TRUE(IsWindowVisible(Rec(tip)->window));
  EXPECT_EQ(tip->activations, 0);
  const INT32 viewRect[4] = {0, 0, 10, 10};
  RecordingWindow* view = Make(dialog, osKindAttached, viewRect);
  Rec(view)->vtbl->Show(Rec(view), FALSE);
  EXPECT_EQ(deactivated.size(), 2u);
}

TEST_F(osPlatformWindowTest, InvalidateClipsToTheVisibleRectangle) {
  const INT32 rect[4] = {0, 0, 300, 200};
  RecordingWindow* doc = Make(nullptr, osKindDocument, rect);
  osPlatformWindow* d = Rec(doc);
  doc->SetOrigin(frPoint{5, 10});
  platform::ClearWindowInvalidRects(d->window);
  const INT32 part[4] = {100, 100, 400, 150};
  EXPECT_TRUE(d->vtbl->Invalidate(d, part));
  const INT32 outside[4] = {400, 10, 500, 20};
  EXPECT_FALSE(d->vtbl->Invalidate(d, outside));
  const INT32 empty[4] = {50, 50, 50, 60};
  EXPECT_FALSE(d->vtbl->Invalidate(d, empty));
  EXPECT_TRUE(d->vtbl->Invalidate(d, nullptr));
  const std::vector<RECT> seen = platform::WindowInvalidRects(d->window);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(R(seen[0]), (Rect{95, 90, 300, 140}));
  EXPECT_EQ(R(seen[1]), (Rect{0, 0, 300, 200}));
}

TEST_F(osPlatformWindowTest, EnableKeepsAttachedStateInTheViewFlags) {
  const INT32 rect[4] = {0, 0, 300, 200};
  RecordingWindow* doc = Make(nullptr, osKindDocument, rect);
  const INT32 viewRect[4] = {0, 0, 10, 10};
  RecordingWindow* view = Make(doc, osKindAttached, viewRect);
  osPlatformWindow* v = Rec(view);
  EXPECT_TRUE(v->vtbl->IsEnabled(v));
  v->vtbl->Enable(v, FALSE);
  EXPECT_FALSE(v->vtbl->IsEnabled(v));
  EXPECT_EQ(view->Flags() & kViewEnabled, 0);
  EXPECT_TRUE(IsWindowEnabled(Rec(doc)->window));
  osPlatformWindow* d = Rec(doc);
  d->vtbl->Enable(d, FALSE);
  EXPECT_FALSE(d->vtbl->IsEnabled(d));
  EXPECT_FALSE(IsWindowEnabled(d->window));
}

TEST_F(osPlatformWindowTest, TextGoesThroughTheWindowsMessages) {
  const INT32 rect[4] = {0, 0, 300, 200};
  RecordingWindow* dialog = Make(nullptr, osKindModelessDialog, rect, 0, "First");
  osPlatformWindow* g = Rec(dialog);
  CHAR text[16] = "x";
  g->vtbl->GetText(g, text, sizeof text);
  EXPECT_STREQ(text, "First");
  g->vtbl->SetText(g, "Second title that is long");
  g->vtbl->GetText(g, text, 7);
  EXPECT_STREQ(text, "Second");
  const INT32 viewRect[4] = {0, 0, 10, 10};
  RecordingWindow* view = Make(dialog, osKindAttached, viewRect);
  std::strcpy(text, "x");
  Rec(view)->vtbl->GetText(Rec(view), text, sizeof text);
  EXPECT_STREQ(text, "");
}

// Drawing into a view inside a document: BeginDraw moves the origin to the
// view's content and clips to it; a nested pair gives the outer port, origin
// and clip back, so the outer drawing lands where it would without it.
TEST_F(osPlatformWindowTest, NestedDrawsRestoreThePortOriginAndClip) {
  const INT32 rect[4] = {0, 0, 120, 100};
  RecordingWindow* doc = Make(nullptr, osKindDocument, rect);
  const INT32 outerRect[4] = {10, 10, 110, 90};
  RecordingWindow* outer = Make(doc, osKindAttached, outerRect);
  const INT32 innerRect[4] = {50, 20, 80, 40};
  RecordingWindow* inner = Make(doc, osKindAttached, innerRect);
  outer->SetOrigin(frPoint{3, 4});
  const ctColor red{255, 0, 0, 0};
  const ctColor blue{0, 0, 255, 0};
  const INT32 big[4] = {-100, -100, 500, 500};
  const INT32 mark[4] = {0, 0, 10, 10};

  auto draw = [&](bool nested) {
    const HWND w = Rec(doc)->window;
    HDC dc = GetDC(w);
    osDevice* paint = CreateGdiDrawDevice(PoolOf(svc), dc);
    svc->paintPort = paint;
    svc->paintWindow = w;
    svc->drawPort = paint;
    osPlatformWindow* o = Rec(outer);
    osDevice* before = nullptr;
    osDevice* port = o->vtbl->BeginDraw(o, &before);
    EXPECT_EQ(before, paint);
    EXPECT_EQ(port, paint);
    osDevice::PaintRect(port, big, &red);  // clipped to the outer view
    if (nested) {
      osPlatformWindow* i = Rec(inner);
      osDevice* saved = nullptr;
      osDevice* innerPort = i->vtbl->BeginDraw(i, &saved);
      EXPECT_EQ(saved, paint);
      osDevice::PaintRect(innerPort, big, &blue);
      i->vtbl->EndDraw(i, saved);
      EXPECT_EQ(svc->drawPort.get(), paint);
    }
    osDevice::PaintRect(port, mark, &blue);  // at content (0, 0): native (7, 6)
    o->vtbl->EndDraw(o, before);
    EXPECT_EQ(svc->drawPort.get(), paint);
    svc->paintPort = nullptr;
    svc->paintWindow = 0;
    svc->drawPort = nullptr;
    osDevice::Release(paint);
    ReleaseDC(w, dc);
    return WindowImage(w);
  };
  const std::vector<UINT32> plain = draw(false);
  const std::vector<UINT32> withInner = draw(true);
  RECT client{};
  GetClientRect(Rec(doc)->window, &client);
  auto at = [&](const std::vector<UINT32>& img, INT32 x, INT32 y) {
    return img[y * client.right + x] & 0xFFFFFF;
  };
  // The mark at content (0, 0) lands at the view's corner less its scroll
  // position, (7, 6), and shows only inside the view from (10, 10) on.
  EXPECT_EQ(at(plain, 10, 10), 0x0000FFu);
  EXPECT_EQ(at(plain, 17, 16), 0x0000FFu);
  EXPECT_EQ(at(plain, 18, 10), 0xFF0000u);  // red elsewhere inside the view
  EXPECT_EQ(at(plain, 109, 89), 0xFF0000u);
  for (const auto& [x, y] : {std::pair{9, 9}, std::pair{7, 6}, std::pair{110, 50}, std::pair{50, 90}}) {
    EXPECT_NE(at(plain, x, y), 0xFF0000u) << x << "," << y;  // clipped to the view
    EXPECT_NE(at(plain, x, y), 0x0000FFu) << x << "," << y;
  }
  EXPECT_EQ(at(withInner, 60, 30), 0x0000FFu);  // the inner view's blue
  // Outside the inner view both drawings agree: origin and clip came back.
  for (INT32 y = 0; y < client.bottom; ++y) {
    for (INT32 x = 0; x < client.right; ++x) {
      if (x >= 50 && x < 80 && y >= 20 && y < 40) continue;
      ASSERT_EQ(at(plain, x, y), at(withInner, x, y)) << x << "," << y;
    }
  }
}

// Eleven windows activated keep the newest ten, newest last; an older one
// activated again moves to the end. Closing the newest hands activation to
// the one below it, the last one to the frame; tips take no part.
TEST_F(osPlatformWindowTest, ActivationStackKeepsTenAndHandsBackOnRelease) {
  const INT32 rect[4] = {0, 0, 50, 50};
  std::vector<RecordingWindow*> made;
  for (int i = 0; i < 11; ++i) {
    made.push_back(Make(nullptr, osKindModelessDialog, rect));
    Rec(made.back())->vtbl->Activate(Rec(made.back()));
  }
  auto stack = [&] {
    std::vector<osPlatformWindow*> s;
    for (INT32 i = 0; i < svc->activationCount; ++i) s.push_back(svc->activation[i]);
    return s;
  };
  ASSERT_EQ(svc->activationCount, 10);
  EXPECT_EQ(stack().front(), Rec(made[1]));
  EXPECT_EQ(stack().back(), Rec(made[10]));
  Rec(made[3])->vtbl->Activate(Rec(made[3]));
  EXPECT_EQ(svc->activationCount, 10);
  EXPECT_EQ(stack().back(), Rec(made[3]));
  EXPECT_EQ(stack()[8], Rec(made[10]));

  RecordingWindow* tip = Make(nullptr, osKindTip, rect, osFlagHidden);
  const auto before = stack();
  const INT32 beforeActivations = made[10]->activations;
  Destroy(tip);
  EXPECT_EQ(stack(), before);
  EXPECT_EQ(made[10]->activations, beforeActivations);

  svc->dropTarget = made[3];
  svc->dragSource = made[3];
  Destroy(made[3]);
  EXPECT_EQ(made[10]->activations, beforeActivations + 1);
  EXPECT_EQ(svc->dropTarget.get(), nullptr);
  EXPECT_EQ(svc->dragSource.get(), nullptr);
  EXPECT_EQ(svc->activationCount, 9);

  svc->Ops()->ClearActivation(svc);
  frWindow* last = made[10];
  Rec(last)->vtbl->Activate(Rec(last));
  svc->frameObject->stateFlags &= ~kWinStateActive;
  Destroy(last);
  EXPECT_EQ(svc->activationCount, 0);
  EXPECT_TRUE(svc->frameObject->stateFlags & kWinStateActive) << "the frame was activated";
}

// A top-level window closing while another one has the activation, and not
// the one used last (a splash ending while the user works elsewhere), takes
// nobody's activation: neither the newest window nor the frame is activated.
TEST_F(osPlatformWindowTest, ClosingAnInactiveWindowLeavesTheActivationAlone) {
  const INT32 rect[4] = {0, 0, 50, 50};
  RecordingWindow* older = Make(nullptr, osKindModelessDialog, rect);
  RecordingWindow* newer = Make(nullptr, osKindModelessDialog, rect);
  Rec(older)->vtbl->Activate(Rec(older));
  Rec(newer)->vtbl->Activate(Rec(newer));
  SetActiveWindow(Rec(newer)->window);
  ASSERT_EQ(GetActiveWindow(), Rec(newer)->window);
  const INT32 before = newer->activations;
  svc->frameObject->stateFlags &= ~kWinStateActive;
  Destroy(older);
  EXPECT_EQ(newer->activations, before);
  EXPECT_FALSE(svc->frameObject->stateFlags & kWinStateActive);
  EXPECT_EQ(GetActiveWindow(), Rec(newer)->window);
  EXPECT_EQ(svc->activationCount, 1);
}

TEST_F(osPlatformWindowTest, FindWindowByTagPrefersTheNewestActivated) {
  const INT32 rect[4] = {0, 0, 50, 50};
  auto* a = new RecordingWindow(nullptr, frRect{0, 0, 50, 50}, MakeTag("bepn"));
  svc->Ops()->CreatePlatformWindow(svc, a, nullptr, rect, osKindModelessDialog, 0, "a");
  windows.push_back(a);
  auto* b = new RecordingWindow(nullptr, frRect{0, 0, 50, 50}, MakeTag("bepn"));
  svc->Ops()->CreatePlatformWindow(svc, b, nullptr, rect, osKindModelessDialog, 0, "b");
  windows.push_back(b);
  EXPECT_EQ(svc->Ops()->FindWindowByTag(svc, MakeTag("bepn")), nullptr);
  Rec(b)->vtbl->Activate(Rec(b));
  Rec(a)->vtbl->Activate(Rec(a));
  EXPECT_EQ(svc->Ops()->FindWindowByTag(svc, MakeTag("bepn")), a);
  EXPECT_EQ(svc->Ops()->FindWindowByTag(svc, kTagFwin), a);
  EXPECT_EQ(svc->Ops()->FindWindowByTag(svc, MakeTag("none")), nullptr);
  // Not in the stack: the frame's first child of the class.
  svc->Ops()->ClearActivation(svc);
  auto* child = new RecordingWindow(svc->frameObject.get(), frRect{0, 0, 5, 5}, MakeTag("VWin"));
  EXPECT_EQ(svc->Ops()->FindWindowByTag(svc, MakeTag("VWin")), child);
  child->Destroy(1);
}

}  // namespace
