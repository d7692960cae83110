// ProjectList ('bLst'): the project window's tree of the project document:
// the document's row, its packages and groups, and below each package one
// kind folder per kind of item it holds. The tree follows the document's
// update notices, shows and changes the document's selection, opens items
// and kind folders, renames items in place, shows size tips, and drags and
// drops builder objects and the file browser's files.
#pragma once

#include "framework/frFieldList.h"

struct blDoc;
struct blObject;
struct blPackage;
struct spClass;
struct spHandle;
struct PtrList;
class ProjectPanel;

constexpr UINT32 kTagProjectList = MakeTag("bLst");

// The flag of a kind folder's entry (its data is the builder class).
constexpr INT32 kEntryKindFolder = 0x20000;

// Drop positions over an entry.
enum ProjectDropPosition : INT32 {
  kDropNone = 0,
  kDropBefore = 1,
  kDropInto = 2,
  kDropAfter = 3,
};

// A kind folder: its order under a package, the builder class of its items,
// its label and its bitmap (also the bitmap of its items).
struct ProjectKindFolder {
  INT32 order;
  spClass* (*itemClass)();
  const CHAR* label;
  UINT32 bitmap;
};
// In kind order; an item of any other kind goes to a folder of order 8
// without a label.
constexpr INT32 kProjectKindFolderCount = 7;
constexpr INT32 kProjectOtherKindOrder = 8;
extern const ProjectKindFolder kProjectKindFolders[kProjectKindFolderCount];

// A geometry item's bitmap by the class name of its engine object or of its
// authoring unit.
struct ProjectClassIcon {
  const CHAR* className;
  UINT32 bitmap;
};
constexpr INT32 kProjectEngineIconCount = 8;
constexpr INT32 kProjectAuthoringIconCount = 2;
extern const ProjectClassIcon kProjectEngineIcons[kProjectEngineIconCount];
extern const ProjectClassIcon kProjectAuthoringIcons[kProjectAuthoringIconCount];

// Bitmaps of the document, groups and packages (collapsed, expanded).
constexpr UINT32 kBitmapProjectDocument = 613;
constexpr UINT32 kBitmapGroupClosed = 618;
constexpr UINT32 kBitmapGroupOpen = 619;
constexpr UINT32 kBitmapPackageClosed = 602;
constexpr UINT32 kBitmapPackageOpen = 603;
constexpr UINT32 kBitmapStreamClosed = 902;
constexpr UINT32 kBitmapStreamOpen = 903;
constexpr UINT32 kBitmapMainOpen = 904;
constexpr UINT32 kBitmapMainClosed = 905;
constexpr UINT32 kBitmapGeometryItem = 605;
// The cached package's mark: a 4 x 4 square right of the icon.
constexpr INT32 kCacheMarkSize = 4;

// Menu 269's popups, by what a right-button press hit.
constexpr UINT32 kMenuProjectContext = 269;
enum ProjectContextPopup : INT32 {
  kPopupGeomMater = 0,  // "Geom/Mater": a Geometry or Materials folder
  kPopupEmpty = 1,      // "Empty": another folder or empty space
  kPopupSound = 2,      // "blSound"
  kPopupMaterial = 3,   // "blMaterial"
  kPopupPackage = 4,    // "blPackage2"
  kPopupObject = 5,     // "blObject": any other item
};

// The kind folder of an item class: its row of kProjectKindFolders, null for
// another kind.
const ProjectKindFolder* FindKindFolder(spClass* itemClass);
// The kind order of an item class (8 for another kind).
INT32 KindOrderOf(spClass* itemClass);
// The bitmap an entry shows for its object (expanded: the entry's state).
UINT32 ProjectObjectBitmap(frObject* object, BOOL expanded);

class ProjectList : public frFieldList {
 public:
  // The tree of the project window, filling the rectangle.
  ProjectList(frLink* parent, const frRect& bounds, INT32 windowFlags);
  ~ProjectList() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Presses record the press point and time and arm a drag; the secondary
  // button opens the context menu.
  INT32 HandleEvent(frEvent* event) override;
  // The document's update notices (see the kinds kept in step).
  void Notify(void* source, INT32 kind, void* data) override;

