// The tool's composition root: the engine, the framework, then what the
// layers below reach of the tool itself, each in the order of the layer
// that reaches up.
#include "revuriz/ToolConfiguration.h"

#include "core/render/SoftRenderDevice.h"
#include "engine/EngineConfiguration.h"
#include "framework/FrameworkConfiguration.h"
#include "revuriz/AuthApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/BuilderAppProject.h"
#include "revuriz/DigiAppAccess.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/KeyboardPrefs.h"
#include "revuriz/LocateFileDialog.h"
#include "revuriz/MovieTexture.h"
#include "revuriz/WindowLayoutPrefs.h"
#include "revuriz/project/FileBrowserPanel.h"
#include "revuriz/tools/ToolAccess.h"

void InstallToolConfiguration() {
  InstallEngineConfiguration();                   // the engine's part, the authoring layer's with it
  InstallFrameworkConfiguration();                // the window framework's part
  InstallWindowLayoutPrefs();                     // kernel: the preferences' window layouts
  InstallKeyboardPrefs();                         // kernel: the preferences' keyboard table
  InstallEditorProgramsPrefs();                   // kernel: the preferences' editor programs
  SetMovieTextureHook(&SetMovieTexturePosition);  // media: a back image's movie texture
  InstallProjectHooks();                          // builder: recent entries and old-version saves
  InstallBuilderAppAccess();                      // builder: the items' queries, the project's closing
  InstallAuthAppServiceAccess();                  // framework: the service's calls into the application
  InstallBrowserPropEditAccess();                 // framework: the properties pane's Browser
  InstallToolAccess();                            // frame: the move tool, apply mode, view
  InstallDigiAppAccess();                         // frame: the world model's application, digitizer, drops
  InstallFileBrowserDragEnd();                    // framework: a file drag's end releases its records
}
