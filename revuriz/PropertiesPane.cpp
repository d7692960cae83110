// The properties pane of the object Browser.
#include "revuriz/PropertiesPane.h"

#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/ChangeClassCommand.h"
#include "builder/blObject.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/text/trStruct.h"
#include "framework/DialogTemplate.h"
#include "framework/PropEditAccess.h"
#include "framework/frApp.h"
#include "framework/frClipboard.h"
#include "framework/frComboBox.h"
#include "framework/frMenuItem.h"
#include "framework/frPropList.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace {

// Shows the fields of one object in a property list and lets the user swap its class. ShowPanel
// picks the mode, lays out the controls and finds the object whose fields are listed; SetUnit then
// fetches the type model, hands both to the list and refills the chooser. A choice comes back
// through OnItem to ChooseClass, which ends in a ChangeClassCommand. Notify leads back to
// ShowPanel or to the refill when something changed. The pane holds one type model reference, and
// classNames_ must stay in step with the chooser's items.
constexpr INT32 kPaneListItem = 1;
constexpr INT32 kPaneChooserItem = 2;
constexpr INT32 kPaneLabelItem = 3;
// Counted without the terminator; ChooseClass makes its buffer one byte longer.
constexpr INT32 kClassNameBytes = 64;
// ChooseClass climbs the parents until it meets a window of this kind.
constexpr UINT32 kTagBrowserOfPane = MakeTag("fbpl");
// The unit tells its windows to show it again: its fields were replaced as
// a whole (pasted properties).
constexpr INT32 kPaneUpdateShowAgain = 16;

BOOL PaneIsUnit(const frObject* o) { return o && IsKindNamed(o->GetClass(), "auObject"); }
BOOL PaneIsBuilderObject(const frObject* o) { return o && IsKindNamed(o->GetClass(), "blObject"); }

spInstance* PaneHost() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

// A class's display text: the uiName of its declaration in the model, or
// its name.
void ClassDisplayText(TypeModel* model, const CHAR* className, CHAR* text, INT32 size) {
  // Without a model or a declaration the type is 0, so uiName is neither filled nor read and the
  // class name itself is copied, cut to the size of the buffer.
  SymTok type = model ? model->FindTypeByName(className) : 0;
  CHAR uiName[kPropTextBytes];
  const BOOL named = type && model->GetAttributeText(type, "uiName", uiName, sizeof uiName) && uiName[0];
  std::snprintf(text, static_cast<size_t>(size), "%s", named ? uiName : className);
}

// The unit's type model. The authoring host makes its shared model on first
// use: a unit read from a file before any project was opened (opening one
// loads the script types) would otherwise list no field at all. A model
// that cannot be made leaves the list empty.
TypeModel* PaneTypeModel(frObject* shown) {
  if (TypeModel* model = GetTypeModel(shown)) return model;
  BuilderHost* builder = AsBuilderHost(spHandle::GetSpInstance(shown));
  // A builder that already has a model is not asked to load again: the lookup above failed for
  // some other reason.
  if (!builder || builder->typeModel) return nullptr;
  exTRY {
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  return GetTypeModel(shown);
}

}  // namespace

PropertiesPane::PropertiesPane(frLink* parent, const frRect& bounds, INT32 v1, INT32 v2)
    : PaletteWindow(parent, bounds, v1, v2) {
  BuildDialogControls(this, kPropertiesPaneDialogId, FALSE, TRUE);
  frRect listItem = GetLocalRect();
  // The template's item only marks a place: its rectangle is copied, it is destroyed, and the list
  // takes over its id and its top and bottom but spans the pane's full width. Without the item
  // list stays null, which the other methods check for.
  if (frWindow* placeholder = FindChild(kPaneListItem)) {
    const frRect item = placeholder->GetBounds();
    listItem = item;
    placeholder->Destroy(1);
    const frRect local = GetLocalRect();
    list = new frPropList(this, frRect{local.left, item.top, local.right, item.bottom}, kWinVScroll, nullptr);
    if (list) {
      list->SetId(kPaneListItem);
      list->frView::SetFlags(list->Flags() | kAnchorBits);
    }
  }
  if (frWindow* chooser = FindChild(kPaneChooserItem)) {
    chooserRect = chooser->GetBounds();
    // A pane narrower than the dialog keeps the chooser inside it, as far
    // from its right edge as the dialog has it from the list's: a control
    // that reaches past its window's edge is not drawn at all.
    const INT32 margin = listItem.right - chooserRect.right;
    // With the list's right edge at 200 and the chooser's at 190 the margin is 10, so in a pane
    // whose right edge is 150 the chooser ends at 140. A negative margin counts as 0.
    const INT32 right = GetLocalRect().right - (margin > 0 ? margin : 0);
    // The chooser is only ever narrowed, and not when nothing would be left of it. The new edge
    // goes into chooserRect because ShowPanel moves the chooser back to that rectangle.
    if (chooserRect.right > right && right > chooserRect.left) {
      chooserRect.right = right;
      chooser->Move(chooserRect);
    }
  }
  if (frWindow* label = FindChild(kPaneLabelItem)) labelRect = label->GetBounds();
  ShowPanel(nullptr, "Props");
}

