// The recent-file lists: paths kept most recent first, mirrored into their
// submenu, read from and written to Builder.prf, and opened when picked.
#include "builder/RecentMenuList.h"

#include "core/kernel/AuthoringApp.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/WindowTree.h"

namespace {

// Keeps paths as heap strings in a linked list whose order is also the menu order, so a picked
// command id less firstCommand is an index into the list. Add and Remove change the list first and
// then rebuild the whole submenu from it. Read clears the list and refills it through Add, which
// drops repeated paths. A pick moves its path to the front, then hands it to one open-path
// function that all lists share.
RecentOpenPath g_recentOpenPath = nullptr;

// The cast holds because Add, the one place that inserts, stores heap CHAR strings.
CHAR* RecentEntryPath(const frSlistNode* node) { return static_cast<CHAR*>(node->item.get()); }

// Filled by position, so the values must stay in the order of the struct's fields.
const BuilderPrefsListAccess kRecentPrefsAccess = {
    [](spInstance* host, INT32 menuIndex, INT32 submenuIndex, UINT32 firstCommand) -> RecentMenuList* {
      return new RecentMenuList(host, menuIndex, submenuIndex, firstCommand);
    },
    [](RecentMenuList* list) { delete list; },
    [](RecentMenuList* list, const CHAR* key, trStruct* in) { list->Read(key, in); },
    [](const RecentMenuList* list, const CHAR* key, trStruct* out) { list->Write(key, out); },
    kRecentMenuBarIndex,
    kRecentProjectsSubmenu,
    kRecentProjectsFirstCommand,
    kRecentFoldersSubmenu,
    kRecentFoldersFirstCommand,
};

}  // namespace

RecentMenuList::RecentMenuList(spInstance* owner, INT32 menu, INT32 submenu, UINT32 first)
    : entries{}, host(owner), menuIndex(menu), submenuIndex(submenu), firstCommand(first) {}

RecentMenuList::~RecentMenuList() { Clear(); }

// The answer is the list's own text, not a copy: it dies with its entry.
const CHAR* RecentMenuList::Find(const CHAR* path) const {
  if (!path) return nullptr;
  for (const frSlistNode* n = entries.head; n; n = n->next)
    if (CompareNoCase(RecentEntryPath(n), path) == 0) return RecentEntryPath(n);
  return nullptr;
}

void RecentMenuList::Add(const CHAR* path, BOOL toFront) {
  if (!path) return;
  const CHAR* found = Find(path);
  if (found && !toFront) return;
  // Copied before the old entry goes: path may be that entry's own text.
  CHAR* copy = nullptr;
  SetHeapString(&copy, path);
  // Without a copy the list stays as it was, since the old entry is still in place.
  if (!copy) return;
  if (found) {
    CHAR* old = const_cast<CHAR*>(found);
    // Unlinked before its text is freed, so no node is left pointing at freed memory. From here on
    // path may be dangling and only copy is used.
    entries.Remove(old);
    SetHeapString(&old, nullptr);
  }
  if (toFront)
    entries.Prepend(copy);
  else
    entries.Append(copy);
  RebuildMenu();
}

void RecentMenuList::Remove(const CHAR* path) {
  const CHAR* found = Find(path);
  if (!found) return;
  CHAR* old = const_cast<CHAR*>(found);
  entries.Remove(old);
  SetHeapString(&old, nullptr);
  RebuildMenu();
}

void RecentMenuList::RebuildMenu() {
  osWinSvc* windows = host ? host->GetOsWin() : nullptr;
  HWND frame = windows ? windows->Ops()->GetFrameWindow(windows) : 0;
  if (!frame) return;
  HMENU bar = GetMenu(frame);
  HMENU menu = bar ? GetSubMenu(bar, menuIndex) : 0;
  HMENU submenu = menu ? GetSubMenu(menu, submenuIndex) : 0;
  if (!submenu) return;
  // Deleting item 0 moves the others up. The break prevents an endless loop when a deletion fails,
  // and a count of -1 on error ends it too.
  while (GetMenuItemCount(submenu) > 0)
    if (!DeleteMenu(submenu, 0, MF_BYPOSITION)) break;
  INT32 index = 0;
  // With firstCommand 33501 the ids stop at 33520, just short of the other list's 33521.
  for (const frSlistNode* n = entries.head; n && index < kRecentMenuIds; n = n->next, ++index)
    AppendMenuA(submenu, MF_STRING, firstCommand + static_cast<UINT32>(index), RecentEntryPath(n));
}

void RecentMenuList::Read(const CHAR* key, trStruct* in) {
  const trStructMethods* m = in->vtbl;
  Clear();
  m->ExpectName(in, key);
  m->ExpectListBegin(in);
  CHAR word[kScanBufferSize];
  // The brace is only peeked at, leaving it for ExpectListEnd to consume.
  while (m->PeekToken(in, word, sizeof word) && word[0] != '}') {
    CHAR path[kRecentPathSize];
    m->ReadString(in, path, sizeof path);
    // Appending keeps the file's order, so its first path stays the most recent.
    Add(path, FALSE);
  }
  m->ExpectListEnd(in);
  m->ExpectStatementEnd(in);
}

void RecentMenuList::Write(const CHAR* key, trStruct* out) const {
  const trStructMethods* m = out->vtbl;
  m->WriteName(out, key);
  m->BeginList(out);
  INT32 written = 0;
  for (const frSlistNode* n = entries.head; n && written < kRecentMenuWritten; n = n->next, ++written)
    m->WriteString(out, RecentEntryPath(n));
  m->EndList(out);
  m->EndStatement(out);
}

// Frees the strings but leaves the submenu showing its old items.
void RecentMenuList::Clear() {
  while (void* item = entries.PopFront()) {
    CHAR* path = static_cast<CHAR*>(item);
    SetHeapString(&path, nullptr);
  }
}

BOOL RecentMenuList::OnMenuCommand(UINT32 id) {
  // The first test keeps the unsigned subtraction from wrapping. For firstCommand 33501, id 33520
  // gives 19 and passes; 33521 gives 20 and is refused.
  if (id < firstCommand || id - firstCommand >= static_cast<UINT32>(kRecentMenuIds)) return FALSE;
  const CHAR* entry = At(static_cast<INT32>(id - firstCommand));
  if (!entry) return FALSE;
  // A local copy is needed because Add frees the text entry points to, and the path is still used
  // afterwards.
  CHAR path[kRecentPathSize] = "";
  StrCatFit(path, sizeof path, entry);
  Add(path, TRUE);
  if (GetAuthoringApp() && g_recentOpenPath) g_recentOpenPath(path);
  return TRUE;
}

INT32 RecentMenuList::Count() const { return entries.Count(); }

const CHAR* RecentMenuList::At(INT32 index) const {
  if (index < 0) return nullptr;
  const frSlistNode* node = entries.NodeAt(index);
  return node ? RecentEntryPath(node) : nullptr;
}

RecentOpenPath RecentMenuList::SetOpenPath(RecentOpenPath open) {
  RecentOpenPath previous = g_recentOpenPath;
  g_recentOpenPath = open;
  return previous;
}

const BuilderPrefsListAccess* RecentMenuList::PrefsAccess() { return &kRecentPrefsAccess; }
