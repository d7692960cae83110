// FileList ('ffil'): a tree of the media and source files of one folder
// tree, its root entry the browsed folder, filtered by up to 20 file type
// codes. Each row is a FileEntry ('ffie') holding the full path of its file
// or folder; folders of no match are left out and folders of one match give
// way to it (FileScan.h), and a row shows its path below its parent's. The
// list rescans itself on the status check request (notification 32 {4}).
#pragma once

#include "framework/frTree.h"
#include "revuriz/project/FileScan.h"

constexpr UINT32 kTagFileList = MakeTag("ffil");
constexpr UINT32 kTagFileEntry = MakeTag("ffie");

// A file entry's path: up to 255 characters and the terminator.
constexpr INT32 kFileEntryPathSize = 256;

class FileEntry : public frTreeEntry {
 public:
  // An entry of the path (cut to nothing when it does not fit: a cut path
  // would name another file), linked nowhere.
  explicit FileEntry(const CHAR* path = "");

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Both file entries and their paths equal byte for byte.
  BOOL Equals(frTreeEntry* other) override;

  // False (and the path empty) when the path does not fit.
  BOOL SetPath(const CHAR* text);
  // The entry as a file entry, or null.
  static FileEntry* Of(frTreeEntry* entry);

  // Fields after the tree entry's.
  CHAR path[kFileEntryPathSize];
};

class FileList : public frTree {
 public:
  // A list of no folder and no file types, filling the bounds.
  FileList(frLink* parent, const frRect& bounds, INT32 windowFlags);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Notification 32 {4}, the status check request: the list rescans.
  void Notify(void* source, INT32 type, void* data) override;
  // The root has no icon; a folder the tree's folder icon; a file its
  // type's bitmap, 2 pixels in from the row's corner.
  void DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) override;
  // The label (the path below the parent's; the root's whole path), on a
  // highlight when selected.
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) override;
  INT32 GetLabelWidth(osDevice* context, frTreeEntry* entry) override;

  // FileList's own operations after the tree's, in order.
  // Refresh: rescans the whole tree from the root's folder. Named
  // RefreshFiles here because frWindow::Refresh is the window's repaint.
  virtual void RefreshFiles();
  // Fills the parent entry from the folder (which may be a shortcut);
  // answers FALSE when the folder cannot be entered. Moves the file
  // service's current folder.
  virtual BOOL ScanFolder(FileEntry* parent, const CHAR* folder);

  // The filter from a zero-ended text of four-character codes (at most 20).
  void SetFilter(const CHAR* codes);
  // The root's folder, then RefreshFiles.
  void SetFolder(const CHAR* folder);
  // The root's folder path.
  const CHAR* GetFolder() const;
  FileEntry* RootEntry() const { return static_cast<FileEntry*>(root); }
  // The label a row shows: its path below its parent's (the root's whole).
  static const CHAR* LabelOf(FileEntry* entry);

  // Fields after the tree's, in order.
  FileTypeFilter filter{};
  INT32 redrawSuppression = 1;  // changes redraw only while above 0
};