PropertiesPane::~PropertiesPane() {
  classNames_.clear();
  // This is the reference SetUnit kept.
  if (typeModel) typeModel->Release();
  typeModel = nullptr;
}

UINT32 PropertiesPane::GetTag() { return kTagPrvw; }

BOOL PropertiesPane::IsKindOf(UINT32 tag) { return tag == kTagPrvw || PaletteWindow::IsKindOf(tag); }

PaletteWindow* PropertiesPane::Create(frLink* parent, const frRect& bounds, INT32 value1, INT32 value2) {
  return new PropertiesPane(parent, bounds, value1, value2);
}

void PropertiesPane::Register() { RegisterPaletteFactory(kTagPrvw, &PropertiesPane::Create); }

frComboBox* PropertiesPane::Chooser() {
  frWindow* w = FindChild(kPaneChooserItem);
  return w && w->IsKindOf(kTagFpop) ? static_cast<frComboBox*>(w) : nullptr;
}

void PropertiesPane::ShowPanel(frObject* shown, const CHAR* name) {
  // A null or unknown name leaves the mode as it is; Notify relies on this to show the unit again
  // in the current mode.
  if (name && std::strcmp(name, "Props") == 0)
    mode = kPaneModeProps;
  else if (name && (std::strcmp(name, "Package") == 0 || std::strcmp(name, "Project") == 0))
    mode = kPaneModePackage;
  frWindow* chooser = FindChild(kPaneChooserItem);
  frWindow* label = FindChild(kPaneLabelItem);
  frRect listRect = list ? list->GetBounds() : frRect{0, 0, 0, 0};
  if (mode == kPaneModePackage) {
    for (frWindow* w : {chooser, label})
      if (w) {
        w->Show(FALSE);
        w->Move(frRect{0, 0, 0, 0});
      }
    // With chooser and label out of the way the list starts where the label did. Only its top
    // changes, so the bottom edge stays put.
    listRect.top = labelRect.top;
  } else {
    if (chooser) {
      chooser->Move(chooserRect);
      chooser->Show(TRUE);
    }
    if (label) {
      label->Move(labelRect);
      label->Show(TRUE);
    }
    // A label ending at 20 puts the list's top at 25.
    listRect.top = labelRect.bottom + 5;
  }
  if (list) list->Move(listRect);

  // Stays null for an object that is neither a unit nor a builder object, or when the needed
  // access function is not set; the list then gets no object and the chooser is disabled. A unit
  // leads to its engine object or its builder object by mode, while a builder object is itself the
  // one listed in package mode and has to be loaded for Props.
  spHandle* shownObject = nullptr;
  if (PaneIsUnit(shown)) {
    auto* u = static_cast<auObject*>(shown);
    const PropEditAccess& access = GetPropEditAccess();
    if (mode == kPaneModeProps)
      shownObject = u->itsMdObj.get();
    else
      shownObject = access.builderObjectOf ? access.builderObjectOf(u) : GetBlObj(u);
  } else if (PaneIsBuilderObject(shown)) {
    const PropEditAccess& access = GetPropEditAccess();
    if (mode == kPaneModeProps)
      shownObject = access.loadObject ? access.loadObject(static_cast<blObject*>(shown)) : nullptr;
    else
      shownObject = shown;
  }
  SetUnit(shown, shownObject);
}

void PropertiesPane::SetUnit(frObject* shown, spHandle* shownObject) {
  unit = shown;
  object = shownObject;
  TypeModel* model = unit ? PaneTypeModel(unit) : nullptr;
  // PaneTypeModel hands over a reference. A different model is kept and the old one released,
  // after the list has been given the new one; for the same model the extra reference is released,
  // so the pane holds exactly one.
  if (model != typeModel) {
    if (list) list->SetTypeModel(model);
    if (typeModel) typeModel->Release();
    typeModel = model;
  } else if (model) {
    model->Release();
  }
  if (list) list->SetObject(unit, object);
  FillClassChooser();
}

// Both are emptied together, because an item's data is an index into classNames_ and would point
// at the wrong name after clearing just one.
void PropertiesPane::EmptyChooser() {
  if (frComboBox* chooser = Chooser()) chooser->Reset();
  classNames_.clear();
}

