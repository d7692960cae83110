// The text editors of the property editor: the modal frTextDialog ('ftxd',
// resource 361: OK, Cancel, a multi-line edit) and the document window
// frTextWindow ('ftxt', resource 262: Apply, Apply && Close, a multi-line
// edit). Both edit one text field named by a property descriptor (a string
// handle of the data block's pool, or a character array) and store it
// through the edit target's UISetProp (update 15), one undo step. The
// text window follows its edit target through the application's updates:
// it reloads when the field changes elsewhere, follows a replacement and
// closes when the target leaves its tree or is disposed. OpenTextWindow
// keeps one window per target and field.
#pragma once

#include "frame/frObject.h"
#include "framework/frDialog.h"
#include "framework/frDock.h"

struct Pool;

constexpr UINT32 kTagFtxd = MakeTag("ftxd");  // frTextDialog
constexpr UINT32 kTagFtxt = MakeTag("ftxt");  // frTextWindow
constexpr UINT32 kTextDialogId = 361;
constexpr UINT32 kTextWindowId = 262;

// The fields both editors carry after their base's, in order: the edit
// target, a copy of the descriptor and the data block's pool, whose
// reference the editor holds for its lifetime.
struct frTextEditFields {
  frObject* editTarget = nullptr;
  moPropId id{};
  Pool* pool = nullptr;
};

class frTextDialog : public frDialog {
 public:
  // A modal dialog from resource 361, created hidden, with the field's
  // text in item 3 and the title (when given) as its caption. RunModal runs
  // it; the caller destroys it.
  frTextDialog(frObject* target, const moPropId* id, const CHAR* title);
  // Releases the pool reference.
  ~frTextDialog() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // OK stores the text and ends with 1; Cancel ends with 0.
  void OnItem(frEvent* event) override;

  frTextEditFields fields;
};

class frTextWindow : public frDock {
 public:
  // A document window (flags 0x22: resizable, created hidden; layout kind
  // 'ftxt', key 0) with the controls of resource 262 and the field's text.
  frTextWindow(frLink* parent, const frRect& bounds, frObject* target, const moPropId* id, const CHAR* title);
  // Releases the pool reference.
  ~frTextWindow() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Control notifications go to OnItem; frNULL and frIDLE are consumed;
  // everything else as any window.
  INT32 HandleEvent(frEvent* event) override;
  // 2 or 12 from the target or an ancestor, and 31: forget the target and
  // close; 15 on this field from elsewhere: reload; 34 from the target: the
  // replacement becomes the target.
  void Notify(void* source, INT32 type, void* data) override;

  // Item 1 "Apply" stores; item 2 "Apply && Close" stores and closes.
  void OnItem(frEvent* event);
  // Shows the field's current text in the edit.
  void LoadText();

  frTextEditFields fields;
  BOOL committing = FALSE;  // set while its own store runs
};

// Among the windows directly inside the main frame window, the text window
// of this target and descriptor (all 24 bytes) is shown; without one, a new
// one is made there at {40, 40, 256, 256} and shown. Answers the window.
frTextWindow* OpenTextWindow(frObject* target, const moPropId* id, const CHAR* title);
