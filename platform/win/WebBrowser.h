// The browser control (the WebBrowser class a container creates by its class
// identifier, as the debugger's frame does): it navigates to a page on this
// machine (a path, a "file:" URL or an "http://" URL of the loopback host),
// reads the page's OBJECT tags (HtmlPage.h), creates each control through the
// settings store's registration and sites it on a control host
// (ControlHost.h) in its own window. The rest of the page is not drawn: the
// window is white. Its site's document-host handler (IDocHostUIHandler) is
// asked for the context menu, the host's look and the page window's external
// object, which each control finds as window.external.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exports.h"
#include "platform/win/Com.h"
#include "platform/win/User.h"

KEMRA_PLATFORM_API_BEGIN

// {8856F961-340A-11D0-A96B-00C04FD705A2}
constexpr GUID CLSID_WebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// Members of the control's dispatch interface that it answers.
constexpr DISPID DISPID_WEBBROWSER_WIDTH = 208;      // property: the window's width in pixels
constexpr DISPID DISPID_WEBBROWSER_HEIGHT = 209;     // property: the window's height in pixels
constexpr DISPID DISPID_WEBBROWSER_NAVIGATE2 = 500;  // method: URL, flags, target, post data, headers

class ControlHost;

namespace platform {

// The largest page the browser reads.
constexpr size_t kWebPageMaxBytes = 16u << 20;

// The class factory of the browser control (CoGetClassObject asks this before
// the settings store); CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT WebBrowserClassObject(REFCLSID clsid, REFIID iid, void** out);

// Reads the page at `url` as the browser does: a path (engine or Linux
// form), a "file:" URL or an "http://" URL whose host is the loopback one
// ("localhost", "127.x.x.x" or "[::1]"), at most kWebPageMaxBytes of a
// regular file. E_ACCESSDENIED for another host, INET_E_UNKNOWN_PROTOCOL for
// another scheme, else the download's or file's failure.
HRESULT ReadWebPage(const std::string& url, std::string* bytes);

// What a browser control made of its page (null when `browser` is not one):
// the number of controls sited and each one's host.
size_t WebBrowserControlCount(IUnknown* browser);
ControlHost* WebBrowserControl(IUnknown* browser, size_t index);
// The browser's window (0 before it was activated in place).
HWND WebBrowserWindow(IUnknown* browser);

}  // namespace platform

KEMRA_PLATFORM_API_END
