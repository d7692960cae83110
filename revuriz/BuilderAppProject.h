// The application's project hooks: the recent lists open their entries
// through BuilderApp::OpenFile, and saving over a project of an older
// version asks BuilderApp::AskSaveOverOldProject (a batch run agrees
// unasked); while no BuilderApp exists a recent entry opens nothing and a
// save goes ahead unasked. The tool's configuration installs them
// (ToolConfiguration.h).
#pragma once

class BuilderApp;

void InstallProjectHooks();
// Run's batch step, before the loop: in a batch run the command line is
// processed at once (the project named opens, builds, saves and delivers
// Exit); when that opened no project the run ends with exit code 1 and the
// text "No project to build" on the host's message output.
void RunBatchCommandLine(BuilderApp* app);
