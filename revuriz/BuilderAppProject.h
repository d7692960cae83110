// The application's project hooks: the recent lists open their entries
// through BuilderApp::OpenFile, and saving over a project of an older
// version asks BuilderApp::AskSaveOverOldProject (a batch run agrees
// unasked). Installed when the application is made, removed when it goes.
#pragma once

class BuilderApp;

void InstallProjectHooks(BuilderApp* app);
void RemoveProjectHooks(BuilderApp* app);
