// ToolsWindow ('ftop'): stand-in for the Tools window until the real
// palette comes: a floating palette of its tag, rectangle and flags 2
// under the layout key it was opened with.
#pragma once

#include "framework/frFloat.h"

class BuilderApp;

class ToolsWindow : public frFloat {
 public:
  ToolsWindow(BuilderApp* app, const frRect& bounds, INT32 layoutKey);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
};
