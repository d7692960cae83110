// FileList and FileEntry: the file entries, the rescan of the whole tree
// from the scan of FileScan.h, the rows' icons and labels, and the status
// check request that rescans.
#include "revuriz/project/FileList.h"

#include <cstring>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/project/ProjectPanel.h"

namespace FileListLocal {

constexpr ctColor kLabelColor{0, 0, 0, 255};
constexpr ctColor kHighlightFill{192, 192, 192, 255};
// Icons are drawn this far in from the row's corner.
constexpr INT32 kIconInset = 2;
// Cursor shapes of the support service.
constexpr INT32 kCursorArrow = 1;
constexpr INT32 kCursorBusy = 4;

// Null before the application exists or while it has no host, so callers test the result before
// asking it for a service.
spInstance* Host() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

void SetCursor(INT32 shape) {
  spInstance* host = Host();
  if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->SetCursorShape(sup, shape);
}

// The scanned entries made into file entries under the parent, in order.
void AddEntries(FileList* list, frTreeEntry* parent, std::vector<FileScanEntry>* children) {
  for (FileScanEntry& child : *children) {
    auto* entry = new FileEntry(child.path.c_str());
    // The entry is linked under its parent before the recursion, so its own children are appended
    // to an entry already in the tree. The depth of the calls follows the depth of the scanned
    // folders.
    list->Append(entry, parent);
    AddEntries(list, entry, &child.children);
  }
}

}  // namespace FileListLocal

// ---------------------------------------------------------------------------
// FileEntry

FileEntry::FileEntry(const CHAR* text) { SetPath(text); }

UINT32 FileEntry::GetTag() { return kTagFileEntry; }

BOOL FileEntry::IsKindOf(UINT32 tag) { return tag == kTagFileEntry || frTreeEntry::IsKindOf(tag); }

BOOL FileEntry::Equals(frTreeEntry* other) {
  FileEntry* file = Of(other);
  return file && std::strcmp(path, file->path) == 0;
}

BOOL FileEntry::SetPath(const CHAR* text) {
  const size_t n = text ? std::strlen(text) : 0;
  // The old path goes before the length test, so a refused text leaves the entry empty instead of
  // keeping its former path. 255 characters fit with the terminator, 256 are refused; null counts
  // as empty and succeeds. The text must not point into this same buffer, whose first byte is
  // cleared here before the copy.
  path[0] = 0;
  if (n >= static_cast<size_t>(kFileEntryPathSize)) return FALSE;
  if (n) std::memcpy(path, text, n + 1);
  return TRUE;
}

FileEntry* FileEntry::Of(frTreeEntry* entry) {
  return entry && entry->IsKindOf(kTagFileEntry) ? static_cast<FileEntry*>(entry) : nullptr;
}

// ---------------------------------------------------------------------------
// FileList

