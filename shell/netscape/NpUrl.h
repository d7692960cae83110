// The URL texts of the plug-in: the tail a pending request is matched by,
// the extension of a stream's URL, and the page URL derived from the
// content stream's URL and the embed's relative `src`.
#pragma once

#include <string>

// The last path component of a URL, up to its '?' or '#'; for a URL whose
// path ends with '/', the component before that '/'.
std::string NpUrlTail(const std::string& url);

// Whether the URL's path (up to '?' or '#') ends with ".<extension>"
// (lower case), compared without case.
bool NpUrlHasExtension(const std::string& url, const char* extension);

// The page URL of a content that came from `streamUrl` for the embed's
// `src`: the stream URL without its last path component, from whose end the
// directory part of a relative `src` is removed, ending with '/'. Each named
// folder of `src` ("a/") removes one folder and so does each "../" (the page
// then lies that much further up); "./" removes none; nothing is ever
// removed above the host's root. A `src` with a scheme or beginning with '/'
// removes nothing.
std::string NpDerivePageUrl(const std::string& streamUrl, const std::string& src);
