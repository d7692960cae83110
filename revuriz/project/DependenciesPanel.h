// DependenciesPanel ('DpPl') and DependencyList ('DpLs'): the dependencies
// window of a project item (command "Show Dependencies..."), a floating
// panel whose one content is a tree of lines: what refers to the item
// across packages, and what the item refers to. Each line names an object
// as "<package>: <name>" with the icon of the object's class.
#pragma once

#include "framework/frFloat.h"
#include "framework/frTree.h"

struct blObject;
struct spClass;

constexpr UINT32 kTagDependenciesPanel = MakeTag("DpPl");
constexpr UINT32 kTagDependencyList = MakeTag("DpLs");

// The panel's dialog (257 by 100 dialog units, no controls).
constexpr UINT32 kDependenciesDialogId = 222;
// Added to the flags given, as every floating palette's: the palette is
// made hidden and shown once its list is filled.
constexpr UINT32 kDependenciesFloating = 0x20;
// The list's window flags.
constexpr INT32 kDependencyListFlags = 8;
// A line's text: up to 192 characters.
constexpr INT32 kDependencyTextSize = 193;
// The text starts this many pixels right of the row's start.
constexpr INT32 kDependencyTextInset = 6;

// What one entry of the list shows: the class of the object the line names
// (none for the headings and notes) and its text.
struct DependencyLine {
  spClass* cls = nullptr;
  CHAR text[kDependencyTextSize] = {};
};

// An entry of the list owning its line record (its data points to it).
class DependencyEntry : public frTreeEntry {
 public:
  DependencyEntry(spClass* cls, const CHAR* text);

  DependencyLine line;
};

// The bitmap of a line's class, or 0 (no icon) for other classes and none.
UINT32 DependencyIconOf(const spClass* cls);

class DependencyList : public frTree {
 public:
  // The list of the item's dependencies, filled at once.
  DependencyList(frLink* parent, const frRect& bounds, INT32 windowFlags, blObject* item);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // The icon of the line's class; nothing for other classes and none.
  void DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) override;
  // The line's text, kDependencyTextInset pixels right of the row's start.
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) override;
  INT32 GetLabelWidth(osDevice* context, frTreeEntry* entry) override;
  const CHAR* GetLabelText(frTreeEntry* entry) override;

  // Empties the list and lists the item's dependencies again, painting
  // once at the end: for a package nothing; for any other item, when it has
  // an engine object, the lines under "The following depend on this:" and
  // (not for scripts) "This depends on the following:", or the single line
  // "No dependencies".
  void Fill();

  // Fields.
  blObject* item = nullptr;  // the builder item shown, not owned
};

class DependenciesPanel : public frFloat {
 public:
  // The floating panel of the item under the parent: built from dialog 222,
  // captioned "Dependencies for <name>", its local rectangle filled by the
  // item's DependencyList (following all four edges), and shown. Closing it
  // destroys it.
  DependenciesPanel(frLink* parent, const frRect& bounds, UINT32 flags, blObject* item);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Fields.
  DependencyList* list = nullptr;  // a child window
};
