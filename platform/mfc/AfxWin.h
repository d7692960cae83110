// The class library stand-in in one include, as a program of the script
// editor or the debugger takes it.
#pragma once

#include "platform/mfc/AfxTypes.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinThread.h"
#include "platform/mfc/Wnd.h"
