// A view: an event node with a rectangle in its parent view's coordinates,
// a scroll offset and position, an enabled flag and anchor bits that say
// how it follows its parent's resizing. An interaction controller can be
// attached to a view, and then takes the events sent to it.
#pragma once

#include "framework/frEventNode.h"

// Rectangles: right and bottom are exclusive.
struct frRect {
  INT32 left, top, right, bottom;
};
static_assert(sizeof(frRect) == 16);

struct frPoint {
  INT32 x, y;
};

// The rectangle as the INT32[4] that fxRect's functions and the window
// service take, and back.
inline void frRectToInts(const frRect& r, INT32 out[4]) {
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}
inline frRect frRectFromInts(const INT32 v[4]) { return frRect{v[0], v[1], v[2], v[3]}; }

// View flags: bit 0 enabled; bits 4 to 7 anchor the view to its parent's
// edges; the other bits belong to subclasses.
constexpr INT32 kViewEnabled = 0x01;
constexpr INT32 kAnchorTop = 0x10;     // top edge fixed
constexpr INT32 kAnchorRight = 0x20;   // right edge follows the parent's width
constexpr INT32 kAnchorBottom = 0x40;  // bottom edge follows the parent's height
constexpr INT32 kAnchorLeft = 0x80;    // left edge fixed
constexpr INT32 kAnchorBits = 0xF0;

class frView : public frEventNode {
 public:
  // A new enabled view under the parent with the bounds (in the parent's
  // coordinates).
  frView(frLink* parent, const frRect& bounds);
  // Detaches an attached interaction controller that names this view as its
  // target, so that it does not keep the view after it is gone; the
  // window-system service forgets the view as drop target and drag source,
  // and every notice that names the view marks it gone (frViewNotice).
  ~frView() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The attached handler when there is one, else the view.
  frEventNode* GetFocusTarget() override;

  // Operation table after frEventNode's, in order.
  // Listener callback of the application's broadcasts; a plain view ignores it.
  virtual void Notify(void* source, INT32 type, void* data);
  virtual frRect GetBounds();
  // Stores the bounds, then OnResize with the new local rectangle.
  virtual void SetBounds(const frRect& r);
  // {0, 0, width, height}.
  virtual frRect GetLocalRect();
  // The part of the local rectangle that the enclosing views leave visible,
  // in the outermost view's coordinates below the main frame; FALSE when the
  // parent is no view.
  virtual BOOL GetVisibleRect(frRect* out);
  virtual void OnResize(const frRect& local);
  virtual void Enable(BOOL on);
  // Enable on the view, then on each direct child view but `except`.
  virtual void EnableAllExcept(BOOL on, frView* except);
  virtual BOOL IsEnabled();
  // The scroll position.
  virtual frPoint GetOrigin();
  // Sets the scroll position and the scroll offset to the point.
  virtual void SetOrigin(const frPoint& p);
  // Sets the bounds, and the descendant views follow by their anchor bits.
  virtual void Move(const frRect& r);
  // Follows a change of the parent's bounds (d: the change of left, top,
  // right and bottom) by the anchor bits.
  virtual void FollowParent(const frRect& d);
  virtual void Draw();

  // The bounds in the coordinates of the outermost enclosing view.
  frRect GetWindowRect();
  // The deepest enabled view of this view's subtree containing the point
  // (outermost-view coordinates); the earlier of overlapping siblings wins.
  frView* FindViewAt(frPoint p);
  // Draw on the view, then on every descendant view in pre-order.
  void DrawAll();

  frEventNode* AttachedHandler() const { return handler_; }
  void SetAttachedHandler(frEventNode* handler) { handler_ = handler; }
  INT32 Flags() const { return flags_; }
  void SetFlags(INT32 flags) { flags_ = flags; }
  frPoint ScrollOffset() const { return scrollOffset_; }

 protected:
  frEventNode* handler_ = nullptr;
  frPoint scrollOffset_{0, 0};
  frPoint scrollPos_{0, 0};
  frRect bounds_{0, 0, 0, 0};
  INT32 flags_ = kViewEnabled;
};

// While one lives, the end of its view is noted in it. A control that tells
// its owner of a change (and the owner may end the control and the dialog
// with it) keeps one around the telling and goes no further with the event
// once Gone() answers true. Notices nest, innermost first; a raise passing
// through takes a notice off on its way.
class frViewNotice {
 public:
  explicit frViewNotice(frView* view);
  ~frViewNotice();
  frViewNotice(const frViewNotice&) = delete;
  frViewNotice& operator=(const frViewNotice&) = delete;

  bool Gone() const { return gone_; }
  // Marks every living notice of the view (the view's destructor calls it).
  static void MarkGone(const frView* view);

 private:
  const frView* view_;
  bool gone_ = false;
  frViewNotice* outer_;
};
