// The start of a program of the class library (the script editor, the
// debugger): the desktop programs' start options (platform/StartOptions.h)
// applied around AfxWinMain, as the authoring tool applies them to its own
// start. --help, -h and --version are answered first; --desktop names the
// desktop; --window starts the presenter on the application's thread, whose
// turns then run while its message loop waits; --screenshot FILE hands the
// main window to the program's picture writer at the first idle time (once
// its bars and panes are updated) when the program is ready for it (asked
// again every 50 ms; after 15 s the picture is taken as the windows stand,
// with a notice on standard error), and ends the message loop (exit code 1 when the picture could not be
// written). The application runs on a low stack, as the engine's threads
// do; the rest of the arguments is its command line.
#pragma once

#include <string>

#include "platform/mfc/AfxTypes.h"

// Writes the window's picture to the file (a PNG: the program carries the
// writer); false when it cannot.
typedef bool (*AfxWindowPictureWriter)(HWND window, const std::string& file);
// Whether the program stands as its picture should show it; asked at each
// idle time until it answers true (a program that settles after a start
// that goes on beyond the first idle: a thread of its own, posted work).
typedef bool (*AfxPictureReady)();

// Runs the process's application; the exit code (2 for arguments that are
// refused, reported on standard error with the usage). engineVersion is
// what --version adds for a program that carries the engine (null: none);
// `ready` null takes the picture at the first idle time.
int32_t AfxRunProgram(int argc, char** argv, LPCTSTR programName, LPCTSTR usage, LPCTSTR engineVersion,
                      AfxWindowPictureWriter writer, AfxPictureReady ready = nullptr);