FileList::FileList(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frTree(parent, bounds, windowFlags) {
  treeFlags = kTreeShowRoot | kTreeIcons | kTreeBoxes | kTreeLines | kTreeMultiSelect | kTreePlainRoot;
  // RootEntry casts the root without a check, so the root has to be a FileEntry from construction
  // on.
  ReplaceRoot(new FileEntry());
  filter.count = 0;
}

UINT32 FileList::GetTag() { return kTagFileList; }

BOOL FileList::IsKindOf(UINT32 tag) { return tag == kTagFileList || frTree::IsKindOf(tag); }

void FileList::Notify(void* source, INT32 type, void* data) {
  // The type is tested first because only this notification's data may be read as an
  // AppStateNotice.
  if (type == kNotifyAppState && data && static_cast<AppStateNotice*>(data)->what == kNoticeStatusCheck) {
    RefreshFiles();
    return;
  }
  frTree::Notify(source, type, data);
}

// Changes only the filter; the rows stay as they are until the next RefreshFiles or SetFolder.
// Null gives the same filter as an empty text.
void FileList::SetFilter(const CHAR* codes) { filter.SetFromText(codes ? codes : ""); }

void FileList::SetFolder(const CHAR* folder) {
  RootEntry()->SetPath(folder);
  RefreshFiles();
}

const CHAR* FileList::GetFolder() const { return RootEntry()->path; }

void FileList::RefreshFiles() {
  // 1. No painting while the rows change; the old rows go.
  --redrawSuppression;
  --updateCounter;
  // The root entry's path has to survive this call, since the scan below starts from it.
  Clear();
  // 2. The scan moves the file service's current folder: it is put back.
  FileEntry* top = RootEntry();
  spInstance* host = FileListLocal::Host();
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (top->path[0] && files) {
    FileListLocal::SetCursor(FileListLocal::kCursorBusy);
    FILENAME current = "";
    files->Ops()->GetCurrentFolder(files, current);
    ScanFolder(top, top->path);
    // Still empty when the file service reported no folder, and then there is nothing to go back
    // to.
    if (current[0]) files->Ops()->SetCurrentFolder(files, current);
    FileListLocal::SetCursor(FileListLocal::kCursorArrow);
  }
  // 3. The root open, painting again, the whole tree repainted.
  top->flags |= kEntryExpanded;
  // Both counters are raised again before the redraw calls, one for each decrement above. Normally
  // redrawSuppression goes 1, 0, 1 and the list repaints; a caller that had already lowered it to
  // 0 gets 0, -1, 0 and no Refresh here.
  ++updateCounter;
  ++redrawSuppression;
  RedrawSubtree(top);
  if (redrawSuppression > 0) Refresh();
}

BOOL FileList::ScanFolder(FileEntry* parent, const CHAR* folder) {
  spInstance* host = FileListLocal::Host();
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!parent || !folder || !files) return FALSE;
  FileScanEntry scanned{folder, {}};
  // The scan builds its whole result apart from the tree, so a failure returns before any entry is
  // added to the parent.
  if (!FileScan::ScanFolder(files, filter, &scanned, folder)) return FALSE;
  FileListLocal::AddEntries(this, parent, &scanned.children);
  return TRUE;
}

const CHAR* FileList::LabelOf(FileEntry* entry) {
  if (!entry) return "";
  FileEntry* parent = FileEntry::Of(entry->ParentEntry());
  if (!parent) return entry->path;
  // Points into the entry's own path, not a copy: it holds only while the entry lives and its path
  // is unchanged.
  return entry->path + FileScan::LabelStart(entry->path, parent->path);
}

void FileList::DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) {
  if (!context || !entry || entry == root) return;
  // Having children is what marks a row as a folder here; a row without them is looked up by its
  // file type, and gets no icon if the type is unknown.
  if (entry->HasChildren()) {
    frTree::DrawFolderIcon(context, entry, r);
    return;
  }
  FileEntry* file = FileEntry::Of(entry);
  const FileTypeRow* type = file ? FileTypeOf(file->path) : nullptr;
  if (!type) return;
  const INT32 left = r.left + FileListLocal::kIconInset, top = r.top + FileListLocal::kIconInset;
  const INT32 bounds[4] = {left, top, left + kTreeIconSize, top + kTreeIconSize};
  DrawCachedPicture(context, type->bitmap, bounds);
}

void FileList::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) {
  FileEntry* file = FileEntry::Of(entry);
  if (!context || !file) return;
  if (IsSelected(entry)) {
    // The device's fill takes in the right and bottom edges.
    const INT32 r[4] = {row.left, row.top, row.right - 1, row.bottom - 1};
    // A row from 20 to 36 is filled from 20 to 35, which is 16 pixel lines and leaves the next row
    // untouched.
    context->vtbl->PaintRect(context, r, &FileListLocal::kHighlightFill);
  }
  const CHAR* label = LabelOf(file);
  ctColor previous{};
  context->vtbl->ForeColor(context, &FileListLocal::kLabelColor, &previous);
  // Text sits on the baseline, the font's descent above the row's bottom: top 40, height 16 and
  // descent 3 give 53.
  context->vtbl->MoveTo(context, row.left, row.top + GetRowHeight(context, entry) - fontDescent);
  context->vtbl->TextOut(context, label, static_cast<INT32>(std::strlen(label)));
  context->vtbl->ForeColor(context, &previous, nullptr);
}

INT32 FileList::GetLabelWidth(osDevice* context, frTreeEntry* entry) {
  FileEntry* file = FileEntry::Of(entry);
  if (!context || !file) return 0;
  // Measures the same label that DrawEntry writes; the two must stay in step or the width will not
  // match the drawn text.
  const CHAR* label = LabelOf(file);
  return context->vtbl->TextWidth(context, label, static_cast<INT32>(std::strlen(label)));
}