void PropertiesPane::FillClassChooser() {
  EmptyChooser();
  frComboBox* chooser = Chooser();
  if (!chooser) return;
  if (!unit || !object) {
    chooser->Enable(FALSE);
    return;
  }
  spInstance* host = PaneHost();
  spClass* own = object->GetClass();
  // The choice is among the classes derived from the built-in base of the current class, so a
  // script class can be changed back to its base or to a sibling. A class without such a base
  // serves as its own.
  spClass* base = own->vtbl->GetBuiltinBaseClass(own);
  if (!base) base = own;
  CHAR text[kPropTextBytes];
  auto add = [&](const CHAR* className) {
    ClassDisplayText(typeModel, className, text, sizeof text);
    UINT32 data = 0;
    // The first class whose display text differs gets data 1 and its name goes to classNames_[0].
    // A class shown under its own name gets 0, and ChooseClass then reads the item's text.
    if (std::strcmp(text, className) != 0) {
      classNames_.emplace_back(className);
      data = static_cast<UINT32>(classNames_.size());
    }
    const INT32 index = chooser->AddString(text, data);
    if (std::strcmp(className, own->className.get()) == 0) chooser->SetCurSel(index);
  };
  SymTok baseType = typeModel ? typeModel->FindTypeByName(base->className.get()) : 0;
  // A dgRnView unit is offered nothing but the base class. Other camera units go on to the full
  // list, without the uiLockClass test in the next branch.
  if (ClassDerivesFromNamed(host, base, "Camera")) {
    if (IsKindNamed(unit->GetClass(), "dgRnView")) {
      add(base->className.get());
      chooser->SetCurSel(0);
      chooser->Enable(FALSE);
      return;
    }
  } else if (baseType && typeModel->GetAttributeBool(baseType, "uiLockClass")) {
    // A locked class still shows its current name; the chooser just cannot be opened to change it.
    add(own->className.get());
    chooser->Enable(FALSE);
    return;
  }
  add(base->className.get());
  std::vector<spClass*> classes;
  RegisteredClasses(host, &classes);
  // Remembers class names, not display texts, so the script sources below do not add a class that
  // is already in the chooser.
  std::vector<std::string> listed{base->className.get()};
  for (size_t i = 1; i < classes.size(); ++i) {
    spClass* cls = classes[i];
    // The base was added first, so it is skipped here along with classes not derived from it.
    if (cls == base || !cls->vtbl->IsAEx(cls, base)) continue;
    add(cls->className.get());
    listed.emplace_back(cls->className.get());
  }
  auto* builder = static_cast<BuilderHost*>(host);
  uArray* sources = builder ? builder->scriptSources : nullptr;
  for (INT32 i = 0; sources && i < sources->GetNumElements(); ++i) {
    auto* entry = static_cast<ScriptSourceEntry*>(uArray::GetElemPtr(sources, i));
    BOOL known = FALSE;
    for (const std::string& name : listed) known = known || name == entry->className;
    // A script class may have a source but no registered class yet. It is listed by name alone,
    // and ChooseClass looks the class up when it is picked.
    if (known || !BuilderHost::HasScriptClass(builder, entry->className, base->className.get())) continue;
    add(entry->className);
    listed.emplace_back(entry->className);
  }
  chooser->Enable(TRUE);
}

void PropertiesPane::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->GetId();
  if (item == kPaneChooserItem) ChooseClass();
}

void PropertiesPane::ChooseClass() {
  frComboBox* chooser = Chooser();
  // The chooser is also filled for a builder object, but the change is made on a unit only.
  if (!chooser || !PaneIsUnit(unit) || !object) return;
  const INT32 index = chooser->GetCurSel();
  if (index < 0) return;
  // Zero-filled and one byte longer than strncpy may write, so the name is terminated even at full
  // length.
  CHAR name[kClassNameBytes + 1] = {};
  const UINT32 data = chooser->GetItemData(index);
  if (data > 0 && data <= classNames_.size())
    std::strncpy(name, classNames_[data - 1].c_str(), kClassNameBytes);
  else
    chooser->GetString(index, name, kClassNameBytes + 1);

  const PropEditAccess& access = GetPropEditAccess();
  frWindow* browser = nullptr;
  for (frLink* up = Parent(); up; up = up->Parent())
    if (up->IsKindOf(kTagBrowserOfPane)) {
      browser = static_cast<frWindow*>(up);
      break;
    }
  // The same call with 0 follows the class lookup. It comes before the return below, so it is also
  // made when the class was not found.
  if (browser && access.showSelection) access.showSelection(browser, 1);
  auto* u = static_cast<auObject*>(unit);
  spClass* cls = nullptr;
  if (access.loadScriptClass) {
    cls = access.loadScriptClass(u, name);
  } else {
    spClassTable* table = PaneHost() ? PaneHost()->GetSpClassTable() : nullptr;
    cls = table ? table->Ops()->FindClassByName(table, name) : nullptr;
  }
  if (browser && access.showSelection) access.showSelection(browser, 0);
  // Choosing the current class again makes no command, so no edit is recorded for it.
  if (!cls || cls == object->GetClass()) return;
  // An edit still open in the list is ended while the list shows the old unit, before the command
  // replaces it.
  if (list) list->EndLabelEdit(TRUE);
  frObject::ApplyEdit(u, UndoCommandPtr(new ChangeClassCommand(u, u->GetClass(), cls)));
}

