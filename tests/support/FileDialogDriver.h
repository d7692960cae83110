// The driver's hands on an open file dialog (platform::QueueFileDialogAnswer's
// `drive`): it works the dialog as a user would, with the mouse injected at
// the controls' screen points and text typed into the name field, each
// step's messages dispatched before the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/ComboBox.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/ListBox.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "tests/support/InjectedClicks.h"

// The control of the dialog with the id, else the item of the caller's
// part (the dialog's child dialog); 0 for none.
inline HWND FileDialogItem(HWND dialog, int32_t id) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgCtrlID(w) == id) return w;
  for (HWND part = GetWindow(dialog, GW_CHILD); part; part = GetWindow(part, GW_HWNDNEXT))
    for (HWND w = GetWindow(part, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgCtrlID(w) == id) return w;
  return 0;
}

// The caller's part: the child dialog inside the file dialog.
inline HWND FileDialogPart(HWND dialog) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    if (std::string(name) == "KemraTemplateDialog") return w;
  }
  return 0;
}

inline void FileDialogClickScreen(int32_t x, int32_t y) { InjectClickAt(POINT{0, 0}, x, y); }

// A click in the middle of the control; false when there is no such control.
inline bool FileDialogClick(HWND dialog, int32_t id) {
  HWND control = FileDialogItem(dialog, id);
  RECT r{};
  if (!control || !GetWindowRect(control, &r)) return false;
  FileDialogClickScreen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

// The name field emptied and the text typed into it.
inline void FileDialogType(HWND dialog, const std::string& text) {
  FileDialogClick(dialog, kFileDialogNameField);
  SetWindowTextA(FileDialogItem(dialog, kFileDialogNameField), "");
  platform::InjectText(text.c_str());
  DrainMessages();
}

inline std::string FileDialogName(HWND dialog) {
  char text[1024] = "";
  GetWindowTextA(FileDialogItem(dialog, kFileDialogNameField), text, sizeof text);
  return text;
}

// The file list's entries as shown ("[..]", "[folder]", "file").
inline std::vector<std::string> FileDialogEntries(HWND dialog) {
  platform::ListControlShown shown;
  if (!platform::ReadListControl(FileDialogItem(dialog, kFileDialogFileList), &shown)) return {};
  return shown.entries;
}

// A click (two for a double click) on the entry of the file list, scrolled
// into view first as the user would; false when no entry reads so.
inline bool FileDialogClickEntry(HWND dialog, const std::string& entry, int32_t clicks = 1) {
  HWND list = FileDialogItem(dialog, kFileDialogFileList);
  const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(entry.c_str()));
  if (at < 0) return false;
  SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
  RECT r{};
  if (!platform::ListEntryScreenRect(list, static_cast<int32_t>(at), &r)) return false;
  for (int32_t i = 0; i < clicks; ++i) FileDialogClickScreen(r.left + 8, (r.top + r.bottom) / 2);
  return true;
}

// The entry of a drop-down list (the type or folder list) chosen: the
// list opened by a click and the entry clicked.
inline bool FileDialogChoose(HWND dialog, int32_t id, int32_t index) {
  HWND box = FileDialogItem(dialog, id);
  if (!FileDialogClick(dialog, id)) return false;
  RECT r{};
  if (!platform::ListEntryScreenRect(box, index, &r)) return false;
  FileDialogClickScreen(r.left + 8, (r.top + r.bottom) / 2);
  return true;
}

// The filter entries the type list shows.
inline std::vector<std::string> FileDialogTypes(HWND dialog) {
  platform::ListControlShown shown;
  if (!platform::ReadListControl(FileDialogItem(dialog, kFileDialogTypeList), &shown)) return {};
  return shown.entries;
}
