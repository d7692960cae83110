// The modal text dialog, the text window and the search for an open text
// window of a field.
#include "framework/frTextEditors.h"

#include <cstring>
#include <vector>

#include "authoring/undo/PropCommands.h"
#include "core/kernel/Pool.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/StrTable.h"
#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/frFrameWindow.h"
#include "framework/frWidget.h"

namespace {

constexpr INT32 kTextEditItem = 3;
// The window starts hidden, so its text is loaded before OpenTextWindow shows it.
constexpr UINT32 kTextWindowFlags = kWinResizable | kWinHidden;  // 0x22

// The control that sent a notification, or null.
frWidget* TextEditorSender(const frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  return sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
}

// Construction steps shared by both editors: keep the target and the
// descriptor, reference the pool, set the title, fit the edit below its own
// top to the window's edges and let it follow resizes, then load the text.
void TextEditorSetUp(frWindow* window, frTextEditFields* f, frObject* target, const moPropId* id,
                     const CHAR* title) {
  f->editTarget = target;
  if (id) f->id = *id;
  if (f->id.handle) {
    // The reference keeps the pool alive while the editor is open, since loading and storing a
    // string both go through it. TextEditorRelease gives it back.
    f->pool = PoolOf(f->id.handle.get());
    if (f->pool) f->pool->vtbl->AddRef(f->pool);
  }
  if (title) window->SetText(title);
  frWindow* edit = window->FindChild(kTextEditItem);
  if (!edit) return;
  // One byte is kept for the final 0: a 32-byte array takes at most 31 characters. A string handle
  // has no fixed size, so it gets no limit.
  if (f->id.type != moptString && edit->IsKindOf(kTagEdit) && f->id.size > 0)
    static_cast<frEdit*>(edit)->LimitText(static_cast<INT32>(f->id.size) - 1);
  const frRect local = window->GetLocalRect();
  frRect r = edit->GetBounds();
  r.right = local.right;
  r.bottom = local.bottom;
  r.left = local.left;
  edit->Move(r);
  edit->SetFlags(edit->Flags() | kAnchorTop | kAnchorRight | kAnchorBottom | kAnchorLeft);
}

// The field's text: a string handle's text (none for 0) or the character
// array with its last byte made 0.
void TextEditorLoad(frWindow* window, frTextEditFields* f) {
  frWindow* edit = window->FindChild(kTextEditItem);
  if (!edit) return;
  UINT8* value = PropValueAddress(f->id);
  if (!value) {
    edit->SetText("");
    return;
  }
  if (f->id.type == moptString) {
    strHandle h = 0;
    // Copied bytewise, so the field's address need not be aligned for a handle.
    std::memcpy(&h, value, sizeof h);
    StrTable* table = h ? StrTableOfHandle(f->pool, h) : nullptr;
    const CHAR* text = table ? StrTable::GetPtr(table, h) : nullptr;
    edit->SetText(text ? text : "");
    return;
  }
  if (f->id.size == 0) {
    edit->SetText("");
    return;
  }
  // The 0 is written into the field's own storage, so SetText cannot read past the array. Size 0
  // has to be ruled out above, because size - 1 would wrap round.
  value[f->id.size - 1] = 0;
  edit->SetText(reinterpret_cast<const CHAR*>(value));
}

// Stores the edit's text through the target's UISetProp (update 15): a new
// string handle of the pool's table, or the bytes of the character array
// cut to its size with a final 0.
void TextEditorStore(frWindow* window, frTextEditFields* f) {
  frWidget* edit = static_cast<frWidget*>(window->FindChild(kTextEditItem));
  if (!edit || !f->editTarget) return;
  // For a string the length counts the final 0: "abc" gives 3 + 1 = 4. For an array it is the
  // whole field, so a 16-byte field is stored from a 16-byte buffer however short the text is.
  const UINT32 length =
      f->id.type == moptString ? static_cast<UINT32>(edit->GetTextLength()) + 1 : f->id.size;
  if (length == 0) return;
  std::vector<CHAR> text(length, 0);
  edit->GetText(text.data(), static_cast<INT32>(length));
  text[length - 1] = 0;
  if (f->id.type == moptString) {
    strHandle h = 0;
    // Without a pool or table h stays 0, and that is what gets stored; TextEditorLoad shows a 0
    // handle as empty text.
    if (StrTable* table = f->pool ? StrTableOfPool(f->pool) : nullptr) StrTable::Add(table, text.data(), &h);
    f->editTarget->Ops()->UISetProp(f->editTarget, &f->id, &h, frUpdPropChanged);
  } else {
    f->editTarget->Ops()->UISetProp(f->editTarget, &f->id, text.data(), frUpdPropChanged);
  }
}

void TextEditorRelease(frTextEditFields* f) {
  if (f->pool) f->pool->vtbl->Release(f->pool);
  // Cleared so that a second call does nothing: a text window may release the pool in Notify and
  // again in its destructor.
  f->pool = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// frTextDialog

frTextDialog::frTextDialog(frObject* target, const moPropId* id, const CHAR* title)
    : frDialog(kTextDialogId, TRUE, kWinHidden) {
  // Set-up comes first because the load needs the descriptor and, for a string, the pool that it
  // fills in.
  TextEditorSetUp(this, &fields, target, id, title);
  TextEditorLoad(this, &fields);
}

frTextDialog::~frTextDialog() { TextEditorRelease(&fields); }

UINT32 frTextDialog::GetTag() { return kTagFtxd; }

BOOL frTextDialog::IsKindOf(UINT32 tag) { return tag == kTagFtxd || frDialog::IsKindOf(tag); }

// The buttons are told apart by their control flags, not by their ids as in frTextWindow. Cancel
// ends the dialog without touching the field.
void frTextDialog::OnItem(frEvent* event) {
  frWidget* control = TextEditorSender(event);
  if (!control) return;
  if (control->GetControlFlags() & kWidgetOk) {
    TextEditorStore(this, &fields);
    EndModal(1);
  } else if (control->GetControlFlags() & kWidgetCancel) {
    EndModal(0);
  }
}

// ---------------------------------------------------------------------------
// frTextWindow

frTextWindow::frTextWindow(frLink* parent, const frRect& bounds, frObject* target, const moPropId* id,
                           const CHAR* title)
    : frDock(parent, bounds, kTextWindowFlags, kTagFtxt, 0) {
  // The contents are built first, since TextEditorSetUp looks for the edit among the window's
  // children and gives up on the layout when there is none.
  BuildContents(kTextWindowId, FALSE, TRUE, kTagFtxt, 0);
  TextEditorSetUp(this, &fields, target, id, title);
  LoadText();
}

frTextWindow::~frTextWindow() { TextEditorRelease(&fields); }

UINT32 frTextWindow::GetTag() { return kTagFtxt; }

BOOL frTextWindow::IsKindOf(UINT32 tag) { return tag == kTagFtxt || frDock::IsKindOf(tag); }

void frTextWindow::LoadText() { TextEditorLoad(this, &fields); }

// Notifications from the controls end here in OnItem, and null and idle events are consumed; the
// rest is the dock's to handle.
INT32 frTextWindow::HandleEvent(frEvent* event) {
  switch (event->type) {
    case frNOTIFY:
      OnItem(event);
      return 1;
    case frNULL:
    case frIDLE:
      return 1;
    default:
      return frDock::HandleEvent(event);
  }
}

void frTextWindow::OnItem(frEvent* event) {
  frWidget* control = TextEditorSender(event);
  if (!control) return;
  const INT32 item = control->GetId();
  // Both items store the text: item 1 leaves the window open, item 2 also closes it. Other
  // controls, such as the edit itself, are ignored.
  if (item != 1 && item != 2) return;
  {
    // Cleared again however the store ends (an error goes on to the caller).
    struct Committing {
      BOOL& flag;
      explicit Committing(BOOL& f) : flag(f) { flag = TRUE; }
      ~Committing() { flag = FALSE; }
    } committingNow(committing);
    // The store can send frUpdPropChanged back to this window's Notify. While committing is set,
    // Notify does not reload the edit in the middle of its own store.
    TextEditorStore(this, &fields);
  }
  // Closing waits until the block above has ended, so the flag is cleared while the window still
  // exists.
  if (item == 2) Close();
}

void frTextWindow::Notify(void* source, INT32 type, void* data) {
  switch (type) {
    case 2:
    case frUpdDetaching:
      // The source need not be the target itself: the window also closes when an object above the
      // target goes. The target is forgotten before Close, so a later store finds none and does
      // nothing.
      if (fields.editTarget && source &&
          static_cast<frObject*>(source)->Ops()->IsAncestorOf(static_cast<frObject*>(source),
                                                              fields.editTarget)) {
        fields.editTarget = nullptr;
        Close();
      }
      return;
    case frUpdPropChanged: {
      const moPropId* changed = static_cast<const moPropId*>(data);
      // The changed field is matched by handle, array offset and offset together. A change to the
      // same field made elsewhere reloads the edit, replacing text typed but not yet stored.
      if (fields.editTarget && !committing && changed && changed->handle == fields.id.handle &&
          changed->arrayOffset == fields.id.arrayOffset && changed->offset == fields.id.offset)
        LoadText();
      return;
    }
    case 31:
      fields.editTarget = nullptr;
      // The pool is given up at once instead of at destruction; the destructor's own release then
      // finds null.
      TextEditorRelease(&fields);
      Close();
      return;
    case 34:
      // The data is the object that takes the target's place; the window stays open and later
      // stores go to that object.
      if (source && source == fields.editTarget) fields.editTarget = static_cast<frObject*>(data);
      return;
    default:
      return;
  }
}

frTextWindow* OpenTextWindow(frObject* target, const moPropId* id, const CHAR* title) {
  frApp* app = frApp::Current();
  frFrameWindow* frame = app ? app->GetFrameWindow() : nullptr;
  if (!frame) return nullptr;
  for (frLink* c = frame->FirstChild(); c; c = c->Next()) {
    if (!c->IsKindOf(kTagFtxt)) continue;
    auto* window = static_cast<frTextWindow*>(c);
    // The descriptors are compared byte for byte, so two fields of one object get a window each,
    // while asking again for the same field brings its open window forward.
    if (window->fields.editTarget == target && std::memcmp(&window->fields.id, id, sizeof(moPropId)) == 0) {
      window->Show(TRUE);
      window->Activate();
      return window;
    }
  }
  // The frame is the parent, which puts the new window among the children searched above, so the
  // next call for this field finds it.
  auto* window = new frTextWindow(frame, frRect{40, 40, 256, 256}, target, id, title);
  window->Show(TRUE);
  window->Activate();
  return window;
}
