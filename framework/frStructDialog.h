// frStructDialog ('fBsP'): the "Edit Structure" dialog (resource 249) that
// edits a structure with no editor of its own in a property list of its
// own: a working copy of the structure's bytes in the edit target's pool is
// listed (SetObjectWithType) in place of item 3, item 4 names the type.
//
// The list's edits go to a private undo history while the dialog runs, not
// to the application's: they change only the working copy, which goes with
// the dialog, so no step may stay behind that would write into it. The
// history is dropped when the dialog goes. OK then stores the whole
// structure in one step: through the edit target's UISetProp (update 15,
// the object marked changed) when the dialog was given the field's
// descriptor, else by copying it to the destination (a caller's own
// record, such as the transform copy of a matrix field).
#pragma once

#include "frame/frObject.h"
#include "framework/frDialog.h"
#include "script/scSymbol.h"

class frPropList;
struct TypeModel;
struct UndoHistory;

constexpr UINT32 kTagFbsp = MakeTag("fBsP");
constexpr UINT32 kStructDialogId = 249;

// The declared name of a structure type ("ctColor"), through typedefs;
// empty when the type has no declaring record.
void StructTypeName(TypeModel* model, SymTok type, CHAR* name, UINT32 size);

class frStructDialog : public frDialog {
 public:
  // A resizable modal dialog from resource 249. When type is a structure:
  // the working copy of the destination's bytes, the type's name in item
  // 4 and the list in item 3's place; otherwise the dialog stays empty.
  // field: the descriptor of the edited field of target (null: OK copies
  // the bytes to the destination). The caller runs it and destroys it.
  frStructDialog(frObject* target, void* destination, SymTok type, TypeModel* model,
                 const moPropId* field = nullptr);
  // Frees the working copy, drops the private history, releases the model.
  ~frStructDialog() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // OK: the list's pending edit is stored (into the copy), then the copy
  // is stored as a whole and the dialog ends with 1; Cancel ends with 0.
  // In both cases the dialog forgets its list first.
  void OnItem(frEvent* event) override;
  // Runs with the private history installed for every edit.
  INT32 RunModal(void* data) override;
  // Updates reaching the dialog go to the list.
  void Notify(void* source, INT32 type, void* data) override;

  // Fields, in order.
  frObject* editTarget = nullptr;
  TypeModel* typeModel = nullptr;  // a reference held
  void* workingCopy = nullptr;     // a block of the target's pool, owned
  frPropList* list = nullptr;
  SymTok structSymbol = 0;  // the structure's declaring symbol
  void* destination = nullptr;
  UINT32 size = 0;
  moPropId field{};  // the edited field (when hasField)
  BOOL hasField = FALSE;
  UndoHistory* history = nullptr;       // the private history of the list's edits
  UndoHistory* outerHistory = nullptr;  // the one it replaced while the dialog runs
  BOOL historyInstalled = FALSE;

 private:
  void RestoreHistory();
};