  // frTree's and frFieldList's operations, replaced.
  const CHAR* GetLabelText(frTreeEntry* entry) override;
  void DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) override;
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) override;
  INT32 GetFieldCount(frTreeEntry* entry) override;
  // Every label in black, whether it can be edited or not.
  void DrawField(osDevice* context, frTreeEntry* entry, INT32 field, INT32 x, INT32 baseline) override;
  BOOL GetFieldText(frTreeEntry* entry, INT32 field, CHAR* buffer) override;
  void SetFieldText(frTreeEntry* entry, INT32 field, const CHAR* text) override;
  BOOL EndLabelEdit(BOOL cancel) override;
  void DeselectAll() override;
  void ClickEntry(frTreeHit* hit) override;
  void SelectOnRelease(frTreeHit* hit) override;
  void OnEntryEvent(frTreeHit* hit) override;
  void OnDrag(frTreeHit* hit) override;
  void OnTip(frTreeHit* hit) override;
  void OnDropDrag(frTreeHit* hit, void* payload) override;
  void OnDrop(frTreeHit* hit, void* payload) override;
  void OnDropExit(void* payload) override;
  void OnBackgroundClick(frEvent* event) override;

  // ProjectList's own operations, in order.
  // Shows the document (null: none) and rebuilds the tree.
  virtual void SetDocument(blDoc* doc);
  // Deletes every entry and, with a document, adds its children again.
  virtual void Rebuild();
  // The entry of the object's kind folder under a package entry, made in
  // kind order when missing and make is set.
  virtual frTreeEntry* GetKindFolder(frTreeEntry* packageEntry, spClass* itemClass, BOOL make);
  // Opens a kind folder as a double click on it does.
  virtual void OpenKindFolder(frTreeEntry* folder);
  // Opens the in-place name editor on the entry.
  virtual void EditName(frTreeEntry* entry);
  // The drop position over the entry for a payload whose first element is
  // first, at distance d from the row's top of a row h high.
  virtual INT32 GetDropPosition(frTreeEntry* target, spHandle* first, INT32 d, INT32 h);
  // Moves the payload's builder objects to the position at the target.
  virtual void DropObjects(frTreeEntry* target, INT32 position, PtrList* payload);

  // The entry of the object, or null.
  frTreeEntry* FindObjectEntry(frObject* object);
  // Expands the entry's ancestors and scrolls it into view.
  void ShowEntry(frTreeEntry* entry);
  // The single selected entry, or null.
  frTreeEntry* GetSelectedEntry();
  // The project window that owns the tree, or null.
  ProjectPanel* GetPanel();
  // Recomputes the content width (unless suppressed) and redraws.
  void StructureChanged();

  // Fields, in order.
  blDoc* document = nullptr;  // not owned
  INT32 widthCache = 0;
  INT32 buildSuppression = 1;  // below 1: structural changes neither measure nor redraw
  frTreeEntry* dropTarget = nullptr;
  INT32 dropPosition = kDropNone;
  BOOL draggingContainers = FALSE;
  frTreeEntry* dragStarted = nullptr;
  INT32 pressX = 0;
  INT32 pressY = 0;
  REAL pressTime = 0;
  frTreeEntry* contextEntry = nullptr;

 private:
  void AddChildren(blObject* parent, frTreeEntry* parentEntry);
  frTreeEntry* AddItemEntry(blObject* item, frTreeEntry* parentEntry, frTreeEntry* after, BOOL atFront);
  void RemoveObjectEntry(frObject* object);
  void DeselectSubtree(blObject* object);
  void ObjectAttached(blObject* object);
  void ShowObject(frObject* object);
  void SyncSelected(frTreeEntry* entry);
  void DrawDropIndicator(osDevice* context, const frRect& row);
  void SetDropTarget(frTreeEntry* entry, INT32 position);
  void OpenIcon(frTreeEntry* entry, BOOL alt);
  void ContextMenu(frTreeHit* hit, frEvent* event);
  CHAR label_[kFieldTextBytes] = {};
  frTreeEntry* lastClicked_ = nullptr;
};
