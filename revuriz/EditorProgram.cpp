// The editor-program list: its entries, the `programs` statement of
// Revuriz.prf and opening a file with its kind's editor.
#include "revuriz/EditorProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/DigiPrefs.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/trStruct.h"
#include "platform/Presenter.h"
#include "platform/win/ShellExecute.h"
#include "revuriz/AuthApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/ToolLink.h"

namespace {

constexpr const CHAR* kProgramsStatement = "programs";
// Preferences files before this version kept a script editor that is no
// longer the tool's: theirs is replaced by the default.
constexpr UINT32 kEditorScriptKeptFromVersion = 4;

void CopyEditorText(CHAR* out, INT32 size, const CHAR* text) {
  if (size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

}  // namespace

EditorProgram::EditorProgram(UINT32 k, const CHAR* n, const CHAR* p) : kind(k) {
  CopyEditorText(name, kEditorTextSize, n);
  CopyEditorText(program, kEditorTextSize, p);
}

void EditorProgram::GetName(CHAR* buffer, INT32 size) const { CopyEditorText(buffer, size, name); }

void EditorProgram::SetName(const CHAR* text) { CopyEditorText(name, kEditorTextSize, text); }

INT32 EditorProgram::GetPath(CHAR* buffer) const {
  CopyEditorText(buffer, kEditorTextSize, program);
  return static_cast<INT32>(std::strlen(buffer)) + 1;
}

void EditorProgram::SetPath(const CHAR* path) { CopyEditorText(program, kEditorTextSize, path); }

EditorProgramList::EditorProgramList(spInstance* owner) : host(owner) {}

EditorProgramList::~EditorProgramList() {
  for (EditorProgram* e : entries) delete e;
  entries.clear();
}

void EditorProgramList::Add(EditorProgram* entry) {
  if (!entry) return;
  if (Find(entry->kind)) {
    delete entry;
    return;
  }
  entries.push_back(entry);
}

EditorProgram* EditorProgramList::Find(UINT32 kind) const {
  for (EditorProgram* e : entries)
    if (e->kind == kind) return e;
  return nullptr;
}

void EditorProgramList::GetDefault(UINT32 kind, CHAR* out) const {
  out[0] = 0;
  if (kind != kEditorKindScript || !host) return;
  CHAR program[kEditorTextSize] = "";
  osSupSvc* sup = host->GetOsSup();
  if (!sup || sup->Ops()->LoadString(sup, kStrScriptEditorProgram, program, sizeof program) <= 0 ||
      !program[0])
    return;
  prefs::ProgramFolderPath(host, program, out);
}

void EditorProgramList::SetDefault(UINT32 kind) {
  EditorProgram* e = Find(kind);
  if (!e) return;
  CHAR program[kEditorTextSize];
  GetDefault(kind, program);
  e->SetPath(program);
}

void EditorProgramList::Read(trStruct* in, UINT32 fileVersion) {
  in->vtbl->ExpectName(in, kProgramsStatement);
  in->vtbl->ExpectListBegin(in);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  for (;;) {
    CHAR token[kScanBufferSize];
    if (!in->vtbl->PeekToken(in, token, sizeof token)) {
      // The file ends inside the statement.
      in->vtbl->SyntaxError(in, "Expected }", "");
      return;
    }
    if (std::strcmp(token, "}") == 0) break;
    INT32 value = 0;
    CHAR name[kEditorTextSize];
    CHAR program[kEditorTextSize];
    in->vtbl->ReadInt(in, &value, FALSE);
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->ReadString(in, program, sizeof program);
    const UINT32 kind = static_cast<UINT32>(value);
    if (kind == kEditorKindDigitizer || kind == kEditorKindFlow) continue;
    if (kind == kEditorKindScript && fileVersion < kEditorScriptKeptFromVersion) {
      SetDefault(kind);
      continue;
    }
    const BOOL exists = program[0] && files && files->Ops()->IsFile(files, program);
    if (!exists) {
      SetDefault(kind);
      continue;
    }
    if (EditorProgram* e = Find(kind)) {
      e->SetName(name);
      e->SetPath(program);
    } else {
      Add(new EditorProgram(kind, name, program));
    }
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
}

void EditorProgramList::Write(trStruct* out) {
  out->vtbl->WriteName(out, kProgramsStatement);
  out->vtbl->BeginList(out);
  for (EditorProgram* e : entries) {
    out->vtbl->WriteUInt(out, e->kind);
    out->vtbl->WriteString(out, e->name);
    out->vtbl->WriteString(out, e->program);
  }
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

void EditorProgramList::OpenWith(UINT32 kind, const CHAR* file) {
  EditorProgram* e = Find(kind);
  if (!e || !file) return;
  // 1. A running tool of the kind takes the file name, with its
  // terminator, by hand-over; nothing is started.
  if (FindToolWindow(kind)) {
    SendToTool(kind, kToolKindCommandLine, file, static_cast<UINT32>(std::strlen(file)) + 1, FALSE);
    return;
  }
  // 2. The program, through a link to it when it is one, with the file as
  // its one argument; 3. else the desktop's program for the file.
  intptr_t result;
  if (e->program[0]) {
    CHAR program[kEditorTextSize];
    CopyEditorText(program, sizeof program, e->program);
    // The tool's own editor, started by a tool whose windows show on the
    // display, shows its window there too: without the window option it
    // would run unseen and take every later file by hand-over. Another
    // program gets the file alone.
    std::vector<std::string> arguments;
    CHAR own[kEditorTextSize];
    GetDefault(kind, own);
    if (platform::PresenterRunning() && own[0] && std::strcmp(own, program) == 0)
      arguments.push_back("--window");
    arguments.push_back(file);
    if (fiSys* files = host ? host->GetFiSys() : nullptr) files->Ops()->ResolveIfLink(files, program);
    result = platform::ShellStart(program, arguments, nullptr);
  } else {
    result = platform::OpenWithSystem(file);
  }
  // 4. The shell's failures.
  if (result <= 32) {
    CHAR message[kEditorTextSize + 32];
    std::snprintf(message, sizeof message, kEditorStartFailed, file, static_cast<int>(result));
    message[255] = 0;
    exSetErrorMessage(message);
    exTHROW(exErrProgramNotOpened);
  }
}

namespace {

// Revuriz.prf's `programs` statement goes to the host application's list;
// the rule for old script editors reads the version the file's header gave.
BOOL ReadProgramsForHost(spInstance* host, trStruct* in) {
  EditorProgramList* list = EditorProgramsOf(host);
  if (!list) return FALSE;
  list->Read(in, in->fileVersion);
  return TRUE;
}

BOOL WriteProgramsForHost(spInstance* host, trStruct* out) {
  EditorProgramList* list = EditorProgramsOf(host);
  if (!list) return FALSE;
  list->Write(out);
  return TRUE;
}

}  // namespace

EditorProgramList* EditorProgramsOf(spInstance* host) {
  AuthApp* app = AuthApp::Current();
  if (!app || !host || app->GetHost() != host) return nullptr;
  return app->editorPrograms;
}

void InstallEditorProgramsPrefs() {
  static const DigiPrefsProgramsAccess access{.Read = ReadProgramsForHost, .Write = WriteProgramsForHost};
  SetDigiPrefsProgramsAccess(&access);
}

void RegisterDefaultEditors(AuthApp* app) {
  if (!app) return;
  if (!app->editorPrograms) app->editorPrograms = new EditorProgramList(app->GetHost());
  EditorProgramList* list = app->editorPrograms;
  list->Add(new EditorProgram(kEditorKindMaterial, "Images", nullptr));
  list->Add(new EditorProgram(kEditorKindWave, "Waveform sounds", nullptr));
  list->Add(new EditorProgram(kEditorKindMidi, "MIDI sounds", nullptr));
  CHAR script[kEditorTextSize];
  list->GetDefault(kEditorKindScript, script);
  if (!script[0]) return;
  list->Add(new EditorProgram(kEditorKindScript, "Kemra Script", script));
  list->Find(kEditorKindScript)->SetPath(script);
}

void DeleteEditorPrograms(AuthApp* app) {
  if (!app) return;
  delete app->editorPrograms;
  app->editorPrograms = nullptr;
}

void BuilderApp::RegisterEditors() { RegisterDefaultEditors(this); }
