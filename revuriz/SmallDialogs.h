// The small dialogs that the project, model and behaviour windows share:
// the phoneme template list (363), the select type list (263 task types,
// 243 behaviour scripts), and the
// confirmation dialogs that answer with the item number of the pressed
// button (196 delete a used material, 197 crop a texture, 203 use a
// geometry to read a file, 206 reload a changed material, 349 rename a
// multiple-file material's files). Return presses item 1, Escape item 2.
#pragma once

#include "framework/frDialog.h"

struct frObject;

constexpr UINT32 kTagPhonemeTemplateDialog = MakeTag("bsdp");
constexpr UINT32 kTagSelectObjectDialog = MakeTag("fsdg");

constexpr UINT32 kPhonemeTemplateDialogId = 363;
constexpr UINT32 kSelectTaskTypeDialogId = 263;
constexpr UINT32 kSelectBehaviorScriptDialogId = 243;
constexpr UINT32 kDeleteUsedMaterialDialogId = 196;
constexpr UINT32 kCropTextureDialogId = 197;
constexpr UINT32 kUseGeometryDialogId = 203;
constexpr UINT32 kReloadMaterialDialogId = 206;
constexpr UINT32 kMaterialFileNamesDialogId = 349;

// The list of the two list dialogs.
constexpr INT32 kSmallDialogListItem = 4;
// The select-object dialog's chosen name: up to 63 characters.
constexpr INT32 kSelectObjectNameBytes = 64;

// Answers of dialog 196.
constexpr INT32 kDeleteYes = 1;
constexpr INT32 kDeleteCancel = 2;
constexpr INT32 kDeleteNo = 3;
constexpr INT32 kDeleteYesAll = 4;
constexpr INT32 kDeleteNoAll = 5;

class PhonemeTemplateDialog : public frDialog {
 public:
  // Dialog 363 listing the phoneme template items (blPhoneme) below the
  // root, the first selected.
  explicit PhonemeTemplateDialog(frObject* root);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // OK and a double click in the list choose the selected item (1; 0 with
  // none); Cancel ends with 0.
  void OnItem(frEvent* event) override;

  frObject* chosen = nullptr;
};

class SelectObjectDialog : public frDialog {
 public:
  // The modal dialog of the resource listing the types of the class: every
  // engine class that is the class or derives from it, then every script
  // source of the host whose class derives from it and whose name is not
  // listed yet; the first entry selected. A class name unknown to the class
  // table lists the matching script classes alone.
  SelectObjectDialog(UINT32 dialogId, const CHAR* className);

  // 'fsdg', then the window's tags.
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Activation focuses the list when there is one.
  void Activate() override;
  // OK and a double click in the list take the selected entry's text (1;
  // 0 with none); Cancel ends with 0.
  void OnItem(frEvent* event) override;

  CHAR className[kSelectObjectNameBytes] = {};
  CHAR chosenName[kSelectObjectNameBytes] = {};
};

// A question dialog ('fDlg') that ends with the item number of the push
// button pressed.
class ConfirmDialog : public frDialog {
 public:
  explicit ConfirmDialog(UINT32 dialogId);
  void OnItem(frEvent* event) override;
};

// 196: the material's name in item 6; "Yes All" and "No All" only when
// several materials are asked about.
ConfirmDialog* NewDeleteUsedMaterialDialog(const CHAR* name, BOOL several);
// 197: the file in item 4.
ConfirmDialog* NewCropTextureDialog(const CHAR* file);
// 203: the object's name in item 4, the file name part of the path in item 5.
ConfirmDialog* NewUseGeometryDialog(const CHAR* name, const CHAR* path);
// 206: item 3's text formatted with the material's name.
ConfirmDialog* NewReloadMaterialDialog(const CHAR* name);
// 349.
ConfirmDialog* NewMaterialFileNamesDialog();

// Whether the material item may be deleted: without a unit no; with a
// remembered 4 or an unused material yes; with a remembered 5 no; else dialog
// 196 asks and its answer is remembered (yes for 1 and 4).
BOOL ConfirmDeleteUsedMaterial(frObject* materialItem, BOOL several, INT32* answer);
