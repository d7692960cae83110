// Editor programs: the outside program that edits each kind of project item
// (pictures of materials, sounds, script sources), one entry per kind in the
// application's list. The list is kept in Revuriz.prf as the statement
//   programs { <kind as unsigned decimal> "<name>" "<program path>" ... };
// one triple per entry in list order ('bScr' is 1919112034). Opening an item
// with its editor hands the file to a running tool of that kind when one is
// open, else starts the program with the file as its one argument, else
// lets the desktop open the file.
#pragma once

#include <vector>

#include "framework/frTag.h"
#include "generic/Types.h"

struct spInstance;
struct trStruct;

constexpr UINT32 kEditorKindScript = MakeTag("bScr");
constexpr UINT32 kEditorKindMaterial = MakeTag("bMat");
constexpr UINT32 kEditorKindWave = MakeTag("bWav");
constexpr UINT32 kEditorKindMidi = MakeTag("bMid");
constexpr UINT32 kEditorKindSound = MakeTag("bSnd");
constexpr UINT32 kEditorKindBehavior = MakeTag("bBhv");
constexpr UINT32 kEditorKindDigitizer = MakeTag("PDIG");
constexpr UINT32 kEditorKindFlow = MakeTag("PFLO");
constexpr UINT32 kEditorKindBuild = MakeTag("PBLD");

// Names and program paths hold up to 255 characters.
constexpr INT32 kEditorTextSize = 256;
// The script editor's program: this string, in the program folder.
constexpr UINT32 kStrScriptEditorProgram = 21;  // "KemraEdit"
// "%s (error %d)": the message of error 25 when a program does not start.
constexpr const CHAR* kEditorStartFailed = "%s (error %d)";

class EditorProgram {
 public:
  // The program may be null (then empty: the desktop opens the files).
  EditorProgram(UINT32 kind, const CHAR* name, const CHAR* program);

  UINT32 GetKind() const { return kind; }
  // The name cut to size - 1 characters.
  void GetName(CHAR* buffer, INT32 size) const;
  void SetName(const CHAR* text);
  // The program path into buffer (kEditorTextSize bytes); answers its length
  // including the terminator.
  INT32 GetPath(CHAR* buffer) const;
  void SetPath(const CHAR* path);

  UINT32 kind;
  CHAR name[kEditorTextSize];
  CHAR program[kEditorTextSize];  // "" for none
};

class EditorProgramList {
 public:
  // The defaults come from the host's program folder and resources.
  explicit EditorProgramList(spInstance* host);
  virtual ~EditorProgramList();  // deletes every entry
  EditorProgramList(const EditorProgramList&) = delete;
  EditorProgramList& operator=(const EditorProgramList&) = delete;

  // The statement at the stream (its name `programs` next), of a
  // preferences file of version `fileVersion`: 'bScr' from below version 4
  // gets the default; 'PDIG' and 'PFLO' are ignored; an empty program or
  // one that names no existing file gets the default; otherwise the kind's
  // entry takes name and program (added when the kind has none). A
  // malformed statement raises 9 through the stream.
  virtual void Read(trStruct* in, UINT32 fileVersion);
  // The statement, one triple per entry in list order.
  virtual void Write(trStruct* out);
  // Opens the file with its kind's editor: a running tool of the kind gets
  // the name by hand-over (kind 1) and nothing starts; else the program
  // starts with the file as its one argument; without a program the
  // desktop opens the file. A failed start raises 25 with
  // "<file> (error <shell result>)". Nothing happens without an entry.
  virtual void OpenWith(UINT32 kind, const CHAR* file);

  // Adds the entry unless its kind has one (then the entry is deleted).
  void Add(EditorProgram* entry);
  // The entry of a kind, or null.
  EditorProgram* Find(UINT32 kind) const;

  // The application's default program of a kind into out
  // (kEditorTextSize bytes): the script editor (string 21 in the program
  // folder) for 'bScr', none ("") for the others.
  void GetDefault(UINT32 kind, CHAR* out) const;
  // Sets the kind's entry's program to the default; nothing without an entry.
  void SetDefault(UINT32 kind);

  spInstance* host;
  std::vector<EditorProgram*> entries;  // insertion order
};

// The application's list of the host, null when there is none.
EditorProgramList* EditorProgramsOf(spInstance* host);

// Registers the default editors on the application's list (creating the
// list when the application has none): 'bMat' "Images", 'bWav' "Waveform
// sounds", 'bMid' "MIDI sounds" and, when string 21 exists, 'bScr' "Kemra
// Script" with the script editor as its program (set on an existing entry
// too).
class AuthApp;
void RegisterDefaultEditors(AuthApp* app);
// Installs the preferences' access to the list: the editor programs'
// statement of Revuriz.prf is read into and written from the list of the
// host's application (none without one). The tool's configuration does so
// (ToolConfiguration.h).
void InstallEditorProgramsPrefs();
// Deletes the application's list (at the application's end).
void DeleteEditorPrograms(AuthApp* app);
