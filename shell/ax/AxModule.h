// The in-process server's four entries, as the library exports them
// (shell/ax/AxExports.cpp) and the tests call them in process.
#pragma once

#include "platform/win/Com.h"

HRESULT AxDllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// S_OK when no control object and no server lock is alive, else S_FALSE.
HRESULT AxDllCanUnloadNow();
// The library's unload: the window classes it registered (the control's
// window and the frame pump's) are unregistered, so no later window of
// those names calls into code that is gone.
void AxDllProcessDetach();
// Unregisters the control's window class "KemraAxWindow" when this module
// registered it.
void UnregisterAxWindowClass();
// Writes every key and value of the class, its ProgIDs and its type
// library under HKEY_CLASSES_ROOT; SELFREG_E_CLASS when the store refuses.
HRESULT AxDllRegisterServer();
// Removes every key the registration wrote.
HRESULT AxDllUnregisterServer();
