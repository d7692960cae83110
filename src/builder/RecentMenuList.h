// RecentMenuList: an ordered list of paths (the first the most recent)
// mirrored into one submenu of the main window's menu bar, kept in
// Builder.prf as a braced list of strings, and turned back into a request to
// open that path when the user picks one of its menu items. The builder
// preferences own two: the recently opened projects and the recently
// browsed folders, 20 command ids apart.
//
// In Builder.prf a list reads, for example,
//   recentmenu { "C:\\games\\one.bld", "C:\\games\\two.bld" };
// at most nine paths are written; any number is kept in memory.
#pragma once

#include "core/objects/frList.h"
#include "generic/Types.h"

struct spInstance;
struct trStruct;
struct BuilderPrefsListAccess;

// The two lists' places: the "&File" menu (position 0 of the menu bar) and
// its "Recent" and "Browse Recent" submenus, and their first command ids.
constexpr INT32 kRecentMenuBarIndex = 0;
constexpr INT32 kRecentProjectsSubmenu = 2;
constexpr INT32 kRecentFoldersSubmenu = 3;
constexpr UINT32 kRecentProjectsFirstCommand = 33501;
constexpr UINT32 kRecentFoldersFirstCommand = 33521;
// The placeholder items of the two submenus in the menu resource.
constexpr UINT32 kRecentProjectsPlaceholder = 40452;
constexpr UINT32 kRecentFoldersPlaceholder = 40453;
// Command ids of one list: the lists' ranges are this far apart, so a list
// shows and answers at most this many items (a longer list's later paths
// are kept but not shown, and never take the next list's ids).
constexpr INT32 kRecentMenuIds = 20;
// Paths written to the file, at most.
constexpr INT32 kRecentMenuWritten = 9;
// Path buffers of the list (a path is cut to 255 characters).
constexpr INT32 kRecentPathSize = 256;

// The application's open-path operation: a ".bld" path closes the open
// project (asking to save) and opens it, a folder is browsed, any other file
// is added to the open project.
using RecentOpenPath = void (*)(const CHAR* path);

class RecentMenuList {
 public:
  // An empty list whose items go to submenu submenuIndex of the menu at
  // menuIndex of the main window's menu bar, item i with command id
  // firstCommand + i.
  RecentMenuList(spInstance* host, INT32 menuIndex, INT32 submenuIndex, UINT32 firstCommand);
  ~RecentMenuList();
  RecentMenuList(const RecentMenuList&) = delete;
  RecentMenuList& operator=(const RecentMenuList&) = delete;

  // The listed path equal to path without regard to case; null when none.
  const CHAR* Find(const CHAR* path) const;
  // A path already listed: nothing when toFront is FALSE, else its entry
  // goes. Then the path is put first (toFront) or last and the submenu is
  // rebuilt. Raises 1 when memory runs out.
  void Add(const CHAR* path, BOOL toFront);
  // Drops the first entry equal to path without regard to case and rebuilds
  // the submenu; nothing when it is not listed.
  void Remove(const CHAR* path);
  // Empties the submenu (its placeholder too) and fills it with one item
  // per path in list order, the first twenty; nothing without a main
  // window, its menu bar or the submenu.
  void RebuildMenu();
  // The list's statement (key, "{", strings, "}", ";") at the stream: the
  // list is cleared, then each path added last unless listed. Syntax errors
  // raise 9 through the stream.
  void Read(const CHAR* key, trStruct* in);
  // The list's statement with its first nine paths.
  void Write(const CHAR* key, trStruct* out) const;
  void Clear();
  // An id of one of the list's (first twenty) items: the path moves to the front, the
  // submenu is rebuilt, the path goes to the application's open-path
  // operation (when there is an application and one is installed), and the
  // answer is TRUE. FALSE for any other id.
  BOOL OnMenuCommand(UINT32 id);

  INT32 Count() const;
  // The path at index (0: the most recent); null past the end.
  const CHAR* At(INT32 index) const;
  UINT32 FirstCommand() const { return firstCommand; }

  // Installs the application's open-path operation (null: none); answers
  // the previous one.
  static RecentOpenPath SetOpenPath(RecentOpenPath open);
  // What the builder preferences use to make, read, write and delete the
  // lists (they lie below the builder).
  static const BuilderPrefsListAccess* PrefsAccess();

 private:
  frSlist entries;  // heap strings (low heap), the most recent first
  spInstance* host;
  INT32 menuIndex;
  INT32 submenuIndex;
  UINT32 firstCommand;
};
