// File types, documentation, web links and the update check.
#include "revuriz/BuilderAppWeb.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/frButton.h"
#include "framework/frDialog.h"
#include "framework/osPlatformWindow.h"
#include "platform/Time.h"
#include "platform/win/HtmlHelp.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellExecute.h"
#include "platform/win/ShellLinks.h"
#include "platform/win/ShellNotify.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/Startup.h"

namespace webties {

// The document kinds, in the order they are registered. The script kinds
// open with the script editor's program, the project with the tool itself.
enum FileTypeOpener { kOpenNone, kOpenTool, kOpenScriptEditor };
struct FileTypeRow {
  const CHAR* extension;
  const CHAR* progId;
  const CHAR* description;
  const CHAR* icon;
  FileTypeOpener opener;
};
constexpr FileTypeRow kFileTypes[] = {
    {".bld", "Kemra.Project", "Kemra Project", "-2", kOpenTool},
    {".bvr", "Kemra.Behavior", "Kemra Behavior", "-3", kOpenNone},
    {".mdl", "Kemra.Model", "Kemra Model", "-4", kOpenNone},
    {".ksc", "Kemra.Script", "Kemra Script", "-5", kOpenScriptEditor},
    {".tav", "Kemra.Script", "Kemra Script", "-5", kOpenScriptEditor},
    {".kwc", "Kemra.Web", "Kemra Web", "-6", kOpenNone},
    {".kw3", "Kemra.Web32", "Kemra Web 32 Bit", "-6", kOpenNone},
    {".kws", "Kemra.WebStream", "Kemra Web Stream", "-7", kOpenNone},
};

// Creates `subKey` below `parent` and sets its unnamed value; the key stays
// open in *out when out is given. FALSE when either step fails.
BOOL SetKeyText(HKEY parent, const CHAR* subKey, const CHAR* text, HKEY* out) {
  HKEY key = 0;
  if (RegCreateKeyExA(parent, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
    return FALSE;
  BOOL ok = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                           static_cast<uint32_t>(std::strlen(text) + 1)) == 0;
  if (ok && out)
    *out = key;
  else
    RegCloseKey(key);
  return ok;
}

// Creates `subKey` below `parent` without a value.
BOOL CreateKey(HKEY parent, const CHAR* subKey, HKEY* out) {
  return RegCreateKeyExA(parent, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, out, nullptr) == 0;
}

// The program string `id` into out (size bytes); FALSE when there is none.
BOOL LoadProgramString(UINT32 id, CHAR* out, INT32 size) {
  return LoadStringA(TheProcess().module, id, out, size) > 0;
}

// The preferences the update check keeps; null for a host without them.
DigiPrefs* UpdatePrefs(BuilderApp* app) { return DigiPrefs::Of(app->GetHost()); }

// The program folder of the host's file service, or "" without one.
void ProgramFolder(BuilderApp* app, CHAR* out) {
  out[0] = 0;
  fiSys* fs = app->GetHost() ? app->GetHost()->GetFiSys() : nullptr;
  if (!fs || fs->Ops()->GetProgramFolder(fs, out) == 0) out[0] = 0;
}

// The download's completion, on the user-interface thread.
void UpdateDownloaded(const CHAR*, const CHAR* path, UINT32) {
  if (BuilderApp* app = BuilderApp::Current()) app->OnUpdateDownloaded(path);
}

// Dialog 360: the newer version's question, with the check box showing
// the preference autoCheckUpdate.
class NewerVersionDialog : public frDialog {
 public:
  NewerVersionDialog(BuilderApp* app, const CHAR* version) : frDialog(kDlgNewerVersion, TRUE, 0), app_(app) {
    if (frWindow* text = FindChild(kNewerVersionTextItem)) {
      CHAR formatted[256];
      std::snprintf(formatted, sizeof formatted,
                    "Version %s of Revuriz is now available from the Kemra web site.  "
                    "Do you want to go to the web page?",
                    version);
      text->SetText(formatted);
    }
    DigiPrefs* prefs = UpdatePrefs(app_);
    if (frButton* box = CheckBox()) box->SetValue(prefs && prefs->autoCheckUpdate ? 1 : 0);
  }
  // However the dialog ends (a button, Return, Escape, its close box), the
  // check box becomes the preference before the controls go.
  void Close() override {
    DigiPrefs* prefs = UpdatePrefs(app_);
    if (frButton* box = CheckBox(); box && prefs) prefs->autoCheckUpdate = box->GetValue() != 0;
    frDialog::Close();
  }

 private:
  frButton* CheckBox() {
    frWindow* box = FindChild(kNewerVersionCheckItem);
    return box && box->IsKindOf(kTagButn) ? static_cast<frButton*>(box) : nullptr;
  }
  BuilderApp* app_;
};

}  // namespace webties

BOOL RegisterFileType(const CHAR* extension, const CHAR* progId, const CHAR* description, const CHAR* icon,
                      const CHAR* command) {
  CHAR module[256];
  if (GetModuleFileNameA(0, module, sizeof module) == 0) module[0] = 0;
  if (!webties::SetKeyText(HKEY_CLASSES_ROOT, extension, progId, nullptr)) return FALSE;
  HKEY type = 0;
  if (!webties::SetKeyText(HKEY_CLASSES_ROOT, progId, description, &type)) return FALSE;
  BOOL ok = TRUE;
  if (icon) {
    CHAR text[300];
    std::snprintf(text, sizeof text, "%s,%s", module, icon);
    ok = webties::SetKeyText(type, "DefaultIcon", text, nullptr);
  }
  if (ok && command) {
    HKEY shell = 0, open = 0;
    CHAR text[600];
    std::snprintf(text, sizeof text, "\"%s\" \"%%1\"", command[0] ? command : module);
    ok = webties::CreateKey(type, "shell", &shell);
    if (ok) {
      ok = webties::CreateKey(shell, "open", &open);
      RegCloseKey(shell);
    }
    if (ok) {
      ok = webties::SetKeyText(open, "command", text, nullptr);
      RegCloseKey(open);
    }
  }
  RegCloseKey(type);
  return ok;
}

void RunStartupUpdateCheck(BuilderApp* app) {
  if (app->batch) return;
  DigiPrefs* prefs = webties::UpdatePrefs(app);
  if (prefs && prefs->autoCheckUpdate) app->CheckForUpdateDaily();
}

void BuilderApp::RegisterFileTypes() {
  // The script editor's program, through its link when it is one; a link
  // that leads nowhere counts as no editor at all.
  CHAR editor[256] = {};
  BOOL haveEditor = FALSE;
  if (EditorProgram* entry = editorPrograms ? editorPrograms->Find(kEditorKindScript) : nullptr) {
    entry->GetPath(editor);
    haveEditor = TRUE;
    fiSys* fs = GetHost() ? GetHost()->GetFiSys() : nullptr;
    platform::ShellLink link;
    if (editor[0] && fs && (fs->Ops()->IsShellLink(fs, editor) || link.Load(editor, 0) == 0)) {
      CHAR target[256];
      haveEditor = fs->Ops()->ResolveShellLink(fs, editor, target);
      if (haveEditor) std::strcpy(editor, target);
    }
  }
  for (const webties::FileTypeRow& row : webties::kFileTypes) {
    const CHAR* command = nullptr;
    if (row.opener == webties::kOpenTool) command = "";
    if (row.opener == webties::kOpenScriptEditor && haveEditor) command = editor;
    RegisterFileType(row.extension, row.progId, row.description, row.icon, command);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void BuilderApp::OpenWebLink(UINT32 stringId) {
  CHAR address[256];
  if (!webties::LoadProgramString(stringId, address, sizeof address)) return;
  platform::OpenWithSystem(address);
}

void BuilderApp::ShowDocumentation() {
  CHAR file[256], topic[256];
  if (!webties::LoadProgramString(kStrDocumentationFile, file, sizeof file) ||
      !webties::LoadProgramString(kStrDocumentationTopic, topic, sizeof topic))
    return;
  CHAR folder[256], path[512], text[800];
  webties::ProgramFolder(this, folder);
  fiSys* fs = GetHost() ? GetHost()->GetFiSys() : nullptr;
  if (fs && folder[0] && std::strlen(folder) + std::strlen(file) + 2 < 256)
    fs->Ops()->JoinPath(fs, path, folder, file);
  else
    std::snprintf(path, sizeof path, "%s", file);
  std::snprintf(text, sizeof text, "%s::/%s>Main", path, topic);
  frWindow* frame = GetFrameWindow();
  HWND owner = frame && frame->platformWindow ? osPlatformWindow::GetNativeWindow(frame->platformWindow) : 0;
  if (HtmlHelpA(owner, text, HH_DISPLAY_TOPIC, 0) == 0)
    ShowMessageF(
        "The Revuriz Documentation file %s appears to have not been installed. It is available through "
        "our web-based or full stand-alone installers at the Kemra web site.",
        file);
}

void BuilderApp::CheckForUpdate(BOOL userAsked) {
  inet* net = GetHost() ? GetHost()->GetInet() : nullptr;
  if (!net) return;
  if (!userAsked && !inet::IsInternetConnected(net)) return;
  CHAR address[256];
  if (!webties::LoadProgramString(kStrVersionFile, address, sizeof address)) return;
  // One check at a time: the URL service refuses a second download, and the
  // running check keeps its own report flag.
  if (inet::StartDownload(net, address, webties::UpdateDownloaded, 0)) reportUpToDate = userAsked;
}

void BuilderApp::CheckForUpdateDaily() {
  DigiPrefs* prefs = webties::UpdatePrefs(this);
  if (!prefs || !UpdateCheckDue(platform::SecondsSince1970(), static_cast<UINT32>(prefs->lastUpdateCheck)))
    return;
  CheckForUpdate(FALSE);
}

void BuilderApp::OnUpdateDownloaded(const CHAR* path) {
  if (!running) return;
  const BOOL report = reportUpToDate;
  reportUpToDate = FALSE;
  UpdateVersionFile lines{};
  fiSys* fs = GetHost() ? GetHost()->GetFiSys() : nullptr;
  if (path && fs) {
    if (DigiPrefs* prefs = webties::UpdatePrefs(this))
      prefs->lastUpdateCheck = static_cast<decltype(prefs->lastUpdateCheck)>(platform::SecondsSince1970());
    // The lines are short: the start of the file holds them.
    std::vector<uint8_t> head(kUpdateFileReadBytes);
    INT32 got = 0;
    if (fiFile* f = fs->Ops()->OpenFile(fs, path, fiModeRead, 0)) {
      f->vtbl->Read(f, head.data(), static_cast<INT32>(head.size()), &got);
      f->vtbl->Release(f);
    }
    ParseUpdateVersionFile(head.data(), got > 0 ? static_cast<size_t>(got) : 0, &lines);
    // A newer version with a page to offer asks; a batch run asks nothing.
    if (IsNewerVersion(lines.version) && lines.page[0]) {
      if (batch) return;
      auto* dialog = new webties::NewerVersionDialog(this, lines.version);
      const INT32 answer = dialog->RunModal(nullptr);
      delete dialog;
      if (answer == 1) platform::OpenWithSystem(lines.page);
      return;
    }
  }
  if (report) ShowMessageRes(kStrNoNewerVersion);
}
