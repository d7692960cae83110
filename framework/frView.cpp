// Views: geometry in the parent's coordinates, anchored resizing, hit
// testing and drawing over the view tree.
#include "framework/frView.h"

#include "core/math/fxRect.h"
#include "framework/frController.h"
#include "framework/frLinkWalker.h"
#include "framework/osWinSvc.h"

namespace {

frView* ViewOrNull(frLink* link) {
  return link && link->IsKindOf(kTagView) ? static_cast<frView*>(link) : nullptr;
}

bool ViewRectHolds(const frRect& r, frPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A chain of sibling views follows its parent's change d: each view of the
// chain (the first and its following siblings while they are views) takes d
// after the siblings behind it, then hands its own change to its first
// child view. The chain is walked backward from its last view rather than
// by recursion along the siblings, so only depth recurses.
void FollowViewChain(frView* first, const frRect& d) {
  if (!first) return;
  frView* last = first;
  while (frView* next = ViewOrNull(last->Next())) last = next;
  for (frView* v = last;; v = static_cast<frView*>(v->Prev())) {
    const frRect before = v->GetBounds();
    v->FollowParent(d);
    const frRect after = v->GetBounds();
    FollowViewChain(ViewOrNull(v->FirstChild()),
                    frRect{after.left - before.left, after.top - before.top, after.right - before.right,
                           after.bottom - before.bottom});
    if (v == first) break;
  }
}

// The living notices, innermost first (the UI thread alone makes them).
frViewNotice* g_viewNotices = nullptr;

// The hit test of one view and, failing it, of its following sibling views.
frView* FindInViewChain(frView* first, frPoint p) {
  for (frView* v = first; v; v = ViewOrNull(v->Next()))
    if (frView* hit = v->FindViewAt(p)) return hit;
  return nullptr;
}

}  // namespace

frView::frView(frLink* parent, const frRect& bounds) : frEventNode(parent), bounds_(bounds) {}

frView::~frView() {
  if (handler_ && handler_->IsKindOf(kTagFcon)) {
    auto* controller = static_cast<frController*>(handler_);
    if (controller->GetTarget() == this) controller->SetTarget(nullptr);
  }
  handler_ = nullptr;
  // A plain view has no native window whose end would tell the service, so
  // the view itself makes it forget a drop target it no longer is.
  osWinSvcForgetWindow(osWinSvcLive(), this);
  frViewNotice::MarkGone(this);
}

frViewNotice::frViewNotice(frView* view) : view_(view), outer_(g_viewNotices) { g_viewNotices = this; }

frViewNotice::~frViewNotice() { g_viewNotices = outer_; }

void frViewNotice::MarkGone(const frView* view) {
  for (frViewNotice* n = g_viewNotices; n; n = n->outer_)
    if (n->view_ == view) n->gone_ = true;
}

UINT32 frView::GetTag() { return kTagView; }

BOOL frView::IsKindOf(UINT32 tag) { return tag == kTagView || frEventNode::IsKindOf(tag); }

frEventNode* frView::GetFocusTarget() { return handler_ ? handler_ : this; }

void frView::Notify(void*, INT32, void*) {}

frRect frView::GetBounds() { return bounds_; }

void frView::SetBounds(const frRect& r) {
  bounds_ = r;
  OnResize(frRect{0, 0, r.right - r.left, r.bottom - r.top});
}

frRect frView::GetLocalRect() {
  const frRect b = GetBounds();
  return frRect{0, 0, b.right - b.left, b.bottom - b.top};
}

BOOL frView::GetVisibleRect(frRect* out) {
  frRect r = GetLocalRect();
  frLink* parent = Parent();
  if (parent) {
    if (!parent->IsKindOf(kTagView)) return FALSE;
    if (!parent->IsKindOf(kTagDwin)) {
      frRect outer;
      if (!static_cast<frView*>(parent)->GetVisibleRect(&outer)) return FALSE;
      INT32 a[4], b[4], dst[4];
      frRectToInts(GetWindowRect(), a);
      frRectToInts(outer, b);
      const BOOL visible = RectIntersect(a, b, dst);
      r = frRectFromInts(dst);
      if (out) *out = r;
      return visible;
    }
  }
  if (out) *out = r;
  return TRUE;
}

void frView::OnResize(const frRect&) {}

void frView::Enable(BOOL on) {
  if (on)
    flags_ |= kViewEnabled;
  else
    flags_ &= ~kViewEnabled;
}

void frView::EnableAllExcept(BOOL on, frView* except) {
  Enable(on);
  for (frLink* c = FirstChild(); c; c = c->Next()) {
    frView* v = ViewOrNull(c);
    if (v && v != except) v->Enable(on);
  }
}

BOOL frView::IsEnabled() { return (flags_ & kViewEnabled) != 0; }

frPoint frView::GetOrigin() { return scrollPos_; }

void frView::SetOrigin(const frPoint& p) {
  scrollPos_ = p;
  scrollOffset_ = p;
}

void frView::Move(const frRect& r) {
  const frRect old = GetBounds();
  SetBounds(r);
  FollowParent(frRect{0, 0, 0, 0});
  FollowViewChain(ViewOrNull(FirstChild()),
                  frRect{r.left - old.left, r.top - old.top, r.right - old.right, r.bottom - old.bottom});
}

void frView::FollowParent(const frRect& d) {
  if (!(flags_ & kAnchorBits)) return;
  const INT32 dx = d.right - d.left;
  const INT32 dy = d.bottom - d.top;
  frRect b = GetBounds();
  if (!(flags_ & kAnchorLeft)) b.left += dx;
  if (flags_ & kAnchorRight) b.right += dx;
  if (!(flags_ & kAnchorTop)) b.top += dy;
  if (flags_ & kAnchorBottom) b.bottom += dy;
  SetBounds(b);
}

void frView::Draw() {}

frRect frView::GetWindowRect() {
  frRect r = GetBounds();
  for (frView* v = ViewOrNull(Parent()); v; v = ViewOrNull(v->Parent())) {
    const frRect b = v->GetBounds();
    const INT32 dx = b.left - v->scrollOffset_.x;
    const INT32 dy = b.top - v->scrollOffset_.y;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

frView* frView::FindViewAt(frPoint p) {
  const bool enabled = IsEnabled();
  if (enabled && !ViewRectHolds(GetWindowRect(), p)) return nullptr;
  if (frView* hit = FindInViewChain(ViewOrNull(FirstChild()), p)) return hit;
  return enabled ? this : nullptr;
}

void frView::DrawAll() {
  Draw();
  frLinkWalker walk(FirstChild(), kWalkIncludeStart | kWalkSiblings | kWalkDescend, kTagView);
  while (frLink* v = walk.Next()) static_cast<frView*>(v)->Draw();
}
