// DigiModelDocument ('dgDc'): the model document the application opens for
// a world model. It joins the application's window and command-listener
// lists, keeps the modified state in its title (" *"), routes the model's
// events: each idle turn refreshes the buttons and runs one update cycle of
// the world model (DigiModel::Update: particles step and IK goals are
// solved), the digit keys nudge the selection, menu commands and queries go
// to the command set (ModelCommands.cpp), and activating it makes its model
// the current one. Closing it saves the model's chunk into its package when
// modified, unloads it and empties the undo history.
#pragma once

#include "revuriz/model/ModelDocument.h"

struct frMenuItem;
class frWindow;

// What a menu query answers for one command (QueryCommand): whether it is
// enabled and checked, and its new text (empty: unchanged).
struct ModelCommandState {
  BOOL enabled = FALSE;
  BOOL checked = FALSE;
  CHAR text[64] = "";
  UINT32 textId = 0;  // a string-table text instead (0: none)
};

class DigiModelDocument : public ModelDocument {
 public:
  DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds, UINT32 style = 3);
  ~DigiModelDocument() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void Notify(void* source, INT32 type, void* data) override;
  INT32 DocumentHook(frEvent* event) override;
  // The model's first camera view with an open view window; else the first
  // view unit asked to open its view (message 29); null without one.
  virtual frWindow* FindOpenView();

  void SetModified(BOOL on);

  // The command set (ModelCommands.cpp): TRUE when the command was handled.
  BOOL DoCommand(UINT32 command);
  // The state of the command's menu item; FALSE when the document does
  // not know the command.
  BOOL QueryCommand(UINT32 command, ModelCommandState* state);
  // QueryCommand applied to the menu item.
  BOOL QueryItem(frMenuItem* item);

  BOOL modified = FALSE;
};
