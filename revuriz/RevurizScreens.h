// The program's two ways of being seen: the presenter's window mode, whose
// turns run before each pump step, and the screenshot of the main window
// at the first idle, after which the tool exits.
#pragma once

#include <string>

#include "revuriz/BuilderApp.h"

// Starts the presenter; false (reported on stderr) without a display.
bool StartWindowMode();
void StopWindowMode();
// Arms the screenshot: at the application's first idle the main window's
// pixels are written to the file as PNG and Exit (40017) is posted.
void ScreenshotAtFirstIdle(const std::string& file);
// Writes the window's pixels as PNG, with the shown windows it owns
// (palettes, dialogs) drawn over it where they lie; false when it cannot.
bool WriteWindowPng(HWND window, const std::string& file);