void PropertiesPane::CopyProperties() {
  frApp* app = frApp::Current();
  if (!app || !list) return;
  std::vector<frPropEntry*> rows;
  for (frTreeIterator it = frTreeIteratorAtRoot(list, kIterAll); frTreeEntry* e = it.Next();) {
    if (!e->IsKindOf(kTagFrpe) || !(e->flags & kEntrySelected)) continue;
    auto* row = static_cast<frPropEntry*>(e);
    // Nested rows are left out, since the value of their top-level field is written as a whole.
    if (row->IsTopLevelField()) rows.push_back(row);
  }
  // Leaves the clipboard as it was when no top-level row is selected.
  if (rows.empty()) return;
  frCopyToClipboard(app->GetHost(), app->clipboard, kClipProperties, [&](trStruct* stream) -> BOOL {
    const trStructMethods* out = stream->vtbl;
    out->WriteName(stream, "Properties");
    out->BeginList(stream);
    for (frPropEntry* row : rows) {
      // Each row's own model: a script class's field types are known to the
      // model of its class, not to the host's shared one.
      TypeModel* model = row->typeModel;
      SymTok type = row->GetValueType();
      // A row without a model or a type is left out, name included, so the text holds no name
      // without a value.
      if (!model || !type) continue;
      CHAR name[kPropTextBytes] = {};
      row->GetDisplayName(name);
      out->WriteName(stream, name);
      WriteTypedObject(model, type, stream, row->GetValuePtr(), model->GetSize(type), row->BlockPool(),
                       static_cast<spHandle*>(row->dataBlock));
    }
    out->EndList(stream);
    out->EndStatement(stream);
    return TRUE;
  });
}

INT32 PropertiesPane::HandleEvent(frEvent* event) {
  frApp* app = frApp::Current();
  frClipboard* clipboard = app ? app->clipboard : nullptr;
  switch (event->type) {
    case frMENU:
      switch (static_cast<INT32>(event->value)) {
        case kCmdCopy:
          CopyProperties();
          return 1;
        case kCmdCut:
        case kCmdClear:
          // Cut and Clear are taken here without doing anything, so they do not reach the palette
          // window.
          return 1;
        case kCmdPaste:
          // Paste ends here unless the clipboard holds properties; with them the command goes on
          // to the palette window, as the pane does not paste by itself.
          if (!clipboard || !clipboard->HasFormat(kClipProperties)) return 1;
          break;
        default:
          break;
      }
      break;
    case frMENUINIT: {
      auto* item = FromLowWord<frMenuItem>(event->value);
      if (!item) break;
      switch (item->id) {
        case kCmdCopy:
          item->Enable(list && list->FirstSelectedEntry() != nullptr);
          return 1;
        case kCmdCut:
        case kCmdClear:
          return 1;
        case kCmdPaste:
          if (clipboard && clipboard->HasFormat(kClipProperties)) {
            // The item is renamed only while properties are on the clipboard; otherwise the query
            // goes to the palette window.
            item->SetTextFromResource(kPastePropertiesString);
            item->Enable(TRUE);
            return 1;
          }
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return PaletteWindow::HandleEvent(event);
}

void PropertiesPane::Notify(void* source, INT32 type, void* data) {
  if (type == 7) {
    type = frUpdPropChanged;
    data = nullptr;
  }
  // The list gets each update first, with type 7 already translated, before the pane may lay
  // itself out again or refill the chooser.
  if (list) list->Notify(source, type, data);
  // The null test keeps an update without a source from matching a pane that shows no unit.
  if ((type == kPaneUpdateShowAgain || type == 30) && source && source == unit) {
    ShowPanel(unit, nullptr);
  } else if (type == 32 && data && *static_cast<const INT32*>(data) == 4) {
    FillClassChooser();
  }
}
